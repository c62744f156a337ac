#!/usr/bin/env python3
"""Runs one-line mutants against the tests that should catch them.

A developer tool, not part of the suite. Each mutant in the table file is one
block of lines:

    id:      a short name
    file:    path inside the repository
    line:    the line number the change is on (when lines were added above
             since, the nearest line within 40 that holds `from`)
    from:    text on that line (replaced once)
    to:      what it becomes ("" drops it)
    build:   cmake targets to build, space separated
    test:    a shell command run from the repository; a nonzero exit = caught
             ({build} stands for the build folder)

separated by blank lines. For each mutant: the line is changed, the targets
built, the test run, and the file put back byte for byte (also on Ctrl-C).
A mutant whose build fails is reported as such, not as caught.

    tools/mutants.py TABLE [--only ID,ID] [--build-dir build] [--log FILE]
"""
import argparse
import os
import subprocess
import sys


def read_table(path):
    mutants, cur = [], {}
    for raw in open(path, encoding="utf-8"):
        line = raw.rstrip("\n")
        if line.startswith("#"):
            continue
        if not line.strip():
            if cur:
                mutants.append(cur)
                cur = {}
            continue
        key, _, value = line.partition(":")
        cur[key.strip()] = value.strip() if key.strip() not in ("from", "to") else value[1:] if value.startswith(" ") else value
    if cur:
        mutants.append(cur)
    return mutants


def apply(m):
    path = m["file"]
    data = open(path, encoding="utf-8").read()
    lines = data.split("\n")
    n = int(m["line"]) - 1
    if n >= len(lines) or m["from"] not in lines[n]:
        # Lines added above it since the table was written: the nearest line
        # within 40 that holds the text.
        near = [i for i in range(max(0, n - 40), min(len(lines), n + 41)) if m["from"] in lines[i]]
        if not near:
            raise ValueError(f"{m['id']}: '{m['from']}' not on {path}:{m['line']} nor within 40 lines")
        n = min(near, key=lambda i: abs(i - n))
        print(f"{m['id']}: the text is now on line {n + 1}", flush=True)
    lines[n] = lines[n].replace(m["from"], m["to"], 1)
    open(path, "w", encoding="utf-8").write("\n".join(lines))
    return data


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("table")
    ap.add_argument("--only", default="")
    ap.add_argument("--build-dir", default="build")
    ap.add_argument("--log", default="")
    a = ap.parse_args()
    only = set(filter(None, a.only.split(",")))
    results = []
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    for m in read_table(a.table):
        if only and m["id"] not in only:
            continue
        original = apply(m)
        try:
            b = subprocess.run(["cmake", "--build", a.build_dir, "-j3", "--target", *m["build"].split()],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if b.returncode != 0:
                verdict = "BUILD-FAILED"
                print(b.stdout[-2000:])
            else:
                t = subprocess.run(m["test"].replace("{build}", a.build_dir), shell=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   text=True, env=env, timeout=900)
                verdict = "caught" if t.returncode != 0 else "SURVIVED"
        finally:
            open(m["file"], "w", encoding="utf-8").write(original)
        line = f"{m['id']}\t{m['file']}:{m['line']}\t{verdict}\t{m['test']}"
        print(line, flush=True)
        results.append((m["id"], verdict))
        if a.log:
            with open(a.log, "a", encoding="utf-8") as f:
                f.write(line + "\n")
    caught = sum(1 for _, v in results if v == "caught")
    ran = sum(1 for _, v in results if v in ("caught", "SURVIVED"))
    print(f"{caught} of {ran} caught")
    # Rebuild the unchanged sources, so the build tree matches the checkout.
    targets = sorted({t for m in read_table(a.table) if not only or m["id"] in only for t in m["build"].split()})
    subprocess.run(["cmake", "--build", a.build_dir, "-j3", "--target", *targets],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return 0


if __name__ == "__main__":
    sys.exit(main())
