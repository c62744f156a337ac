#!/usr/bin/env python3
"""Builds the demo content set: make_demo.py OUT_FOLDER.

The songs are written here note by note, so the demo carries no outside material.
"""
import os
import struct
import sys

PPQ = 480


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append((n & 0x7F) | 0x80)
        n >>= 7
    return bytes(reversed(out))


def track(events):
    """events: (tick, bytes) in any order; returns an MTrk chunk."""
    data, last = b"", 0
    for tick, ev in sorted(events, key=lambda e: e[0]):
        data += vlq(tick - last) + ev
        last = tick
    data += vlq(0) + b"\xFF\x2F\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + data


def meta(kind, payload):
    return bytes([0xFF, kind]) + vlq(len(payload)) + payload


def notes(channel, seq, velocity=90):
    """seq: (tick, note, length)."""
    ev = []
    for tick, note, length in seq:
        ev.append((tick, bytes([0x90 | channel, note, velocity])))
        ev.append((tick + length - 1, bytes([0x80 | channel, note, 0])))
    return ev


def song(tempo_bpm, meter, parts, title):
    conductor = [
        (0, meta(0x03, title.encode("ascii"))),
        (0, meta(0x51, struct.pack(">I", round(60_000_000 / tempo_bpm))[1:])),
        (0, meta(0x58, bytes([meter[0], {2: 1, 4: 2, 8: 3}[meter[1]], 24, 8]))),
        (0, meta(0x59, bytes([0, 0]))),
    ]
    chunks = [track(conductor)]
    for name, channel, program, seq in parts:
        ev = [(0, meta(0x03, name.encode("ascii"))), (0, bytes([0xC0 | channel, program]))]
        chunks.append(track(ev + notes(channel, seq)))
    header = b"MThd" + struct.pack(">IHHH", 6, 1, len(chunks), PPQ)
    return header + b"".join(chunks)


def scale():
    melody = [(i * PPQ, n, PPQ) for i, n in enumerate([60, 62, 64, 65, 67, 69, 71, 72])]
    return song(100, (4, 4), [("Piano", 0, 0, melody)], "C Major Scale")


def waltz():
    right = []
    left = []
    tune = [67, 72, 76, 74, 72, 71, 72, 74, 76, 77, 76, 74]
    for bar in range(4):
        for beat in range(3):
            i = bar * 3 + beat
            right.append((i * PPQ, tune[i], PPQ))
        root = [48, 43, 48, 43][bar]
        left.append((bar * 3 * PPQ, root, PPQ))
        for beat in (1, 2):
            for n in (root + 12, root + 16, root + 19):
                left.append(((bar * 3 + beat) * PPQ, n, PPQ // 2))
    return song(132, (3, 4), [("Right Hand", 0, 0, right), ("Left Hand", 1, 0, left)], "Little Waltz")


def main(out):
    os.makedirs(out, exist_ok=True)
    for name, data in (("DEMO001.MID", scale()), ("DEMO002.MID", waltz())):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
