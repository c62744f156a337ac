#!/usr/bin/env bash
# Makes the ZIP fixtures with Debian's zip (and Python's zipfile for what zip
# refuses to write): make_zips.sh OUT_DIR
set -euo pipefail
out=$1
mkdir -p "$out/src/Pages"
cd "$out/src"
# Page-like members: a compressible header and pseudo-random bytes.
python3 - <<'PY'
import random
rnd = random.Random(12)
for i in range(1, 13):
    body = b'BM' + bytes(52) + bytes(rnd.randrange(256) for _ in range(3000 + 97 * i)) + b'\0' * 4000
    name = 'Pages/Song001%03d.bmp' % i if i % 2 else 'Pages/SONG001%03d.BMP' % i
    open(name, 'wb').write(body)
open('ReadMe.TXT', 'w').write('page archive\n' * 50)
PY
zip -q -X -r ../deflated.zip Pages ReadMe.TXT
zip -q -X -0 -r ../stored.zip Pages ReadMe.TXT
zip -q -X -j ../twelve.zip Pages/*
cd "$out"
python3 - <<'PY'
import struct, zipfile
with zipfile.ZipFile('slip.zip', 'w') as z:
    z.writestr('../x', b'outside?\n')
    z.writestr('sub/../../y', b'outside too\n')
# One byte flipped inside the data of one stored member.
data = bytearray(open('stored.zip', 'rb').read())
at = zipfile.ZipFile('stored.zip').getinfo('Pages/Song001001.bmp').header_offset
n, e = struct.unpack_from('<HH', data, at + 26)
data[at + 30 + n + e + 100] ^= 0x40
open('flipped.zip', 'wb').write(data)
whole = open('deflated.zip', 'rb').read()
open('truncated.zip', 'wb').write(whole[: len(whole) // 2])
open('text.ZIP', 'w').write('This is not an archive.\n' * 20)
open('empty.zip', 'wb').close()
PY
rm -rf "$out/src"
