#!/usr/bin/env python3
"""Builds the demo set twice into fresh folders and compares every file's
sha256 between the two builds and with the set the build made.

usage: check_reproducible.py BUILT_SET BUILDER --midirender PATH

Prints the sums' digest, the number of files and the size of the set.
Exits 1 when a file differs, is missing or is extra.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile


def sums(folder):
    out = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            out[name] = hashlib.sha256(f.read()).hexdigest()
    return out


def main():
    if len(sys.argv) != 5 or sys.argv[3] != "--midirender":
        print(__doc__)
        return 2
    built, builder, midirender = sys.argv[1], sys.argv[2], sys.argv[4]
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    tmp = tempfile.mkdtemp(prefix="kf-demo-repro-")
    try:
        runs = []
        for k in (1, 2):
            out = os.path.join(tmp, "set%d" % k)
            subprocess.run([sys.executable, builder, out, "--midirender", midirender], check=True, env=env)
            runs.append(sums(out))
        sets = {"first build": runs[0], "second build": runs[1], "the built set": sums(built)}
        problems = []
        for label, other in sets.items():
            if other == runs[0]:
                continue
            for name in sorted(set(other) | set(runs[0])):
                if other.get(name) != runs[0].get(name):
                    problems.append("%s: %s differs from the first build" % (name, label))
        size = sum(os.path.getsize(os.path.join(built, n)) for n in os.listdir(built))
        digest = hashlib.sha256("".join("%s  %s\n" % (h, n) for n, h in runs[0].items()).encode()).hexdigest()
        print("%d files, %d bytes (%.2f MB); sha256 of the sums: %s" % (len(runs[0]), size, size / 1e6, digest))
        for p in problems:
            print("DIFFERS " + p)
        return 1 if problems else 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
