#!/usr/bin/env python3
"""Tunes from outside, spelled by the notation and compared with their source.

Usage: notation_outside_tunes.py SPELLMIDI FIXTURE_DIR WORK_DIR

Every single-voice tune of the abc examples Debian ships with abcm2ps (found
with dpkg -L abcm2ps, read in place) and every tune of FIXTURE_DIR goes two
ways: abc2midi, then spellmidi (our gathering and spelling) to LilyPond text;
and abc2ly (the source's own notation). LilyPond reads both with
notation_listen.ly, which writes every note and rest it takes. Per tune the
notes, their spellings and written lengths, and the rests, are compared at
the same moments; a source bar matches when every note and rest in it does.
Bars spellmidi leaves out (meters the engine does not spell) are counted
apart. Prints the figures per tune and in total.

Fails when our own fixtures (FIXTURE_DIR) have a note spelled unlike the
source, a note missing, or a bar in a spelled meter that does not match
apart from the first and last. The outside tunes (their ornaments and grace
notes are played, not written, by abc2midi) fail when their figures fall
below FLOORS, taken from the figures they had: in total, and for the bars in
2/2 and 6/8 (the meters the engine spells in quarter beats though their beat
is not a quarter), each bar's meter read from abc2midi's file by songdump.
Exits 77 when a tool is missing.
"""
import collections
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The outside tunes' figures may not fall below these (percent), by group:
# matched notes, spelled as the source, lengths, matching bars.
FLOORS = {
    "all": {"notes": 65.3, "spelled": 96.4, "lengths": 92.7, "bars": 43.9},
    "2/2": {"notes": 50.0, "spelled": 100.0, "lengths": 85.7, "bars": 23.5},
    "6/8": {"notes": 94.5, "spelled": 86.7, "lengths": 98.3, "bars": 23.1},
}
METERS = ("2/2", "6/8")
LISTENER = os.path.join(HERE, "notation_listen.ly")
EPS = 1e-4


def skip(why):
    print("skipped: " + why)
    sys.exit(77)


