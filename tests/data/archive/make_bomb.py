#!/usr/bin/env python3
"""Writes OUT: an archive of about 200 KB whose second page member unpacks to
200 MB of zeros, beside one real page. Usage: make_bomb.py OUT"""
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    z.writestr('Pages/Song001001.bmp', b'BM' + bytes(2000))
    with z.open('Pages/Song001002.bmp', 'w') as member:
        chunk = bytes(1 << 20)
        for _ in range(200):
            member.write(chunk)
