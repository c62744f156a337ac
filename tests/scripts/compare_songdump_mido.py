#!/usr/bin/env python3
"""Compares songdump with python3-mido on every MIDI file of a folder.

usage: compare_songdump_mido.py SONGDUMP FOLDER_OR_FILE...

For each file both readers accept (format 0 or 1, ticks per quarter), the
notes (tick, channel, note, velocity, duration), their count, and the tempo
map (ticks and milliseconds) must agree. mido's ticks are brought to the
model's resolution as the program does (round half to even); each note-off
closes the oldest open note-on of its channel and note. The model holds
tempi as whole beats per minute (mido's tempo rounded half to even) and
16-bit ticks per second: each tempo node's milliseconds must follow exactly
from the nodes before it, and differ from mido's exact times by no more than
that rounding allows.

Exits 77 (skipped) when mido is not installed, 1 on any disagreement.
"""
import os
import subprocess
import sys
from collections import Counter
from fractions import Fraction

SKIP = 77


def import_mido():
    try:
        import mido  # noqa: F401
        return mido
    except ImportError:
        # Debian's python3-mido belongs to the system interpreter.
        system = "/usr/bin/python3"
        if os.path.exists(system) and os.path.realpath(sys.executable) != os.path.realpath(system) \
                and not os.environ.get("KF_MIDO_REEXEC"):
            os.environ["KF_MIDO_REEXEC"] = "1"
            os.execv(system, [system] + sys.argv)
        print("python3-mido is not installed: skipped")
        sys.exit(SKIP)


def run_songdump(songdump, path):
    p = subprocess.run([songdump, path], capture_output=True)
    out = p.stdout.decode("latin-1").splitlines()
    if p.returncode != 0:
        return None, out[0] if out else p.stderr.decode("latin-1")
    model = {"notes": [], "tempo": [], "meter": [], "resolution": None}
    for line in out:
        f = line.split(" ")
        if f[0] == "resolution":
            model["resolution"] = int(f[1])
        elif f[0] == "note":
            _, _track, tick, ch, note, vel, dur = f
            model["notes"].append((int(tick), int(ch), int(note), int(vel), int(dur)))
        elif f[0] == "tempo":
            model["tempo"].append((int(f[1]), int(f[2]), float(f[3])))
    return model, None


def scale(tick, res, division):
    return round(Fraction(tick * res, division))


def mido_expectation(mid, res):
    division = mid.ticks_per_beat
    notes = []
    tempos = []  # (file tick, order, microseconds per quarter)
    order = 0
    for track in mid.tracks:
        tick = 0
        open_notes = {}
        track_notes = []
        for msg in track:
            tick += msg.time
            if msg.type == "set_tempo":
                tempos.append((tick, order, msg.tempo))
                order += 1
            elif msg.type == "note_on" and msg.velocity > 0:
                entry = [tick, msg.channel + 1, msg.note, msg.velocity, 0]
                open_notes.setdefault((msg.channel, msg.note), []).append(entry)
                track_notes.append(entry)
            elif msg.type in ("note_off", "note_on"):
                waiting = open_notes.get((msg.channel, msg.note))
                if waiting:
                    on = waiting.pop(0)
                    on[4] = min(tick - on[0], 65535)
        notes.extend(track_notes)
    scaled = []
    for tick, ch, note, vel, dur in notes:
        d = dur
        if res != division:
            d = round(Fraction(dur * res, division))
            if dur > 0 and d == 0:
                d = 1
            d = min(d, 65535)
        scaled.append((scale(tick, res, division), ch, note, vel, d))
    # The tempo map in file ticks: 120 bpm from 0, later changes replace earlier ones at one tick.
    tempos.sort()
    tmap = {0: 500000}
    for tick, _, us in tempos:
        if us > 0:
            tmap[tick] = us
    return scaled, sorted(tmap.items()), division


def exact_ms(tmap, division, tick):
    ms = 0.0
    for i, (t, us) in enumerate(tmap):
        end = tmap[i + 1][0] if i + 1 < len(tmap) else None
        if end is not None and end < tick:
            ms += (end - t) * us / division / 1000.0
        else:
            return ms + (tick - t) * us / division / 1000.0
    return ms


