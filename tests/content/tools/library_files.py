#!/usr/bin/env python3
"""Reads the song library's binary files with struct alone, as a check on the
program's own reader and writer.

  library_files.py types FILE   -> "version V count N", then one line per song:
                                   "S f0 f1 ... f15 reserved-sum"
  library_files.py fav FILE     -> "size N", then "favourites s1 s2 ..."
"""
import struct
import sys

FIELDS = 16
RECORD = 61


def types(path):
    data = open(path, "rb").read()
    version, count = struct.unpack_from("<ii", data, 0)
    print(f"version {version} count {count}")
    for s in range(count):
        off = 8 + s * RECORD
        if off + RECORD > len(data):
            break
        rec = struct.unpack_from(f"<{RECORD}B", data, off)
        print(s + 1, " ".join(str(b) for b in rec[:FIELDS]), sum(rec[FIELDS:]))


def fav(path):
    data = open(path, "rb").read()
    print(f"size {len(data)}")
    flags = struct.unpack(f"<{len(data)}B", data)
    print("favourites", " ".join(str(i) for i, b in enumerate(flags) if b and i > 0))


if __name__ == "__main__":
    {"types": types, "fav": fav}[sys.argv[1]](sys.argv[2])
