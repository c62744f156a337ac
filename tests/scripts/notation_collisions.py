#!/usr/bin/env python3
"""Collisions of the notation over outside music, no worse than they were.

Usage: notation_collisions.py COLLISIONS WORK_DIR

Two corpora and their played versions (notation_played.py makes them), each
drawn by the notation window (its screen lines, on the offscreen platform's
screen and on screens of 1280x1024 and 800x600, whose height the staff size
follows) and by the print (its pages), every track with notes
(tools/collisions counts; its Collisions.h says what a collision is):
  abc  every tune of the abc examples Debian ships with abcm2ps, through
       abc2midi;
  mma  a few songs of the mma package's examples, rendered by mma as dense
       multi-track MIDI (bass, chords, drums, a solo line), with a fixed
       random seed so that the files are the same every time.

The typed corpora are drawn once more with the tablature shown (abc-tab,
mma-tab), on the offscreen platform's screen and on paper.

Prints the counts per corpus, path and kind, and fails when one rises above
its threshold in THRESHOLDS (the figures when it was written: lower them as
collisions go away). Exits 77 when abc2midi, mma or the examples are missing.
"""
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from notation_outside_tunes import example_files, split_tunes  # noqa: E402

KINDS = ("accidental", "key-sign", "rest", "tuplet-bracket", "tuplet-number", "bar-number", "time-number", "tie",
         "head", "lyric", "tab", "staff-line")
# The pairs each kind has (a pair of two checked marks counts for both), and
# every pair once ("total"), at most: 0 on every screen and on paper, but for
# the collisions left, by (screen, corpus, path): kind (lower them as they go).
THRESHOLDS = {(corpus, path): {k: 0 for k in KINDS + ("total",)}
              for corpus in ("abc", "mma") for path in ("screen", "print")}
LEFT = {
    (None, "abc", "screen"): {"head": 6, "lyric": 19, "staff-line": 13, "total": 24},
    (None, "abc", "print"): {"head": 7, "lyric": 26, "staff-line": 16, "total": 32},
    (None, "mma", "print"): {"staff-line": 2, "total": 2},
    (None, "abc-played", "screen"): {"accidental": 6, "head": 17, "lyric": 19, "staff-line": 13, "total": 36},
    (None, "abc-played", "print"): {"accidental": 5, "head": 14, "lyric": 26, "staff-line": 16, "total": 40},
    (None, "mma-played", "screen"): {"accidental": 1, "total": 1},
    (None, "mma-played", "print"): {"accidental": 1, "staff-line": 2, "total": 3},
    ("1280x1024", "abc", "screen"): {"head": 18, "lyric": 42, "staff-line": 20, "total": 59},
    ("1280x1024", "abc-played", "screen"): {"accidental": 2, "head": 18, "lyric": 42, "staff-line": 20, "total": 60},
    ("1280x1024", "mma-played", "screen"): {"accidental": 2, "total": 2},
    ("800x600", "abc", "screen"): {"tie": 1, "head": 11, "lyric": 35, "staff-line": 17, "total": 46},
    ("800x600", "mma", "screen"): {"tie": 5, "total": 5},
    ("800x600", "abc-played", "screen"): {"accidental": 2, "tie": 1, "head": 14, "lyric": 35, "staff-line": 17, "total": 50},
    ("800x600", "mma-played", "screen"): {"accidental": 2, "tie": 5, "total": 7},
    (None, "abc-tab", "screen"): {"head": 6, "lyric": 19, "staff-line": 13, "total": 24},
    (None, "abc-tab", "print"): {"head": 13, "lyric": 16, "total": 22},
    (None, "mma-tab", "print"): {"head": 1, "total": 1},
}
# The screens counted at: the offscreen platform's own, and a desktop's of
# 1280x1024 and of 800x600 (the window's staff size follows the screen).
SCREENS = (None, "1280x1024", "800x600")
# Examples of the mma package (one style each), under its examples folder.
MMA_SONGS = (
    "simple/bill-bailey.mma",    # Dixie
    "simple/marine-hymn.mma",    # March
    "aria/bossa.mma",            # BossaNova
    "aria/when-or-where.mma",    # QuickStep
    "harmony/harmony.mma",       # Swing
    "solo/solo.mma",             # Dixie and Folk, with solo lines
)


def skip(why):
    print("skipped: " + why)
    sys.exit(77)


