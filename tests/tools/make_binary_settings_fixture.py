#!/usr/bin/env python3
"""Writes a binary settings file ("VZCFG102", 1,224 bytes) with known values,
independently of the program: every field is placed at its documented offset
with struct. The C++ tests read it and check the values.

    make_binary_settings_fixture.py OUT.CF2
"""
import struct
import sys

MAGIC = b"VZCFG102"


def track_settings():
    ts = bytearray(118)
    channels = [2, 10, 3, 4, 5, 6, 7, 8, 9, 11]
    for p in range(1, 11):
        ts[p - 1] = channels[p - 1]           # channel
        ts[9 + p] = 10 * p                    # patch
        ts[19 + p] = 100 + p                  # volume
        ts[29 + p] = p                        # chorus
        ts[39 + p] = 40 + p                   # reverb
        ts[51 + p] = 60 + p                   # pan
        struct.pack_into("<b", ts, 61 + p, -10 * p)       # velocity boost
        struct.pack_into("<b", ts, 71 + p, p - 5)         # transposition
        ts[87 + p] = p % 2                    # muted
        ts[97 + p] = p                        # bank MSB
        ts[107 + p] = 127 - p                 # bank LSB
    ts[50] = 1                                # sorted by second title
    ts[51] = 100                              # all-parts volume
    struct.pack_into("<i", ts, 82, -1234)     # fine tuning (unaligned in the file)
    ts[86] = 0
    ts[87] = 0                                # forced guitar channel off
    return ts


def dma_table():
    out = bytearray()
    for code in range(1, 19):
        size, offset = 1024 * code, -512 * code
        if code == 18:
            size, offset = 2048, 1234
        out += struct.pack("<ii", size, offset)
    return out


def logfont(height, weight, italic, face):
    f = struct.pack("<5i8B", height, 0, 0, 0, weight, italic, 0, 0, 0, 3, 2, 1, 34)
    return f + face.encode("ascii").ljust(32, b"\0")


def page_name(text):
    b = text.encode("ascii")
    return bytes([len(b)]) + b.ljust(255, b"\0")


def options():
    o = bytearray(945)
    o[8], o[9], o[10] = 0, 1, 0
    o[12] = 2                                  # note names: chord tones
    o[15] = 1                                  # auto position: Aeolian
    o[16] = 1
    o[28], o[29] = 1, 0
    struct.pack_into("<H", o, 30, 150)         # print font percent
    o[32], o[33], o[34], o[35] = 1, 5, 75, 20  # picture export
    struct.pack_into("<H", o, 36, 120)         # screen font percent
    o[38 + 1] = 1                              # treble staff printed, track 1
    o[86 + 48] = 1                             # bass staff printed, track 48
    o[134 + 2] = 1                             # tablature printed, track 2
    o[184] = 1
    o[185:245] = logfont(-16, 700, 1, "Liberation Serif")
    o[245] = 2
    o[246:306] = logfont(-12, 400, 0, "Noto Music")
    o[306] = 3
    o[307:367] = logfont(-20, 400, 0, "Liberation Sans")
    struct.pack_into("<4i", o, 371, 110, 120, 130, 140)
    o[389], o[390] = 1, 0
    o[398] = 2                                 # hints: comprehensive
    o[400] = 1
    struct.pack_into("<i", o, 401, 37)         # last song (unaligned)
    o[405:661] = page_name("CHAPTERS.HTM")
    o[661:917] = page_name("Contents2.htm")
    o[917] = 0
    o[921], o[922], o[923], o[924] = 36, 24, 5, 8
    struct.pack_into("<i", o, 925, 180)        # keyboard height
    struct.pack_into("<i", o, 930, -5)         # keyboard left
    struct.pack_into("<i", o, 934, 700)        # keyboard top
    o[941] = 1
    o[943], o[944] = 0, 1
    return o


def main(path):
    levels = bytes([100, 90, 80, 70, 0, 63, 64, 127])
    data = MAGIC + bytes([1]) + track_settings() + dma_table() + levels + options()
    assert len(data) == 1224, len(data)
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
