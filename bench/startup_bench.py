#!/usr/bin/env python3
"""Start-up time and peak memory of the program beside a bare Qt window.

startup_bench.py KEYFOLIO BARE_WINDOW DEMO_FOLDER [RUNS] [--before OTHER_KEYFOLIO]

Each run execs the program offscreen with --quit-after 1 (it closes 1 ms
after start-up has loaded the first song) on the demo set and on generated
sets of 7, 100 and 400 songs (all of one kind, so that only their number
differs), and the bare window (it closes 1 ms after its event loop starts).
The kinds alternate within each run, so that a machine busy with other work
slows them alike. Printed per kind: the median wall time
from exec to exit, the median CPU time (user + system, every thread), the
median peak resident memory, and the median of each run's time over the bare
window's in the same run. With --before, a second build (an older one, say)
is measured the same way in the same runs.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run_once(cmd, env):
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        raise SystemExit("%s exited with status %d" % (" ".join(cmd), status))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


def big_set(demo, folder, songs=400):
    mids = sorted(f for f in os.listdir(demo) if f.upper().endswith(".MID"))
    for n in range(1, songs + 1):
        shutil.copy(os.path.join(demo, mids[(n - 1) % len(mids)]), os.path.join(folder, "AB%03d.MID" % n))
    for page in ("Contents.htm", "Chapters.htm"):
        with open(os.path.join(folder, page), "w") as f:
            f.write("<h1>%s</h1>\n" % page)
    with open(os.path.join(folder, "DEFINE.TXT"), "w") as f:
        f.write("PREFIX=AB\nPROGRAMTITLE=Bench\nQZNUMBEROFSONGS=%d\nQZNUMBEROFLISTS=1\nLISTTITLES=All\n"
                "LIST=1=*.*\nMULTICD=FALSE\n" % songs)
        for n in range(1, songs + 1):
            f.write("SONGTITLE=%d=Song number %d\n" % (n, n))


def read_args(argv):
    """[--before OLD_EXE] EXE BARE DEMO [RUNS]: the programs, the demo set, the runs."""
    args = list(argv)
    before = None
    if "--before" in args:
        i = args.index("--before")
        before = args[i + 1]
        del args[i:i + 2]
    exe, bare, demo = args[:3]
    runs = int(args[3]) if len(args) > 3 else 5
    return exe, bare, demo, runs, before


def main():
    exe, bare, demo, runs, before = read_args(sys.argv[1:])
    tmp = tempfile.mkdtemp()
    try:
        env = dict(os.environ, TMPDIR=tmp, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=tmp + "/config",
                   XDG_CACHE_HOME=tmp + "/cache", KEYFOLIO_MESSAGE_LOG=tmp + "/log")
        sets = [("demo", demo)]
        for songs in (7, 100, 400):
            big = os.path.join(tmp, "big%d" % songs)
            os.makedirs(big)
            big_set(demo, big, songs)
            sets.append(("%d songs" % songs, big))
        builds = [("keyfolio", exe)] + ([("before", before)] if before else [])
        kinds = [("bare Qt window", [bare])]
        for name, path in builds:
            # Each build in a folder of its own: its settings file lies beside it.
            bindir = os.path.join(tmp, name)
            os.makedirs(bindir)
            prog = shutil.copy(path, os.path.join(bindir, "keyfolio"))
            for set_name, folder in sets:
                cmd = [prog, "--quit-after", "1", folder]
                # The first run writes the settings and the song-type index; the later ones are timed.
                subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                kinds.append(("%s, %s" % (name, set_name), cmd))
        results = {name: [] for name, _ in kinds}
        for _ in range(runs):
            for name, cmd in kinds:
                results[name].append(run_once(cmd, env))
        bare_walls = [wall for wall, _, _ in results[kinds[0][0]]]
        print("%-22s %9s %9s %9s %9s" % ("median of %d" % runs, "wall s", "CPU s", "peak MB", "x bare"))
        for name, _ in kinds:
            walls = [wall for wall, _, _ in results[name]]
            ratio = statistics.median(w / b for w, b in zip(walls, bare_walls))
            print("%-22s %9.3f %9.3f %9.1f %9.2f" % (name, statistics.median(walls),
                                                     statistics.median(cpu for _, cpu, _ in results[name]),
                                                     statistics.median(peak for _, _, peak in results[name]), ratio))
        print("load average %.2f %.2f %.2f" % os.getloadavg())
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