def compare(path, model, mid):
    res = model["resolution"]
    notes, tmap, division = mido_expectation(mid, res)
    problems = []
    ours = Counter(model["notes"])
    theirs = Counter(notes)
    if len(model["notes"]) != len(notes):
        problems.append("note count %d, mido %d" % (len(model["notes"]), len(notes)))
    if ours != theirs:
        only_ours = list((ours - theirs).elements())[:5]
        only_theirs = list((theirs - ours).elements())[:5]
        problems.append("notes differ: songdump only %s, mido only %s" % (only_ours, only_theirs))
    want_ticks = sorted({scale(t, res, division) for t, _ in tmap})
    got_ticks = [t for t, _, _ in model["tempo"]]
    if got_ticks != want_ticks:
        problems.append("tempo ticks %s, mido %s" % (got_ticks[:8], want_ticks[:8]))
        return problems
    # Each node's tempo is mido's rounded to whole bpm, and its milliseconds
    # follow from the nodes before it at 16-bit ticks per second ...
    model_ms = 0.0
    for i, ((tick, bpm, ms), (_, us)) in enumerate(zip(model["tempo"], tmap)):
        if bpm != round(Fraction(60000000, us)):
            problems.append("tempo at tick %d: %d bpm, mido %d us per quarter" % (tick, bpm, us))
        if i > 0:
            ptick, pbpm, _ = model["tempo"][i - 1]
            tps = min(max(round(Fraction(pbpm * res, 60)), 1), 65535)
            model_ms += 1000.0 / tps * (tick - ptick)
        if abs(ms - model_ms) > 0.002 * (i + 1):
            problems.append("tempo at tick %d: %.3f ms, its map gives %.3f ms" % (tick, ms, model_ms))
    # ... which differ from mido's exact times by that rounding, and no more.
    tolerance = 0.002  # the dump prints three decimals
    previous = None
    for (tick, bpm, ms), (ftick, us) in zip(model["tempo"], tmap):
        if previous is not None:
            ptick, pus = previous
            span = exact_ms(tmap, division, ftick) - exact_ms(tmap, division, ptick)
            exact_bpm = 60e6 / pus
            exact_tps = exact_bpm / 60 * res
            # Whole bpm, whole ticks per second, and half a tick of resolution change at each end.
            tolerance += span * (0.5 / exact_bpm + 0.5 / exact_tps) * 1.01 + 1000.0 / exact_tps
        want = exact_ms(tmap, division, ftick)
        if abs(ms - want) > tolerance:
            problems.append("tempo at tick %d: %.3f ms, mido %.3f ms (tolerance %.3f)" % (tick, ms, want, tolerance))
        previous = (ftick, us)
    return problems


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    mido = import_mido()
    songdump, folders = sys.argv[1], sys.argv[2:]
    compared, failed, only_ours, only_mido, both_refuse, skipped = [], [], [], [], [], []
    files = []
    for folder in folders:  # a folder's files, or one file
        if os.path.isfile(folder):
            files.append((os.path.basename(folder), folder))
        else:
            files += [(name, os.path.join(folder, name)) for name in sorted(os.listdir(folder))]
    for name, path in files:
        if not os.path.isfile(path) or name.endswith(".py"):
            continue
        try:
            mid = mido.MidiFile(path)
            mido_error = None
        except Exception as e:  # mido refuses with many exception types
            mid, mido_error = None, "%s: %s" % (type(e).__name__, e)
        model, our_error = run_songdump(songdump, path)
        if model is None and mid is None:
            both_refuse.append(name)
            continue
        if model is None:
            only_mido.append("%s (%s)" % (name, our_error))
            continue
        if mid is None:
            only_ours.append("%s (mido: %s)" % (name, mido_error))
            continue
        if mid.type not in (0, 1) or mid.ticks_per_beat <= 0:
            skipped.append(name)
            continue
        problems = compare(path, model, mid)
        compared.append(name)
        if problems:
            failed.append(name)
            for p in problems[:5]:
                print("MISMATCH %s: %s" % (name, p))
            if len(problems) > 5:
                print("MISMATCH %s: ... and %d more" % (name, len(problems) - 5))
    print("compared %d files; %d disagree" % (len(compared), len(failed)))
    print("refused by both: %s" % ", ".join(both_refuse))
    print("accepted by songdump only: %s" % "; ".join(only_ours))
    print("accepted by mido only: %s" % "; ".join(only_mido))
    if skipped:
        print("not compared (format 2 or SMPTE timing): %s" % ", ".join(skipped))
    return 1 if failed or not compared else 0


if __name__ == "__main__":
    sys.exit(main())
