#!/usr/bin/env python3
"""Builds the demo set twice into fresh folders and compares every file's
sha256: the two builds with each other (the whole set), with the build's
manifest, and the manifest with the built set.

usage: check_reproducible.py BUILT_SET MANIFEST BUILDER --midirender PATH --overviewfile PATH --demopages PATH

The built set may hold first-run files the program added (the song-type
index in a writable data folder); they are listed, not compared. Prints the
sums' digest, the number of files and the size of the set. Exits 1 when a
file differs, is missing or is extra in a fresh build.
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


def read_manifest(path):
    out = {}
    for line in open(path):
        digest, name = line.rstrip("\n").split("  ", 1)
        out[name] = digest
    return out


def differences(label, a, b):
    return ["%s: %s" % (name, label) for name in sorted(set(a) | set(b)) if a.get(name) != b.get(name)]


def main():
    if len(sys.argv) != 10 or sys.argv[4:10:2] != ["--midirender", "--overviewfile", "--demopages"]:
        print(__doc__)
        return 2
    built, manifest, builder = sys.argv[1:4]
    tools = sys.argv[4:10]
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    tmp = tempfile.mkdtemp(prefix="kf-demo-repro-")
    try:
        runs = []
        for k in (1, 2):
            out = os.path.join(tmp, "set%d" % k)
            subprocess.run([sys.executable, builder, out] + tools, check=True, env=env)
            runs.append(sums(out))
        listed = read_manifest(manifest)
        present = sums(built)
        problems = differences("the second build differs from the first", runs[0], runs[1])
        problems += differences("the manifest differs from a fresh build", runs[0], listed)
        problems += ["%s: the built set differs from its manifest" % n for n in listed if present.get(n) != listed[n]]
        extra = sorted(set(present) - set(listed))
        size = sum(os.path.getsize(os.path.join(built, n)) for n in listed if n in present)
        digest = hashlib.sha256("".join("%s  %s\n" % (h, n) for n, h in runs[0].items()).encode()).hexdigest()
        print("%d files, %d bytes (%.2f MB); sha256 of the sums: %s" % (len(runs[0]), size, size / 1e6, digest))
        if extra:
            print("first-run files in the built set (not part of it): %s" % " ".join(extra))
        for p in problems:
            print("DIFFERS " + p)
        return 1 if problems else 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
