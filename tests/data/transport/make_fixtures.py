#!/usr/bin/env python3
"""Writes the transport fixtures (Standard MIDI Files, 480 ticks per quarter).

loop_song.mid: a conductor chunk with two tempo changes and a meter change,
then three parts:
  bar 1  ticks    0..1920  4/4  120 bpm
  bar 2  ticks 1920..3840  4/4   90 bpm
  bar 3  ticks 3840..5280  3/4   90 bpm
  bar 4  ticks 5280..6720  3/4  150 bpm
  part 1, channel 1: a quarter-note line (each note 240 ticks), 14 notes
  part 2, channel 2: one half note (960 ticks) at each bar start
  part 3, channel 10: a kick (36, 120 ticks) at each bar start

onsets.mid: one part on channel 10, claves (75, 60 ticks) every 256 ticks
from 0 to 3072; 147 bpm, 105 bpm from tick 1024, 175 bpm from tick 2048.
At these tempos every 128 ticks is a whole number of 64-frame blocks at
44.1 kHz, so each note starts exactly on a synthesizer block edge.

a4.mid: one part on channel 1, A4 (69) from tick 0 for 1440 ticks at 120 bpm.
"""
import os
import struct


def varlen(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.append(0x80 | (v & 0x7F))
        v >>= 7
    return bytes(reversed(out))


def chunk(events):
    """events: (tick, bytes) pairs; note-offs follow from (tick, on, off_tick)."""
    events = sorted(events, key=lambda e: (e[0], e[2]))
    body = b""
    now = 0
    for tick, data, _order in events:
        body += varlen(tick - now) + data
        now = tick
    body += varlen(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body


def tempo(tick, bpm):
    us = round(60_000_000 / bpm)
    return (tick, b"\xff\x51\x03" + us.to_bytes(3, "big"), 0)


def meter(tick, num, den_pow):
    return (tick, b"\xff\x58\x04" + bytes([num, den_pow, 24, 8]), 0)


def note(ch, key, vel, tick, dur):
    # offs sort before ons at one tick
    return [(tick, bytes([0x90 | ch, key, vel]), 1), (tick + dur, bytes([0x80 | ch, key, 0]), 0)]


def smf(chunks):
    head = b"MThd" + struct.pack(">IHHH", 6, 1, len(chunks), 480)
    return head + b"".join(chunks)


def loop_song():
    conductor = [meter(0, 4, 2), tempo(0, 120), tempo(1920, 90), meter(3840, 3, 2), tempo(5280, 150)]
    line = []
    keys = [60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83]
    ticks = [0, 480, 960, 1440, 1920, 2400, 2880, 3360, 3840, 4320, 4800, 5280, 5760, 6240]
    for k, t in zip(keys, ticks):
        line += note(0, k, 100, t, 240)
    bass = []
    for k, t in zip([36, 38, 40, 41], [0, 1920, 3840, 5280]):
        bass += note(1, k, 90, t, 960)
    drums = []
    for t in [0, 1920, 3840, 5280]:
        drums += note(9, 36, 110, t, 120)
    return smf([chunk(conductor), chunk(line), chunk(bass), chunk(drums)])


def onsets():
    conductor = [meter(0, 4, 2), tempo(0, 147), tempo(1024, 105), tempo(2048, 175)]
    claves = []
    for t in range(0, 3072 + 1, 256):
        claves += note(9, 75, 120, t, 60)
    return smf([chunk(conductor), chunk(claves)])


def a4():
    conductor = [meter(0, 4, 2), tempo(0, 120)]
    return smf([chunk(conductor), chunk(note(0, 69, 100, 0, 1440))])


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for name, data in [("loop_song.mid", loop_song()), ("onsets.mid", onsets()), ("a4.mid", a4())]:
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)