def mma_examples():
    try:
        listing = subprocess.run(["dpkg", "-L", "mma"], capture_output=True, text=True, errors="replace", check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return None
    for path in listing.splitlines():
        if path.rstrip("/").endswith("/examples") and os.path.isdir(path):
            return path
    return None


def abc_corpus(work, options=()):
    """The abcm2ps examples as MIDI files through abc2midi (with these of its options)."""
    out = []
    for path in example_files():
        stem = os.path.splitext(os.path.basename(path))[0]
        for number, text in split_tunes(path):
            base = os.path.join(work, f"{stem}-{number}")
            with open(base + ".abc", "w", encoding="latin-1") as f:
                f.write(text)
            subprocess.run(["abc2midi", base + ".abc", number, *options, "-o", base + ".mid"], capture_output=True)
            if os.path.isfile(base + ".mid"):
                out.append(base + ".mid")
    return out


def mma_corpus(work, examples):
    # The same random choices every time (mma varies timing and velocity).
    rc = os.path.join(work, "seed.mmarc")
    with open(rc, "w") as f:
        f.write("RndSeed 1\n")
    out = []
    for song in MMA_SONGS:
        source = os.path.join(examples, song)
        target = os.path.join(work, os.path.splitext(os.path.basename(song))[0] + ".mid")
        if not os.path.isfile(source):
            print(f"mma: {song} is missing")
            continue
        result = subprocess.run(["mma", "-w", "-i", rc, "-f", target, source], capture_output=True, text=True, cwd=work)
        if result.returncode != 0 or not os.path.isfile(target):
            print(f"mma: {song} failed: {result.stderr[-300:]}")
            continue
        out.append(target)
    return out


def count(tool, files, work, name, screen=None, tablature=False):
    """The tool's per-file counts over `files`, in two processes."""
    halves = [files[i::2] for i in range(2) if files[i::2]]

    def run(i, part):
        out = os.path.join(work, f"{name}-{i}.json")
        size = (["--screen", screen] if screen else []) + (["--tablature"] if tablature else [])
        result = subprocess.run([tool, "--quiet", "--json", out] + size + part, capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError(f"collisions failed ({result.returncode}): {result.stderr[-2000:]}")
        with open(out) as f:
            return json.load(f)

    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        results = list(pool.map(lambda a: run(*a), enumerate(halves)))
    return [entry for part in results for entry in part]


def totals(entries, path):
    sums = {k: 0 for k in KINDS + ("total",)}
    pairs = {}
    for e in entries:
        for k in sums:
            sums[k] += e[path][k]
        for p, n in e[path]["pairs"].items():
            pairs[p] = pairs.get(p, 0) + n
    return sums, pairs


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    tool, work = sys.argv[1], sys.argv[2]
    for program in ("abc2midi", "mma"):
        if not shutil.which(program):
            skip(f"{program} is not installed")
    examples = mma_examples()
    if not example_files() or not examples:
        skip("the abcm2ps or mma examples are not installed")
    shutil.rmtree(work, ignore_errors=True)
    for sub in ("abc", "mma"):
        os.makedirs(os.path.join(work, sub))
    corpora = {
        "abc": abc_corpus(os.path.join(work, "abc")),
        "mma": mma_corpus(os.path.join(work, "mma"), examples),
    }
    # Their played versions (onsets moved, chords spread, as a player's).
    try:
        from notation_played import play
        for corpus in ("abc", "mma"):
            played = []
            for i, typed in enumerate(corpora[corpus]):
                played.append(typed[:-4] + ".played.mid")
                play(typed, played[-1], 52 + i)
            corpora[corpus + "-played"] = played
    except ImportError:
        print("mido is not installed: the played versions are left out")
    # The typed corpora with the tablature shown, on the offscreen screen.
    runs = [(screen, corpus, files, False) for screen in SCREENS for corpus, files in corpora.items()]
    runs += [(None, corpus + "-tab", corpora[corpus], True) for corpus in ("abc", "mma")]
    failures = []
    shown = object()
    for screen, corpus, files, tablature in runs:
        if screen != shown:
            print(f"== screen {screen or 'offscreen default'}")
            shown = screen
        if not files:
            failures.append(f"{corpus}: no files")
            continue
        entries = count(tool, files, work, corpus.replace("-", "_"), screen, tablature)
        lines, pages = sum(e["lines"] for e in entries), sum(e["pages"] for e in entries)
        print(f"{corpus}: {len(entries)} files, {lines} screen lines, {pages} pages")
        for path in ("screen", "print"):
            if path == "print" and screen:
                continue  # paper does not follow the screen
            sums, pairs = totals(entries, path)
            limits = dict(THRESHOLDS[(corpus.split("-")[0], path)])
            limits.update(LEFT.get((screen, corpus, path), {}))
            print(f"  {path}: total {sums['total']} (at most {limits.get('total', '-')})")
            for k in KINDS:
                if sums[k] == 0 and k not in limits:
                    continue
                withs = ", ".join(f"{b if a == k else a} {n}" for (a, b), n in
                                  sorted((tuple(p.split("/")), n) for p, n in pairs.items()) if k in (a, b))
                print(f"    {k:15} {sums[k]:6} (at most {limits.get(k, '-')}) {withs}")
            for k in KINDS + ("total",):
                limit = limits.get(k)
                where = f"{screen or 'offscreen'} {corpus} {path} {k}"
                if limit is None:
                    failures.append(f"{where}: no threshold (now {sums[k]})")
                elif sums[k] > limit:
                    failures.append(f"{where}: {sums[k]} collisions, more than {limit}")
                elif sums[k] < limit:
                    print(f"    {k}: {sums[k]} is below its threshold {limit}: lower it in THRESHOLDS")
        worst = sorted(entries, key=lambda e: -(e["screen"]["total"] + e["print"]["total"]))[:3]
        print("  most: " + ", ".join(f"{os.path.basename(e['file'])} {e['screen']['total']}+{e['print']['total']}"
                                     for e in worst))
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
