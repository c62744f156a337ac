#!/usr/bin/env python3
"""Onsets of a captured sync-song stream: the wave's clicks in the right
channel, the MIDI notes in the left. Every MIDI onset must lie within the
tolerance of a click, and every click (but one cut off by the capture's end)
must have its MIDI onset.

    sync_onsets.py CAPTURE.wav MIN_ONSETS [TOLERANCE_MS [LOOP_PASS_MS]]

With LOOP_PASS_MS (a loop's length in the heard time) every click after the
first pass must repeat one a pass earlier: the loop plays the range it was
given, not one of its own.

Prints every pair (MIDI minus click, ms) and the worst and mean distance;
exit 0 when the song is in sync. aubioonset, when installed, is run on both
channels too and its pairing printed for comparison (not judged: it places
an onset at its detection peak, a few ms into the sound).
"""
import array
import shutil
import subprocess
import sys
import tempfile
import os
import wave

RATE = 44100
BLOCK = 44            # samples in one envelope block (1 ms)
CLICK_LEVEL = 8000    # the clicks are squares at about -6 dBFS; MIDI leaks far below
QUIET_MS = 30         # a click starts after this much below the level


def channels(path):
    w = wave.open(path)
    if w.getnchannels() != 2 or w.getsampwidth() != 2 or w.getframerate() != RATE:
        sys.exit("%s: not 16-bit stereo 44.1 kHz" % path)
    a = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder != "little":
        a.byteswap()
    return a[0::2], a[1::2]


def click_onsets(x):
    out, last = [], -RATE
    for i, v in enumerate(x):
        if abs(v) > CLICK_LEVEL:
            if i - last > QUIET_MS * RATE // 1000:
                out.append(i)
            last = i
    return out


def note_onsets(x):
    """A block whose peak jumps to four times the loudest of the 25 ms
    before it (and over a floor) holds an onset; the onset is the first
    sample there that rises above twice that earlier level."""
    env = [max(abs(v) for v in x[i:i + BLOCK]) for i in range(0, len(x) - BLOCK, BLOCK)]
    peak = max(env) if env else 0
    floor = max(600, peak // 8)
    out, k = [], 30
    while k < len(env):
        before = max(env[k - 30:k - 4])
        if env[k] > floor and env[k] > 4 * before:
            level = max(2 * before, 200)
            lo = (k - 4) * BLOCK
            onset = next(i for i in range(lo, (k + 1) * BLOCK) if abs(x[i]) > level)
            out.append(onset)
            k += 100  # notes are far more than 100 ms apart
        else:
            k += 1
    return out


def pair(midi, clicks):
    return [(m, min(clicks, key=lambda c: abs(c - m))) for m in midi]


def aubio(path, channel):
    if not shutil.which("aubioonset") or not shutil.which("sox"):
        return None
    with tempfile.TemporaryDirectory() as tmp:
        mono = os.path.join(tmp, "c.wav")
        subprocess.run(["sox", path, mono, "remix", str(channel)], check=True)
        r = subprocess.run(["aubioonset", "-i", mono, "-O", "hfc", "-t", "0.3", "-M", "0.2"],
                           capture_output=True, text=True)
    return [float(t) for t in r.stdout.split()] if r.returncode == 0 else None


def main():
    path, need = sys.argv[1], int(sys.argv[2])
    tol = float(sys.argv[3]) if len(sys.argv) > 3 else 5.0
    left, right = channels(path)
    clicks, midi = click_onsets(right), note_onsets(left)
    # With an audio output delay the clicks are due that much after their notes.
    late = round(float(os.environ.get("SYNC_CLICKS_LATE_MS", "0")) * RATE / 1000)
    if late:
        print("clicks measured %d ms earlier (the audio output delay)" % round(late * 1000 / RATE))
        clicks = [c - late for c in clicks]
    print("%s: %.2f s, %d clicks, %d MIDI onsets" % (os.path.basename(path), len(left) / RATE, len(clicks), len(midi)))
    ok = True
    if not clicks or len(midi) < need:
        print("clicks at", ["%.3f" % (c / RATE) for c in clicks])
        print("FAIL: fewer than %d onsets" % need)
        return 1
    # Nothing may sound before the song's first note (a stray click at the
    # stream's start): the first note's own attack may begin one synthesizer
    # block (64 frames) early.
    first = min(clicks[0] + late, midi[0]) - 64
    stray = max((max(abs(v) for v in ch[:first]) for ch in (left, right)), default=0) if first > 0 else 0
    if stray > 1000:
        print("FAIL: a sound of level %d before the first note" % stray)
        ok = False
    pairs = pair(midi, clicks)
    diffs = [(m - c) * 1000.0 / RATE for m, c in pairs]
    for (m, c), d in zip(pairs, diffs):
        flag = "" if abs(d) <= tol else "   <-- out of sync"
        print("  click %8.3f s  MIDI %+7.2f ms%s" % (c / RATE, d, flag))
    worst = max(abs(d) for d in diffs)
    print("max |MIDI - click| %.2f ms, mean %+.2f ms, mean |d| %.2f ms" %
          (worst, sum(diffs) / len(diffs), sum(abs(d) for d in diffs) / len(diffs)))
    if worst > tol:
        print("FAIL: a MIDI onset is more than %.1f ms from its click" % tol)
        ok = False
    # A click the capture cut off before its note could sound is no fault.
    heard = {c for _, c in pairs}
    lonely = [c for c in clicks if c not in heard and c + late < len(left) - RATE // 10]
    lonely = [c for c in lonely if min(abs(c - m) for m in midi) > tol * RATE / 1000]
    if lonely:
        print("FAIL: clicks with no MIDI onset at %s s" % ", ".join("%.3f" % (c / RATE) for c in lonely))
        ok = False
    if len(sys.argv) > 4:
        period = float(sys.argv[4]) * RATE / 1000
        later = [c for c in clicks if c >= clicks[0] + period + RATE * 0.03]
        unmatched = [c for c in later if min(abs(c - period - d) for d in clicks) > RATE * 0.015]
        print("loop pass %.0f ms: %d clicks after the first pass, %d without their click a pass before" %
              (float(sys.argv[4]), len(later), len(unmatched)))
        if len(later) < 4 or unmatched:
            print("FAIL: the loop does not repeat every %s ms (clicks at %s s)" %
                  (sys.argv[4], ", ".join("%.3f" % (c / RATE) for c in clicks)))
            ok = False
    a_midi, a_clicks = aubio(path, 1), aubio(path, 2)
    if a_midi and a_clicks:
        d = [min((m - c for c in a_clicks), key=abs) * 1000 for m in a_midi]
        print("aubioonset: %d MIDI, %d clicks, max |d| %.1f ms, mean %+.1f ms" %
              (len(a_midi), len(a_clicks), max(abs(x) for x in d), sum(d) / len(d)))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
