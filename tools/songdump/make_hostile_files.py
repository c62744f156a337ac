#!/usr/bin/env python3
"""Writes the hostile Standard MIDI Files the reader must survive into a folder.

  declared-4gb.mid      a track chunk that declares 4 GB and holds 3 bytes
  million-tracks.mid    1,000,000 empty track chunks
  notes-50mb.mid        50 MB of notes in one track
  smpte-tempi.mid       200,000 tempo changes under SMPTE timing
  lyrics-2m.mid         2,000,000 lyric events

Usage: make_hostile_files.py FOLDER   (then: /usr/bin/time -v songdump FILE)
"""
import os
import struct
import sys


def header(fmt, tracks, division):
    return b"MThd" + struct.pack(">IHHH", 6, fmt, tracks, division)


def chunk(body):
    return b"MTrk" + struct.pack(">I", len(body)) + body


END = b"\x00\xff\x2f\x00"


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)

    def write(name, data):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

    write("declared-4gb.mid", header(0, 1, 480) + b"MTrk" + struct.pack(">I", 0xFFFFFFFF) + END[:3])

    empty = chunk(END)
    write("million-tracks.mid", header(1, 0xFFFF, 480) + empty * 1_000_000)

    # Note on, then its note-off in running status (a velocity-0 note-on), one
    # tick apart: 7 bytes a note, 50 MB in all; ticks stay below 2**24.
    pair = b"\x00\x90\x3c\x64\x01\x3c\x00"
    count = 50_000_000 // len(pair)
    body = bytearray()
    for i in range(count):
        key = 36 + i % 48
        # Every 4th note one tick later, so ticks rise but stay in range.
        body += bytes([1 if i % 4 == 0 else 0, 0x90, key, 0x64, 0, key, 0])
    write("notes-50mb.mid", header(0, 1, 480) + chunk(bytes(body) + END))

    # SMPTE division: 25 frames of 40 ticks; a tempo change every tick.
    tempi = bytearray()
    for i in range(200_000):
        us = 400_000 + (i * 7919) % 400_000
        tempi += b"\x01\xff\x51\x03" + us.to_bytes(3, "big")
    write("smpte-tempi.mid", header(0, 1, ((256 - 25) << 8) | 40) + chunk(bytes(tempi) + END))

    lyrics = bytearray()
    for i in range(2_000_000):
        lyrics += b"\x00\xff\x05\x02" + bytes([0x61 + i % 26, 0x20])
    write("lyrics-2m.mid", header(0, 1, 480) + chunk(bytes(lyrics) + END))


if __name__ == "__main__":
    main()
