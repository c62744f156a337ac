# Sourced by the --print-pdf scripts, with exe, demo and tmp set: a program
# folder of its own holding only the program, a copy of the demo set, the
# environment of a test run, and small helpers.
mkdir -p "$tmp/bin"
cp "$exe" "$tmp/bin/keyfolio"
cp -r "$demo" "$tmp/demo"
export TMPDIR=$tmp QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$tmp/config XDG_CACHE_HOME=$tmp/cache
export KEYFOLIO_AUDIO_DEVICE=null KEYFOLIO_MESSAGE_LOG=$tmp/log
strings=$(dirname "${BASH_SOURCE[0]}")/../../resources/strings
text() { grep -hP "^$1\t" "$strings"/*.txt | head -1 | cut -f2-; }
fail() { echo "FAIL: $*"; echo "--- log"; cat "$tmp/log" 2>/dev/null; exit 1; }
pages() { pdfinfo "$1" 2>/dev/null | awk '/^Pages:/{print $2}'; }
run() { timeout 120 "$tmp/bin/keyfolio" "$tmp/demo" "$@" 2>>"$tmp/stderr"; }
# long_song FILE BARS: a one-track song of BARS 4/4 bars of quarter notes.
long_song() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
ev = bytearray()
def vlq(n):
    b = [n & 0x7F]; n >>= 7
    while n: b.insert(0, 0x80 | (n & 0x7F)); n >>= 7
    return bytes(b)
ev += b'\x00\xff\x58\x04\x04\x02\x18\x08\x00\xff\x51\x03\x07\xa1\x20\x00\xc0\x00'
for i in range(int(sys.argv[2]) * 4):
    p = (60, 62, 64, 65, 67, 69, 71, 72)[i % 8]
    ev += vlq(0) + bytes([0x90, p, 90]) + vlq(480) + bytes([0x80, p, 0])
ev += b'\x00\xff\x2f\x00'
open(sys.argv[1], 'wb').write(b'MThd' + struct.pack('>IHHH', 6, 0, 1, 480) + b'MTrk' + struct.pack('>I', len(ev)) + ev)
PY
}
