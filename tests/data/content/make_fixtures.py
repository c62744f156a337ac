#!/usr/bin/env python3
"""Writes .BRY and .ZBC fixtures with struct, independently of the program's
writer: make_fixtures.py OUT_DIR."""
import os
import struct
import sys

HEADER_HEAD = bytes([0xDE, 0xAD, 0xBE, 0xEF])
HEADER_MID = bytes([1, 2, 3, 4, 5, 6])


def bry(count, records, page_count=0):
    out = HEADER_HEAD + struct.pack('<i', count) + HEADER_MID + struct.pack('<h', page_count)
    for r in records:
        sample, second, page, left, top, right, bottom, text, length = r
        raw = text.encode('latin-1')
        length = len(raw) if length is None else length
        body = raw[:31].ljust(31, b'\xAA')
        out += struct.pack('<iihhhhhB31s', sample, second, page, left, top, right, bottom, length, body)
    return out


def bar(i, sample, page=0, text='', length=None):
    return (sample, 7000 + i, page, 10 + i, 20 + i, 110 + i, 60 + i, text, length)


def zbc(count, records):
    out = struct.pack('<h', count)
    for page, top, left, kind, data, text, length in records:
        raw = text.encode('latin-1')
        length = len(raw) if length is None else length
        out += struct.pack('<hhhh12hB150s', page, top, left, kind, *data, length, raw[:150].ljust(150, b'\x55'))
    return out


def button(page, kind=0, text='', length=None):
    return (page, 30 + page, 40 + page, kind, list(range(1, 13)), text, length)


def main(out):
    os.makedirs(out, exist_ok=True)
    files = {
        # Sections at bars 3 and 11; the fourth record goes backwards only in "backwards".
        'song.bry': bry(12, [bar(i, 44100 * i, page=i // 5, text={3: 'Verse*', 11: 'Chorus*'}.get(i + 1, 'b%d' % (i + 1)))
                             for i in range(12)], page_count=3),
        'backwards.bry': bry(4, [bar(0, 0), bar(1, 1000), bar(2, 900), bar(3, 2000)]),
        'zero-second.bry': bry(3, [bar(0, 0), bar(1, 0), bar(2, 500)]),
        'big.bry': bry(1500, [bar(i, 100 * i) for i in range(1500)]),
        'negative.bry': bry(-1, [bar(0, 0)]),
        'zero.bry': bry(0, [bar(0, 0)]),
        'short.bry': bry(5, [bar(0, 0), bar(1, 10)]),
        'longtext.bry': bry(1, [bar(0, 0, text='x' * 31, length=255)]),
        'buttons.zbc': zbc(4, [button(0, 0, 'readme.txt'), button(0, 4, 'page.htm;Caption'), button(2, 5), button(3, 8, 'https://example.org/')]),
        'big.zbc': zbc(320, [button(i // 10, i % 9, 'b%d' % i) for i in range(320)]),
        'negative.zbc': zbc(-1, [button(0)]),
        'zero.zbc': zbc(0, [button(0)]),
        'short.zbc': zbc(3, [button(0, 0, 'one')]),
        'longtext.zbc': zbc(1, [button(1, 0, 'y' * 150, length=255)]),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main(sys.argv[1])
