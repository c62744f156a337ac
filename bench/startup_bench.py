#!/usr/bin/env python3
"""Start-up time and peak memory of the program beside a bare Qt window.

startup_bench.py KEYFOLIO BARE_WINDOW DEMO_FOLDER [RUNS]

Each run execs the program offscreen with --quit-after 1 (it closes 1 ms
after start-up has loaded the first song) on the demo set and on a generated
400-song set, and the bare window the same way; prints the median wall time
from exec to exit and the peak resident memory of each.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile


def measure(cmd, env, runs):
    # A fresh interpreter per kind keeps the children's peak memory apart.
    code = ("import subprocess,resource,time,sys,json;c=json.loads(sys.argv[1]);t=[]\n"
            "for _ in range(int(sys.argv[2])):\n"
            " s=time.perf_counter();subprocess.run(c,check=True,stdout=-3,stderr=-3);t.append(time.perf_counter()-s)\n"
            "print(json.dumps([t,resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss]))")
    out = subprocess.run([sys.executable, "-c", code, json.dumps(cmd), str(runs)], env=env, check=True,
                         capture_output=True, text=True).stdout
    times, peak_kb = json.loads(out)
    return statistics.median(times), peak_kb / 1024


def big_set(demo, folder):
    mids = sorted(f for f in os.listdir(demo) if f.upper().endswith(".MID"))
    for n in range(1, 401):
        shutil.copy(os.path.join(demo, mids[(n - 1) % len(mids)]), os.path.join(folder, "AB%03d.MID" % n))
    for page in ("Contents.htm", "Chapters.htm"):
        with open(os.path.join(folder, page), "w") as f:
            f.write("<h1>%s</h1>\n" % page)
    with open(os.path.join(folder, "DEFINE.TXT"), "w") as f:
        f.write("PREFIX=AB\nPROGRAMTITLE=Bench\nQZNUMBEROFSONGS=400\nQZNUMBEROFLISTS=1\nLISTTITLES=All\n"
                "LIST=1=*.*\nMULTICD=FALSE\n")
        for n in range(1, 401):
            f.write("SONGTITLE=%d=Song number %d\n" % (n, n))


def main():
    exe, bare, demo = sys.argv[1:4]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    tmp = tempfile.mkdtemp()
    try:
        bindir = os.path.join(tmp, "bin")
        os.makedirs(bindir)
        prog = shutil.copy(exe, os.path.join(bindir, "keyfolio"))
        env = dict(os.environ, TMPDIR=tmp, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=tmp + "/config",
                   XDG_CACHE_HOME=tmp + "/cache", KEYFOLIO_MESSAGE_LOG=tmp + "/log")
        sets = {"demo": demo}
        big = os.path.join(tmp, "big")
        os.makedirs(big)
        big_set(demo, big)
        sets["400 songs"] = big
        base_t, base_m = measure([bare], env, runs)
        print("%-22s %8.3f s %8.1f MB" % ("bare Qt window", base_t, base_m))
        for name, folder in sets.items():
            # The first run writes the settings and the song-type index; time the later ones.
            subprocess.run([prog, "--quit-after", "1", folder], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            t, m = measure([prog, "--quit-after", "1", folder], env, runs)
            print("%-22s %8.3f s %8.1f MB   (+%.3f s, +%.1f MB)" % ("keyfolio, " + name, t, m, t - base_t, m - base_m))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
