#!/usr/bin/env bash
# --print-pdf as the automation uses it: the demo's "Ode to Joy" gives its
# page, a song without pages its notation, and a file that cannot be written
# a message and exit status 1.
#   print_pdf.sh KEYFOLIO_EXE DEMO_FOLDER
set -u
exe=$1 demo=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin"
cp "$exe" "$tmp/bin/keyfolio"
cp -r "$demo" "$tmp/demo"
export TMPDIR=$tmp QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$tmp/config XDG_CACHE_HOME=$tmp/cache
export KEYFOLIO_AUDIO_DEVICE=null KEYFOLIO_MESSAGE_LOG=$tmp/log
printf '[Input Ports]\r\n[Output Ports]\r\nBuilt-in Synthesizer\r\n' >"$tmp/bin/KD_ZBP.INI"
strings=$(dirname "$0")/../../resources/strings
text() { grep -hP "^$1\t" "$strings"/*.txt | head -1 | cut -f2-; }
fail() { echo "FAIL: $*"; echo "--- log"; cat "$tmp/log" 2>/dev/null; exit 1; }
pages() { pdfinfo "$1" 2>/dev/null | awk '/^Pages:/{print $2}'; }
run() { timeout 120 "$tmp/bin/keyfolio" "$tmp/demo" "$@" 2>>"$tmp/stderr"; }

# Song 1 (the first start loads it): the full-page question answered Yes, its one full page.
run --print-pdf "$tmp/ode.pdf" || fail "song 1: exit status $?"
grep -qF "$(text 824)" "$tmp/log" || fail "the full-page question was not asked"
[ "$(pages "$tmp/ode.pdf")" = 1 ] || fail "song 1: $(pages "$tmp/ode.pdf") pages, not 1"
# Song 2 has no pages: its notation.
run --play-song 2 --print-pdf "$tmp/notation.pdf" || fail "song 2: exit status $?"
n=$(pages "$tmp/notation.pdf")
[ -n "$n" ] && [ "$n" -ge 1 ] || fail "song 2: no notation printed"
pdftotext "$tmp/notation.pdf" - | grep -q '[0-9]' || fail "song 2: no bar numbers in the notation"
# A folder that does not exist: the job cannot start, and says so.
: >"$tmp/log"
run --print-pdf "$tmp/missing/out.pdf"
rc=$?
[ $rc -eq 1 ] || fail "exit status $rc for a file that cannot be written"
grep -qF "$(text 9640)" "$tmp/log" || fail "string 9640 not shown"
[ ! -e "$tmp/missing" ] || fail "a folder was made"
echo "song 1: 1 page; song 2: $n pages of notation; a missing folder: status 1 and the message"
