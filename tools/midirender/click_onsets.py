#!/usr/bin/env python3
"""Click-track onset check for midirender.

Writes a click-track MIDI file with tempo and meter changes, renders it with
midirender (and, when it is installed, with FluidSynth's own file player
`fluidsynth -F`, same SoundFont), finds every click's onset in each wave and
prints the error of detected - intended onset. Fails when midirender misses a
click or its spread (max - min error) is not under 1.5 ms.

usage: click_onsets.py MIDIRENDER WORKDIR [--ratio R] [--soundfont SF2] [--no-peer]
"""
import argparse
import array
import os
import shutil
import subprocess
import sys
import wave

RES = 480
# (tick, bpm) and (tick, numerator, denominator): one bar of each.
TEMPOS = [(0, 100), (1920, 137), (3360, 89), (4800, 173), (6720, 61)]
METERS = [(0, 4, 4), (1920, 3, 4), (3360, 7, 8), (4800, 5, 4), (6720, 3, 8)]
END = 6720 + 3 * 240
CLICK_NOTE, CLICK_VEL = 76, 110  # one sound for every click: equal attacks


def ticks_per_second(bpm):
    """round(bpm / 60 x RES), halves to even, in 16 bits: the program's formula."""
    q, r = divmod(bpm * RES, 60)
    if 2 * r > 60 or (2 * r == 60 and q % 2):
        q += 1
    return q & 0xFFFF


def tick_ms(tick):
    ms, (t0, bpm) = 0.0, TEMPOS[0]
    for t, b in TEMPOS[1:]:
        if t > tick:
            break
        ms += (t - t0) * 1000.0 / ticks_per_second(bpm)
        t0, bpm = t, b
    return ms + (tick - t0) * 1000.0 / ticks_per_second(bpm)


def click_ticks():
    ticks = []
    for i, (start, num, den) in enumerate(METERS):
        end = METERS[i + 1][0] if i + 1 < len(METERS) else END
        beat = 4 * RES // den
        ticks.extend(range(start, end, beat))
    return ticks


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def write_midi(path):
    events = []  # (tick, order, bytes)
    for t, bpm in TEMPOS:
        us = round(60_000_000 / bpm)
        events.append((t, 0, b"\xff\x51\x03" + us.to_bytes(3, "big")))
    for t, num, den in METERS:
        events.append((t, 0, bytes([0xFF, 0x58, 4, num, den.bit_length() - 1, 24, 8])))
    events.append((0, 1, bytes([0xB9, 91, 0])))  # dry: the clicks end in silence
    events.append((0, 1, bytes([0xB9, 93, 0])))
    for t in click_ticks():
        events.append((t, 3, bytes([0x99, CLICK_NOTE, CLICK_VEL])))
        events.append((t + 60, 2, bytes([0x89, CLICK_NOTE, 0])))
    events.sort(key=lambda e: (e[0], e[1]))
    body, last = b"", 0
    for t, _, data in events:
        body += vlq(t - last) + data
        last = t
    body += vlq(END - last) + b"\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + (6).to_bytes(4, "big") + (0).to_bytes(2, "big") + (1).to_bytes(2, "big") + RES.to_bytes(2, "big"))
        f.write(b"MTrk" + len(body).to_bytes(4, "big") + body)


def read_wave(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2 or w.getframerate() != 44100:
            raise SystemExit(f"{path}: not 16-bit 44.1 kHz")
        ch = w.getnchannels()
        data = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        data.byteswap()
    return data, ch


def onsets(path, threshold=0.01 * 32768, quiet=0.003 * 32768, quiet_frames=882):
    """First frame above `threshold` after `quiet_frames` frames at or below `quiet`."""
    data, ch = read_wave(path)
    if ch == 2:
        levels = map(max, map(abs, data[0::2]), map(abs, data[1::2]))
    else:
        levels = map(abs, data[0::ch])
    found, run, armed = [], 0, True  # the start of the stream counts as quiet
    for f, level in enumerate(levels):
        if armed and level > threshold:
            found.append(f)
            armed, run = False, 0
            continue
        run = run + 1 if level <= quiet else 0
        armed = armed or run >= quiet_frames
    return found


def errors(found, intended_frames):
    out = []
    for want in intended_frames:
        best = min(found, key=lambda f: abs(f - want), default=None)
        if best is not None and abs(best - want) / 44.1 <= 20.0:
            out.append((best - want) / 44.1)
    return out


def report(name, errs, expected):
    if not errs:
        print(f"{name:>14}: no clicks found")
        return None
    spread = max(errs) - min(errs)
    print(f"{name:>14}: {len(errs)}/{expected} clicks, error {min(errs):+.3f} .. {max(errs):+.3f} ms, "
          f"spread {spread:.3f} ms")
    return spread


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("midirender")
    ap.add_argument("workdir")
    ap.add_argument("--ratio", type=float, default=1.0)
    ap.add_argument("--soundfont", default="/usr/share/sounds/sf2/TimGM6mb.sf2")
    ap.add_argument("--no-peer", action="store_true")
    a = ap.parse_args()
    os.makedirs(a.workdir, exist_ok=True)
    mid = os.path.join(a.workdir, "clicks.mid")
    write_midi(mid)
    intended = [tick_ms(t) / a.ratio * 44.1 for t in click_ticks()]

    ours = os.path.join(a.workdir, f"clicks-midirender-{a.ratio:g}.wav")
    subprocess.run([a.midirender, mid, ours, "--ratio", str(a.ratio), "--soundfont", a.soundfont], check=True,
                   stdout=subprocess.DEVNULL)
    ours_errs = errors(onsets(ours), intended)
    ours_spread = report("midirender", ours_errs, len(intended))

    peer = shutil.which("fluidsynth")
    if peer and not a.no_peer and a.ratio == 1.0:
        theirs = os.path.join(a.workdir, "clicks-fluidsynth.wav")
        subprocess.run([peer, "-ni", "-q", "-F", theirs, "-r", "44100", "-T", "wav", "-O", "s16", a.soundfont, mid],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        peer_spread = report("fluidsynth -F", errors(onsets(theirs), intended), len(intended))
        if peer_spread and ours_spread:
            print(f"{'ratio':>14}: fluidsynth -F spreads {peer_spread / ours_spread:.2f}x as much")

    if len(ours_errs) != len(intended):
        raise SystemExit(f"midirender: {len(intended) - len(ours_errs)} clicks not found")
    if ours_spread is None or ours_spread >= 1.5:
        raise SystemExit(f"midirender: onset spread {ours_spread} ms, not under 1.5 ms")


if __name__ == "__main__":
    main()
