#!/usr/bin/env python3
"""Are the first notes after start heard, whole and in time?

Starts the real program on a private copy of the demo set and records the
sound server (parecord on the desktop session's null sink), in two ways, each
N times:

  at once   `--play-song 7 --quit-at-song-end` on a fresh program folder;
  play key  the same folder started again (song 7 is loaded from the last
            run), Space pressed 0.2 s after the window maps.

Each recording's note onsets (aubioonset) are matched with those of the same
MIDI file rendered offline by `fluidsynth -F` (exact timing), after their
best common offset: the share of the song's notes heard within 25 ms, and
how far the first note lies from its time (where the other notes put it).
Also printed: what the program says of its stream at exit (how long the
device took nothing after it opened). Nothing else plays meanwhile: a second
stream at a small latency would shorten the sound server's block and hide
the wait being measured.

  first_notes_check.py KEYFOLIO_EXE DEMO_FOLDER [--starts 10] [--song 7]
                       [--keep DIR] [--session-tool PATH]

Needs a desktop session with sound (`. DIR/env` after `desktop-session DIR`,
or --session-tool PATH), xdotool, sox, aubio-tools and fluidsynth. Exit
status 0 when every start heard every note (97 % within 25 ms) with the first
within 150 ms of its time.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

import desktop_audio
import dropout_check

FIRST_GOAL = 0.150
SHARE_GOAL = 0.97


def said(stderr_path):
    lines = [l.split("keyfolio: ", 1)[1].strip() for l in open(stderr_path) if "keyfolio: sound:" in l]
    return lines[0] if lines else "no wait for the device"


def run_once(args, case, fresh):
    if fresh:
        shutil.rmtree(case, ignore_errors=True)
        exe, content = desktop_audio.install(args.exe, args.demo, case)
    else:
        exe, content = os.path.join(case, "bin", "keyfolio"), os.path.join(case, "content")
    env = desktop_audio.program_env(case, KEYFOLIO_MESSAGE_LOG=os.path.join(case, "log"))
    wav = os.path.join(case, "capture-%s.wav" % ("once" if fresh else "key"))
    rec = desktop_audio.record(wav, env)
    time.sleep(0.5)
    err_path = os.path.join(case, "stderr")
    with open(err_path, "w") as err:
        cmd = [exe, content] + (["--play-song", str(args.song), "--quit-at-song-end"] if fresh else [])
        proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=err)
        if fresh:
            proc.wait(timeout=120)
        else:
            wid = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(proc.pid)],
                                 capture_output=True, text=True, env=env, timeout=30).stdout.split()
            time.sleep(0.2)
            subprocess.run(["xdotool", "key", "--window", wid[0], "space"], env=env)
            time.sleep(args.seconds + 3)
            proc.terminate()
            proc.wait(timeout=20)
    desktop_audio.stop_record(rec, settle=0.7)
    return dropout_check.onsets(wav), said(err_path)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("exe")
    ap.add_argument("demo")
    ap.add_argument("--song", type=int, default=7)
    ap.add_argument("--starts", type=int, default=10)
    ap.add_argument("--keep")
    ap.add_argument("--session-tool")
    args = ap.parse_args()
    args.exe = os.path.abspath(args.exe)
    with desktop_audio.work_folder(args.keep, "kf-first-", args.session_tool) as work:
        return check(args, work)


def check(args, work):
    midi = os.path.join(args.demo, "KD%03d.MID" % args.song)
    ref_wav = os.path.join(work, "reference.wav")
    subprocess.run(["fluidsynth", "-n", "-i", "-q", "-F", ref_wav, "-r", "44100", "-g", "0.6",
                    dropout_check.SOUNDFONT, midi], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ref = dropout_check.onsets(ref_wav)
    args.seconds = ref[-1]
    print("reference: %d onsets over %.2f s, the first at %.3f s (fluidsynth -F)" % (len(ref), ref[-1] - ref[0],
                                                                                   ref[0]))
    ok = True
    for i in range(1, args.starts + 1):
        case = os.path.join(work, "start-%d" % i)
        for fresh, name in ((True, "at once"), (False, "play key")):
            heard, report = run_once(args, case, fresh)
            share, _, off = dropout_check.score(ref, heard)
            # The heard onset nearest the first note's place on the common offset.
            first_err = min((abs(h - ref[0] - off) for h in heard), default=float("inf"))
            good = share >= SHARE_GOAL and first_err <= FIRST_GOAL
            ok &= good
            print("start %2d %-8s %5.1f %% of %d notes within 25 ms, the first %5.0f ms from its time; %s%s" % (
                i, name, 100 * share, len(ref), 1000 * first_err, report, "" if good else "  << SHORT"), flush=True)
    print("PASS" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
