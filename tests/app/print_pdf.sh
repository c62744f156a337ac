#!/usr/bin/env bash
# --print-pdf as the automation uses it, from an empty program folder (no
# settings file: a first start, whose questions it must not wait for): the
# demo's "Ode to Joy" gives its page, a song without pages its notation, and
# a file that cannot be written, or a song that cannot load, a message and
# exit status 1 within seconds.
#   print_pdf.sh KEYFOLIO_EXE DEMO_FOLDER
set -u
exe=$1 demo=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/print_common.sh"

# The first start, with no message log: every question (the MIDI output's,
# the full page's) takes its first answer on stderr, nothing waits; song 1's
# one full page.
[ -z "$(ls "$tmp/bin" | grep -v '^keyfolio$')" ] || fail "the program folder is not empty"
KEYFOLIO_MESSAGE_LOG= timeout 60 "$tmp/bin/keyfolio" "$tmp/demo" --print-pdf "$tmp/first.pdf" 2>"$tmp/first.err"
rc=$?
[ $rc -eq 0 ] || fail "the first start: exit status $rc: $(tail -3 "$tmp/first.err")"
grep -qF "$(text 798)" "$tmp/first.err" || fail "the first start did not meet the MIDI output question"
grep -qF "$(text 824)" "$tmp/first.err" || fail "the first start did not meet the full-page question"
[ "$(pages "$tmp/first.pdf")" = 1 ] || fail "the first start: $(pages "$tmp/first.pdf") pages, not 1"
# Song 1 again, with the log: the full-page question answered Yes, its one full page.
run --play-song 1 --print-pdf "$tmp/ode.pdf" || fail "song 1: exit status $?"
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
# Songs that cannot load: the song asked for, and every song of the set.
cp -r "$tmp/demo" "$tmp/broken"
rm "$tmp/broken/KD002.MID"
for what in one all; do
  [ $what = all ] && find "$tmp/broken" -maxdepth 1 \( -iname '*.mid' -o -iname '*.wav' -o -iname '*.avi' \) -delete
  : >"$tmp/log"
  start=$(date +%s)
  timeout 60 "$tmp/bin/keyfolio" "$tmp/broken" --play-song 2 --print-pdf "$tmp/nothing.pdf" 2>>"$tmp/stderr"
  rc=$? took=$(( $(date +%s) - start ))
  [ $rc -eq 1 ] || fail "a song that cannot load ($what): exit status $rc"
  [ $took -le 20 ] || fail "a song that cannot load ($what): ${took}s"
  grep -qF "$(text 9642)" "$tmp/log" || fail "a song that cannot load ($what): string 9642 not shown"
  [ ! -e "$tmp/nothing.pdf" ] || fail "a song that cannot load ($what): a file was made"
done
echo "first start: 1 page, no question waited for; song 1: 1 page; song 2: $n pages of notation;" \
  "a missing folder and songs that cannot load: status 1 and the message"
