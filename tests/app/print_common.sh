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
