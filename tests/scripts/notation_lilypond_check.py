#!/usr/bin/env python3
"""Spells real music through the rhythm-notation engine and lets LilyPond check it.

Usage: notation_lilypond_check.py SPELLMIDI FIXTURE_DIR WORK_DIR [--png]

Every abc tune of FIXTURE_DIR and a few tunes of the installed abcmidi
package's examples (found with dpkg -L abcmidi, read in place) are turned into
MIDI by abc2midi, spelled by spellmidi into LilyPond text with bar checks, and
engraved by lilypond. Fails when lilypond reports a bar-check failure or an
error, or when the MIDI that lilypond writes back lacks an onset of the input
(same pitch, within 1/16 of a quarter: abc2midi rolls chords by a few ticks).
With --png the pages are also rendered, with abc2ly's version of each tune
beside ours. Exits 77 (skipped) when abc2midi, lilypond or mido is missing.
"""
import os
import re
import shutil
import subprocess
import sys

EXAMPLE_TUNES = ["araber.abc", "baym_rebin.abc", "boys.abc", "coleraine.abc"]
TOLERANCE = 1.0 / 16  # quarters


def skip(why):
    print("skipped: " + why)
    sys.exit(77)


def example_tunes():
    try:
        listing = subprocess.run(["dpkg", "-L", "abcmidi"], capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return []
    paths = [p for p in listing.splitlines() if os.path.basename(p) in EXAMPLE_TUNES and os.path.isfile(p)]
    return sorted(paths)


def first_tune_number(path):
    with open(path, encoding="latin-1") as f:
        for line in f:
            m = re.match(r"\s*X:\s*(\d+)", line)
            if m:
                return m.group(1)
    return "1"


def onsets(path, channel=None):
    mid = mido.MidiFile(path)
    out = []
    for track in mid.tracks:
        tick = 0
        for msg in track:
            tick += msg.time
            if msg.type == "note_on" and msg.velocity > 0 and (channel is None or msg.channel == channel):
                out.append((tick / mid.ticks_per_beat, msg.note))
    return sorted(out)


def missing_onsets(expected, actual):
    unused = list(actual)
    missing = []
    for t, pitch in expected:
        match = next((i for i, (u, p) in enumerate(unused) if p == pitch and abs(u - t) <= TOLERANCE), None)
        if match is None:
            missing.append((t, pitch))
        else:
            unused.pop(match)
    return missing, unused


def check(spellmidi, abc, work, png):
    name = os.path.splitext(os.path.basename(abc))[0]
    mid = os.path.join(work, name + ".mid")
    ly = os.path.join(work, name + ".ly")
    subprocess.run(["abc2midi", abc, first_tune_number(abc), "-o", mid], capture_output=True, check=True)
    r = subprocess.run([spellmidi, mid, ly], capture_output=True, text=True)
    if r.returncode != 0:
        return [f"spellmidi failed: {r.stderr.strip()}"]
    base = os.path.join(work, name)
    args = ["lilypond", "-l", "WARN", "-o", base]
    args += ["--png", "-dresolution=110"] if png else ["-dno-print-pages"]
    r = subprocess.run(args + [ly], capture_output=True, text=True)
    problems = []
    log = r.stdout + r.stderr
    if r.returncode != 0 or re.search(r"bar ?check failed|error", log, re.IGNORECASE):
        problems.append("lilypond: " + " | ".join(l for l in log.splitlines() if l.strip())[:2000])
    with open(ly, encoding="utf-8") as f:
        header = re.search(r"% spellmidi track (\d+) channel (\d+)", f.read())
    expected = onsets(mid, int(header.group(2)) - 1)
    written = base + ".midi"
    if not os.path.exists(written):
        return problems + ["lilypond wrote no MIDI"]
    actual = onsets(written)
    missing, extra = missing_onsets(expected, actual)
    if missing or extra:
        problems.append(f"onsets differ: missing {missing[:8]}, extra {extra[:8]}")
    if png:
        abc2ly = os.path.join(work, name + "-abc2ly")
        subprocess.run(["abc2ly", "-o", abc2ly + ".ly", abc], capture_output=True)
        subprocess.run(["lilypond", "-l", "ERROR", "--png", "-dresolution=110", "-o", abc2ly, abc2ly + ".ly"],
                       capture_output=True)
    print(f"{name}: {len(expected)} onsets, {'ok' if not problems else 'FAILED'}")
    return problems


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    spellmidi, fixtures, work = sys.argv[1:4]
    png = "--png" in sys.argv[4:]
    for tool in ("abc2midi", "lilypond"):
        if not shutil.which(tool):
            skip(tool + " is not installed")
    global mido
    try:
        import mido
    except ImportError:
        skip("python3-mido is not installed")
    os.makedirs(work, exist_ok=True)
    tunes = sorted(os.path.join(fixtures, f) for f in os.listdir(fixtures) if f.endswith(".abc"))
    examples = example_tunes()
    if not examples:
        print("the abcmidi examples were not found")
        return 1
    failed = 0
    for abc in tunes + examples:
        problems = check(spellmidi, abc, work, png)
        for p in problems:
            print(f"  {os.path.basename(abc)}: {p}")
        failed += bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
