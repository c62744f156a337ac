#!/usr/bin/env bash
# The print-cancel box of a long notation print under a window manager
# (Xvfb and openbox): it is mapped and drawn while the job runs, and a click
# on its Cancel ends the job with the old file byte-identical and no
# temporary file left.
#   print_cancel_wm.sh KEYFOLIO_EXE DEMO_FOLDER
set -u
exe=$1 demo=$2
for tool in Xvfb openbox xdotool xwininfo xprop import convert pdfinfo; do
  command -v $tool >/dev/null || { echo "skip: $tool is not installed (scripts/setup --test)"; exit 77; }
done
tmp=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill $p 2>/dev/null; done; wait 2>/dev/null; rm -rf "$tmp"' EXIT
. "$(dirname "$0")/print_common.sh"
printf '[Input Ports]\r\n[Output Ports]\r\nBuilt-in Synthesizer\r\n' >"$tmp/bin/KD_ZBP.INI"

# The old file: song 2's notation as the demo has it.
run --play-song 2 --print-pdf "$tmp/out.pdf" || fail "the old file's print: status $?"
[ -n "$(pages "$tmp/out.pdf")" ] || fail "the old file is not a whole PDF"
cp "$tmp/out.pdf" "$tmp/old.pdf"

# Song 2 made 6,000 bars long: a job of many pages, still running when Cancel is clicked.
long_song "$tmp/demo/KD002.MID" 6000

# A display of our own with a window manager on it.
exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 200); do [ -s "$tmp/display" ] && break; sleep 0.05; done
[ -s "$tmp/display" ] || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
export DISPLAY=":$(head -1 "$tmp/display")" QT_QPA_PLATFORM=xcb
HOME=$tmp openbox >"$tmp/wm.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "openbox did not start: $(cat "$tmp/wm.log")"

# Not under timeout: the program is the one to end.
"$tmp/bin/keyfolio" "$tmp/demo" --play-song 2 --print-pdf "$tmp/out.pdf" 2>>"$tmp/stderr" &
pid=$!
pids+=($pid)
# The box: the program's visible window titled "Notation" of the box's size.
box=
for _ in $(seq 600); do
  kill -0 $pid 2>/dev/null || break
  for w in $(xdotool search --onlyvisible --pid $pid --name '^Notation$' 2>/dev/null); do
    size=$(xwininfo -id "$w" 2>/dev/null | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
    read -r width height <<<"$size"
    [ "${width:-0}" -ge 200 ] && [ "${width:-0}" -le 600 ] && [ "${height:-0}" -le 200 ] && box=$w
  done
  [ -n "$box" ] && break
  sleep 0.05
done
[ -n "$box" ] || fail "no cancel box was shown (the job $(kill -0 $pid 2>/dev/null && echo ran || echo ended))"
compgen -G "$tmp/.out-*" >/dev/null || fail "the box is up but the job wrote no temporary file"
xwininfo -id "$box" | grep -q 'Map State: IsViewable' || fail "the box is not viewable"
# Drawn: its text and button give it more than a colour or two (an undrawn box is one).
colours=0 until=$((SECONDS + 5))
while [ $SECONDS -lt $until ]; do
  import -window "$box" "$tmp/box.png" 2>/dev/null &&
    colours=$(convert "$tmp/box.png" -format '%k' info: 2>/dev/null)
  [ "${colours:-0}" -ge 8 ] && break
  sleep 0.1
done
[ "${colours:-0}" -ge 8 ] || fail "the cancel box is not drawn ($colours colours)"
# The window manager framed it: its title bar is drawn around the box.
frame=$(xwininfo -id "$box" -tree | awk '/Parent window id:/{print $4}')
frameheight=$(xwininfo -id "$frame" 2>/dev/null | awk '/Height:/{print $2}')
[ "${frameheight:-0}" -gt "$height" ] || fail "the box has no frame of the window manager"
kill -0 $pid 2>/dev/null || fail "the job ended before Cancel could be clicked"

# Cancel: the one button, in the middle of the box's foot.
xdotool mousemove --window "$box" $((width / 2)) $((height - 20)) click 1
for _ in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
kill -0 $pid 2>/dev/null && fail "the job went on after Cancel was clicked"
wait $pid
rc=$?
[ $rc -ne 0 ] || fail "a cancelled print ended with status 0"
cmp -s "$tmp/old.pdf" "$tmp/out.pdf" || fail "the old file changed"
[ -z "$(find "$tmp" -maxdepth 1 -name '.out-*')" ] || fail "a temporary file was left beside the file"
echo "the cancel box of a 6,000-bar print: ${width}x${height}, drawn ($colours colours), framed; Cancel clicked: status $rc, the old file byte-identical"
