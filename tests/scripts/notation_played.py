#!/usr/bin/env python3
"""Music as a player plays it is written as the typed music.

Usage: notation_played.py SPELLMIDI WORK_DIR [--keep]

Typed music: every tune of the abc examples Debian ships with abcm2ps
(through abc2midi) and a few songs of the mma package's examples (through
mma with a fixed seed). Its played version is made here with mido, with a
fixed seed, as a player would play it: every onset moved by a random amount
up to a fifth of a sixteenth (a chord's notes as one), the notes of a chord
spread over up to 30 ms, every held note let go a little early. Both go through spellmidi (our
gathering and spelling, rests minimized as the window does) track by track,
and the spelled rhythm (values, rests, ties, tuplets; pitches left out) is
compared bar by bar. Prints the figures per corpus and in all; fails when,
in all, fewer than BAR_FLOOR percent of the bars are the same, fewer than
TRIPLET_FLOOR percent of the typed bars with triplets keep them, or the
played version shows a tuplet other than 3 or 6 that the typed one has not
in more than TUPLET_CEILING percent of its bars. Exits 77 when
abc2midi, mma, mido or the examples are missing.
"""
import collections
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from notation_outside_tunes import example_files  # noqa: E402
from notation_collisions import abc_corpus, mma_examples, mma_corpus, skip  # noqa: E402

BAR_FLOOR = 95.0
TRIPLET_FLOOR = 90.0
TUPLET_CEILING = 0.5
SEED = 52
CHORD_SPREAD_S = 0.030
# mma's tracks: the first few with notes, drums left out (channel 10).
MMA_TRACKS = 6


def abc_typed(work):
    # Grace notes, fermatas and the accompaniment of guitar chords are played,
    # not written: left out.
    return abc_corpus(work, ("-NGRA", "-NFER", "-NGUI"))


def tempo_seconds(mid):
    """A function from tick to the length of one tick in seconds there."""
    changes = [(0, 500000)]
    for track in mid.tracks:
        t = 0
        for m in track:
            t += m.time
            if m.type == "set_tempo":
                changes.append((t, m.tempo))
    changes.sort()

    def at(tick):
        tempo = 500000
        for t, v in changes:
            if t <= tick:
                tempo = v
            else:
                break
        return tempo / 1e6 / mid.ticks_per_beat

    return at


def play(typed, played, seed):
    """Writes the played version of a typed MIDI file."""
    import mido
    rng = random.Random(seed)
    mid = mido.MidiFile(typed)
    ppq = mid.ticks_per_beat
    tick_s = tempo_seconds(mid)
    jitter = ppq / 20.0  # a fifth of a sixteenth
    for track in mid.tracks:
        t, events, notes, held = 0, [], [], {}
        for m in track:
            t += m.time
            if m.type == "note_on" and m.velocity > 0:
                held.setdefault((m.channel, m.note), []).append(len(notes))
                notes.append([t, None, m])
            elif m.type in ("note_off", "note_on"):
                starts = held.get((m.channel, m.note))
                if starts:
                    notes[starts.pop(0)][1] = t
            elif not m.is_meta or m.type != "end_of_track":
                events.append((t, 1, m))
        end = t
        # A chord's notes (one channel, struck within a 32nd of the first
        # while it sounds, as mma strums them) move as one and spread anew.
        chords, open_chord = [], {}
        for n in sorted((n for n in notes if n[1] is not None), key=lambda n: n[0]):
            c = open_chord.get(n[2].channel)
            if c is None or n[0] - c[0] > ppq / 8 or any(m[1] <= n[0] for m in c[1]):
                c = [n[0], []]
                open_chord[n[2].channel] = c
                chords.append(c)
            c[1].append(n)
        for onset, chord in chords:
            shift = rng.uniform(-jitter, jitter)
            spread = [0.0] + sorted(rng.uniform(0, CHORD_SPREAD_S) for _ in chord[1:])
            rng.shuffle(chord)
            for n, s in zip(chord, spread):
                start = max(0, round(onset + shift + s / tick_s(onset)))
                length = n[1] - n[0]
                # Let go a little early: up to a tenth of the note, at most 40 ms.
                short = rng.uniform(0, min(0.1 * length, 0.040 / tick_s(onset)))
                stop = max(start + 1, round(n[1] + shift / 2 - short))
                events.append((start, 2, n[2].copy(time=0)))
                events.append((stop, 0, mido.Message("note_off", channel=n[2].channel, note=n[2].note, velocity=0)))
        events.sort(key=lambda e: (e[0], e[1]))
        end = max([end] + [e[0] for e in events])
        track.clear()
        last = 0
        for when, _, m in events:
            track.append(m.copy(time=when - last))
            last = when
        track.append(mido.MetaMessage("end_of_track", time=end - last))
    mid.save(played)


def tracks_with_notes(spellmidi, path, limit, work):
    """The song's tracks spellmidi spells (drums left out), the first `limit`."""
    import mido
    found = []
    ly = os.path.join(work, os.path.basename(path) + ".probe.ly")
    for track in range(1, len(mido.MidiFile(path).tracks) + 2):
        r = subprocess.run([spellmidi, path, ly, "--track", str(track)], capture_output=True)
        if r.returncode == 0:
            with open(ly) as f:
                if not f.readline().rstrip().endswith("channel 10"):
                    found.append(track)
        if len(found) == limit:
            break
    return found


NOTE = re.compile(r"<[^>]*>|(?<![\\a-z])[a-g](?:isis|eses|is|es)?[',]*(?=\d)")


