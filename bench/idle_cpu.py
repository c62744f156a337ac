#!/usr/bin/env python3
"""Idle CPU of the program, stopped on the demo set, beside a bare Qt window.

idle_cpu.py KEYFOLIO BARE_WINDOW DEMO_FOLDER [--wait 10] [--measure 30] [--null]

Starts each (the program on a copy of the demo set, with the built-in
synthesizer chosen so no question is asked), waits, then measures the CPU
time (user + system, /proc/PID/stat) over the measuring stretch and prints
it as a percentage of one core. With DISPLAY and XDG_RUNTIME_DIR of a
desktop session (desktop-session DIR; . DIR/env) the program plays through
its sound server; otherwise, or with --null, it runs offscreen on the null
sound device. Goal: under 0.3 % for the program.
"""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import desktop_audio  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def measure(cmd, env, wait, stretch):
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(wait)
        if proc.poll() is not None:
            raise SystemExit("%s ended early (status %d)" % (cmd[0], proc.returncode))
        a, t0 = cpu_seconds(proc.pid), time.monotonic()
        time.sleep(stretch)
        b, t1 = cpu_seconds(proc.pid), time.monotonic()
        return 100.0 * (b - a) / (t1 - t0)
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("exe")
    ap.add_argument("bare")
    ap.add_argument("demo")
    ap.add_argument("--wait", type=float, default=10)
    ap.add_argument("--measure", type=float, default=30)
    ap.add_argument("--null", action="store_true")
    args = ap.parse_args()
    with desktop_audio.work_folder(None, "kf-idle-") as work:
        exe, content = desktop_audio.install(args.exe, args.demo, work)
        env = desktop_audio.program_env(work)
        desktop = not args.null and os.environ.get("DISPLAY") and os.environ.get("XDG_RUNTIME_DIR")
        if not desktop:
            env.update(QT_QPA_PLATFORM="offscreen", KEYFOLIO_AUDIO_DEVICE="null")
        where = "desktop session (sound server)" if desktop else "offscreen, null sound device"
        prog = measure([exe, content], env, args.wait, args.measure)
        bare = measure([args.bare, "--stay"], env, args.wait, args.measure)
        print("idle CPU after %.0f s, over %.0f s, %s:" % (args.wait, args.measure, where))
        print("  keyfolio (stopped, demo set)  %.2f %% of one core" % prog)
        print("  bare Qt window                %.2f %% of one core" % bare)
        print("  goal: keyfolio under 0.3 %%: %s" % ("met" if prog < 0.3 else "NOT met"))
        return 0


if __name__ == "__main__":
    sys.exit(main())