def example_files():
    try:
        listing = subprocess.run(["dpkg", "-L", "abcm2ps"], capture_output=True, text=True, errors="replace", check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return []
    return sorted(p for p in listing.splitlines() if p.endswith(".abc") and os.path.isfile(p))


def split_tunes(path):
    """(number, text) of each tune of an abc file, with the file header."""
    # Lines end at "\n" only: read as latin-1, a byte of a UTF-8 character
    # (0x85, 0x1c..0x1e) would be a line break to splitlines().
    with open(path, encoding="latin-1", newline="") as f:
        lines = [l.rstrip("\r") for l in f.read().split("\n")]
    header, tunes, current = [], [], None
    for line in lines:
        m = re.match(r"X:\s*(\d+)", line)
        if m:
            current = [m.group(1), [line]]
            tunes.append(current)
        elif current is None:
            header.append(line)
        else:
            current[1].append(line)
    return [(n, "\n".join(header + body) + "\n") for n, body in tunes]


def single_voice(text):
    body = [l for l in text.splitlines() if not l.startswith("%")]
    return not any(re.match(r"V:|%%score|%%staves", l) or "&" in l and not l.startswith(("T:", "C:", "w:", "W:"))
                   for l in body)


def read_events(path):
    """[(moment, grace, bar, kind, letter, alter, octave, semitones, length)]"""
    out = []
    if not os.path.exists(path):
        return out
    with open(path) as f:
        for line in f:
            p = line.rstrip("\n").split("\t")
            if len(p) < 9:
                continue
            out.append((float(p[0]), int(p[1]), int(p[2]), p[3], int(p[4]), int(p[5]), int(p[6]), int(p[7]),
                        float(p[8])))
    return out


def lilypond(ly, base):
    if os.path.exists(base + ".events"):
        os.remove(base + ".events")
    r = subprocess.run(["lilypond", "-l", "ERROR", "-dno-print-pages", "-dinclude-settings=" + LISTENER, "-o", base,
                        ly], capture_output=True, text=True, errors="replace", timeout=300)
    return r.returncode == 0, read_events(base + ".events")


class Figures:
    def __init__(self):
        self.c = collections.Counter()

    def add(self, other):
        self.c.update(other.c)
        for m, g in getattr(other, "meters", {}).items():
            self.meters = getattr(self, "meters", {})
            self.meters.setdefault(m, Figures()).add(g)

    def percent(self, what):
        c = self.c
        num, den = {"notes": ("matched", "notes"), "spelled": ("spelled", "matched"),
                    "lengths": ("lengths", "matched"), "bars": ("bars_ok", "bars")}[what]
        return 100.0 * c[num] / c[den] if c[den] else None

    def line(self):
        c = self.c
        pct = lambda a, b: f"{100.0 * a / b:.1f}%" if b else "-"
        return (f"notes {c['matched']}/{c['notes']} ({pct(c['matched'], c['notes'])}), "
                f"spelled as the source {c['spelled']}/{c['matched']} ({pct(c['spelled'], c['matched'])}), "
                f"lengths {c['lengths']}/{c['matched']} ({pct(c['lengths'], c['matched'])}), "
                f"rests {c['rests_matched']}/{c['rests']}, "
                f"bars matching {c['bars_ok']}/{c['bars']} ({pct(c['bars_ok'], c['bars'])}) "
                f"+ {c['bars_left_out']} left out")


def meter_map(songdump, mid):
    """[(moment in whole notes, "n/d")] of a MIDI file, from songdump."""
    r = subprocess.run([songdump, mid], capture_output=True, text=True, errors="replace")
    ppq, meters = 480, []
    for line in r.stdout.splitlines():
        p = line.split()
        if p[:1] == ["resolution"] and len(p) > 1:
            ppq = max(1, int(p[1]))
        elif p[:1] == ["meter"] and len(p) >= 5:
            meters.append((int(p[2]), f"{p[3]}/{p[4]}"))
    return [(tick / (4.0 * ppq), m) for tick, m in meters] or [(0.0, "4/4")]


def meter_at(meters, moment):
    found = meters[0][1]
    for at, m in meters:
        if at <= moment + EPS:
            found = m
    return found


def compare(ours, source, left_out_bars, meters=None):
    f = Figures()
    f.meters = {m: Figures() for m in METERS}
    src = [e for e in source if e[1] == 0]
    mine = [e for e in ours if e[1] == 0]
    by_moment = collections.defaultdict(list)
    for e in mine:
        by_moment[round(e[0], 4)].append(e)
    bars = collections.OrderedDict()
    for e in src:
        bars.setdefault(e[2], []).append(e)
    bad_bars = []
    for bar, events in bars.items():
        start = min(e[0] for e in events)
        if any(a - EPS <= start < b - EPS for a, b in left_out_bars):
            f.c["bars_left_out"] += 1
            continue
        ok = True
        for e in events:
            cand = by_moment.get(round(e[0], 4), [])
            if e[3] == "note":
                f.c["notes"] += 1
                m = next((c for c in cand if c[3] == "note" and c[7] == e[7]), None)
                if m is None:
                    ok = False
                    continue
                f.c["matched"] += 1
                if (m[4], m[5]) == (e[4], e[5]):
                    f.c["spelled"] += 1
                else:
                    ok = False
                    f.misspelled = getattr(f, "misspelled", []) + [(e[0], e[7], e[4], e[5], m[4], m[5])]
                if abs(m[8] - e[8]) < EPS:
                    f.c["lengths"] += 1
                else:
                    ok = False
            else:
                f.c["rests"] += 1
                if any(c[3] == "rest" and abs(c[8] - e[8]) < EPS for c in cand):
                    f.c["rests_matched"] += 1
                else:
                    ok = False
        # Our notes in the bar that the source does not have.
        end = max(e[0] + e[8] for e in events)
        src_notes = {(round(e[0], 4), e[7]) for e in events if e[3] == "note"}
        for m in mine:
            if start - EPS <= m[0] < end - EPS and m[3] == "note" and (round(m[0], 4), m[7]) not in src_notes:
                ok = False
        f.c["bars"] += 1
        f.c["bars_ok"] += ok
        if not ok:
            bad_bars.append(bar)
        # The same figures for the bar alone, by its meter.
        meter = meter_at(meters, start) if meters else None
        if meter in f.meters:
            g = f.meters[meter].c
            for e in events:
                cand = by_moment.get(round(e[0], 4), [])
                if e[3] != "note":
                    continue
                g["notes"] += 1
                m = next((c for c in cand if c[3] == "note" and c[7] == e[7]), None)
                if m is None:
                    continue
                g["matched"] += 1
                g["spelled"] += (m[4], m[5]) == (e[4], e[5])
                g["lengths"] += abs(m[8] - e[8]) < EPS
            g["bars"] += 1
            g["bars_ok"] += ok
    f.bad_bars = bad_bars
    f.bar_count = len(bars)
    return f


def run_tune(spellmidi, songdump, name, text, work):
    base = os.path.join(work, name)
    abc = base + ".abc"
    with open(abc, "w", encoding="latin-1") as f:
        f.write(text)
    number = re.search(r"X:\s*(\d+)", text).group(1)
    r = subprocess.run(["abc2midi", abc, number, "-o", base + ".mid"], capture_output=True, text=True, errors="replace")
    if not os.path.exists(base + ".mid"):
        return None, "abc2midi wrote nothing"
    r = subprocess.run([spellmidi, base + ".mid", base + "-ours.ly"], capture_output=True, text=True, errors="replace")
    if r.returncode != 0:
        return None, "spellmidi: " + r.stderr.strip()
    note = r.stderr.strip()
    subprocess.run(["abc2ly", "-o", base + "-src.ly", abc], capture_output=True, text=True, errors="replace")
    if not os.path.exists(base + "-src.ly"):
        return None, "abc2ly wrote nothing"
    with open(base + "-src.ly", encoding="utf-8", errors="replace") as f:
        src = f.read()
    # abc2midi plays repeats out; the source's own notation must too.
    src = re.sub(r"\\repeat\s+volta\s+\d+", lambda m: m.group(0).replace("volta", "unfold"), src)
    with open(base + "-src.ly", "w", encoding="utf-8") as f:
        f.write(src)
    ok_src, source = lilypond(base + "-src.ly", base + "-src")
    if not source:
        return None, "LilyPond reads nothing from abc2ly's text"
    ok_ours, ours = lilypond(base + "-ours.ly", base + "-ours")
    if not ok_ours:
        return None, "LilyPond refused our text"
    # What spellmidi left out it wrote as skips.
    left = [(e[0], e[0] + e[8]) for e in ours if e[3] == "skip"]
    return compare([e for e in ours if e[3] != "skip"], source, left, meter_map(songdump, base + ".mid")), note


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    spellmidi, fixtures, work = sys.argv[1:4]
    songdump = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(spellmidi))), "songdump", "songdump")
    if not os.access(songdump, os.X_OK):
        skip("songdump is not built beside spellmidi")
    for tool in ("abc2midi", "abc2ly", "lilypond"):
        if not shutil.which(tool):
            skip(tool + " is not installed")
    os.makedirs(work, exist_ok=True)
    total, own_total, outside_total = Figures(), Figures(), Figures()
    failed = []
    tunes = []
    for path in sorted(os.path.join(fixtures, f) for f in os.listdir(fixtures) if f.endswith(".abc")):
        for number, text in split_tunes(path):
            tunes.append((True, os.path.splitext(os.path.basename(path))[0] + "-" + number, text))
    examples = example_files()
    if not examples:
        skip("the abcm2ps examples are not installed")
    for path in examples:
        for number, text in split_tunes(path):
            tunes.append((False, os.path.splitext(os.path.basename(path))[0] + "-" + number, text))
    skipped = 0

    def one(tune):
        own, name, text = tune
        try:
            return run_tune(spellmidi, songdump, name, text, work)
        except subprocess.TimeoutExpired:
            return None, "timed out"

    compared = [t for t in tunes if single_voice(t[2])]
    skipped += len(tunes) - len(compared)
    # Two tunes at a time: LilyPond is slow and single-threaded.
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        results = list(pool.map(one, compared))
    for (own, name, text), (fig, note) in zip(compared, results):
        if fig is None:
            print(f"{name}: not compared ({note[:200]})")
            skipped += 1
            if own:
                failed.append(name + ": " + note[:200])
            continue
        print(f"{name}: {fig.line()}" + (f"; unmatched bars {fig.bad_bars[:10]}" if fig.bad_bars else ""))
        for e in getattr(fig, "misspelled", [])[:5]:
            print(f"  misspelled at {e[0]}: semitones {e[1]} source {'CDEFGAB'[e[2]]}{e[3]:+d} ours "
                  f"{'CDEFGAB'[e[4]]}{e[5]:+d}")
        total.add(fig)
        (own_total if own else outside_total).add(fig)
        if own:
            c = fig.c
            inner_bad = [b for b in fig.bad_bars if b not in (1, fig.bar_count, fig.bar_count - 1)]
            if c["spelled"] != c["matched"] or c["matched"] != c["notes"] or inner_bad:
                failed.append(f"{name}: {fig.line()}")
    print(f"our tunes: {own_total.line()}")
    print(f"abcm2ps examples: {outside_total.line()}")
    groups = {"all": outside_total}
    for m in METERS:
        groups[m] = getattr(outside_total, "meters", {}).get(m, Figures())
        print(f"abcm2ps examples, bars in {m}: {groups[m].line()}")
    for group, floors in FLOORS.items():
        for what, floor in floors.items():
            got = groups[group].percent(what)
            if got is None or got < floor - 0.05:
                failed.append(f"abcm2ps examples ({group}): {what} {'-' if got is None else f'{got:.1f}%'} "
                              f"below {floor:.1f}%")
    print(f"all: {total.line()}; {skipped} tunes not compared (several voices, or a tool refused them)")
    for f in failed:
        print("FAILED " + f)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