def spelled_bars(spellmidi, mid, track, ly):
    r = subprocess.run([spellmidi, mid, ly, "--track", str(track), "--minimize-rests"], capture_output=True, text=True,
                       errors="replace")
    if r.returncode != 0 or not os.path.isfile(ly):
        return None
    with open(ly) as f:
        text = f.read()
    body = text.split("\\autoBeamOff", 1)[-1].split('\\bar "|."', 1)[0]
    bars = []
    for part in re.split(r"\|\s*%\s*\d+", body)[:-1]:
        part = re.sub(r"\\clef \"\w+\"|\\key \w+ \\\w+|\\time \d+/\d+", "", part)
        part = NOTE.sub("N", part)
        bars.append(" ".join(part.replace("[", " ").replace("]", " ").split()))
    return bars


def compare(spellmidi, typed, played, tracks, work):
    out = collections.Counter()
    differ = []
    for track in tracks:
        base = os.path.join(work, os.path.splitext(os.path.basename(typed))[0] + f"-t{track}")
        a = spelled_bars(spellmidi, typed, track, base + ".typed.ly")
        b = spelled_bars(spellmidi, played, track, base + ".played.ly")
        if a is None or b is None:
            out["failed"] += 1
            differ.insert(0, f"{os.path.basename(base)}: spellmidi failed on the {'typed' if a is None else 'played'} file")
            continue
        for i, (x, y) in enumerate(zip(a, b)):
            if x.startswith("s1*"):
                continue  # a bar spellmidi leaves out
            out["bars"] += 1
            same = x == y
            out["same"] += same
            if not same and len(differ) < int(os.environ.get("PLAYED_SHOW", "3")):
                differ.append(f"{os.path.basename(base)} bar {i + 1}: typed [{x}] played [{y}]")
            for kind, mark in (("triplet", "\\tuplet 3/"), ("sextuplet", "\\tuplet 6/")):
                if mark in x:
                    out[kind + "_bars"] += 1
                    out[kind + "s_kept"] += y.count(mark) >= x.count(mark)
            own = set(re.findall(r"\\tuplet \d+", y)) - set(re.findall(r"\\tuplet \d+", x))
            out["new_tuplets"] += bool(own)
            out["new_odd_tuplets"] += bool(own - {"\\tuplet 3", "\\tuplet 6"})
    return out, differ


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != 2:
        print(__doc__)
        return 2
    spellmidi, work = args
    try:
        import mido  # noqa: F401
    except ImportError:
        skip("python3-mido is not installed")
    for program in ("abc2midi", "mma"):
        if not shutil.which(program):
            skip(f"{program} is not installed")
    examples = mma_examples()
    if not example_files() or not examples:
        skip("the abcm2ps or mma examples are not installed")
    shutil.rmtree(work, ignore_errors=True)
    for sub in ("abc", "mma", "ly"):
        os.makedirs(os.path.join(work, sub))
    corpora = {"abc": (abc_typed(os.path.join(work, "abc")), MMA_TRACKS),
               "mma": (mma_corpus(os.path.join(work, "mma"), examples), MMA_TRACKS)}
    failures, everything = [], collections.Counter()
    pct = lambda a, b: 100.0 * a / b if b else 100.0

    def figures(name, total):
        print(f"{name}: {total['bars']} bars, the same {total['same']} ({pct(total['same'], total['bars']):.1f}%), "
              f"bars with triplets {total['triplet_bars']} kept {total['triplets_kept']} "
              f"({pct(total['triplets_kept'], total['triplet_bars']):.1f}%), with sextuplets "
              f"{total['sextuplet_bars']} kept {total['sextuplets_kept']}, bars with a tuplet of their own "
              f"{total['new_tuplets']} ({pct(total['new_tuplets'], total['bars']):.1f}%), of which not 3 or 6 "
              f"{total['new_odd_tuplets']}, failed {total['failed']}")

    for corpus, (files, limit) in corpora.items():
        if not files:
            failures.append(f"{corpus}: no files")
            continue
        jobs = []
        for i, typed in enumerate(files):
            played = typed[:-4] + ".played.mid"
            play(typed, played, SEED + i)
            jobs.append((typed, played, tracks_with_notes(spellmidi, typed, limit, os.path.join(work, "ly"))))
        total, differ = collections.Counter(), []
        with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
            for c, d in pool.map(lambda j: compare(spellmidi, *j, os.path.join(work, "ly")), jobs):
                total.update(c)
                differ += d
        figures(f"{corpus} ({len(files)} files)", total)
        for d in differ[:int(os.environ.get("PLAYED_SHOW", "12"))]:
            print("  " + d)
        if total["failed"]:
            failures.append(f"{corpus}: spellmidi failed {total['failed']} times")
        everything.update(total)
    figures("all", everything)
    same = pct(everything["same"], everything["bars"])
    kept = pct(everything["triplets_kept"], everything["triplet_bars"])
    new = pct(everything["new_odd_tuplets"], everything["bars"])
    if same < BAR_FLOOR:
        failures.append(f"{same:.1f}% of the bars the same, below {BAR_FLOOR}%")
    if kept < TRIPLET_FLOOR:
        failures.append(f"{kept:.1f}% of the bars with triplets keep them, below {TRIPLET_FLOOR}%")
    if new > TUPLET_CEILING:
        failures.append(f"{new:.1f}% of the bars show a tuplet other than 3 or 6 the typed music has not, "
                        f"more than {TUPLET_CEILING}%")
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
