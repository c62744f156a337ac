#!/usr/bin/env bash
# Pictures of the options dialog's pages, the mixer and a media clip, each
# opened from the running main window the way a user opens it (the File
# menu, the dialog's buttons, a chapter link), on a private X server.
#   tools/optionsshots/shoot.sh KEYFOLIO_EXE DEMO_FOLDER OUT_DIR [WIDTHxHEIGHT]
# Needs Xvfb, xdotool and ImageMagick's import. Works on copies of the
# program and the demo, so the settings it writes stay out of the build.
set -u
exe=$1 demo=$2 out=$3 size=${4:-1280x1024}
mkdir -p "$out"
tmp=$(mktemp -d)
n=$(( 500 + RANDOM % 400 ))
Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xpid=$!
cleanup() { [ -n "${apid:-}" ] && kill "$apid" 2>/dev/null && wait "$apid"; kill "$xpid" 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
export DISPLAY=:$n QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME=$tmp/config XDG_CACHE_HOME=$tmp/cache
export KEYFOLIO_MESSAGE_LOG=$tmp/log
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
mkdir -p "$tmp/bin"; cp "$exe" "$tmp/bin/keyfolio"; cp -r "$demo" "$tmp/demo"
"$tmp/bin/keyfolio" "$tmp/demo" >"$tmp/stderr" 2>&1 &
apid=$!
for _ in $(seq 100); do grep -q "^event	started" "$tmp/log" 2>/dev/null && break; sleep 0.1; done
sleep 1
shot() { import -window root "$out/$size-$1.png"; echo "$out/$size-$1.png"; }
# A window's top left corner by its title.
corner() { xdotool search --name "$1" getwindowgeometry 2>/dev/null | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p' | head -1; }

xdotool mousemove 19 10 click 1; sleep 0.7; xdotool key o; sleep 1.5
shot options-midi
for page in audio general video; do xdotool key ctrl+Tab; sleep 0.7; shot "options-$page"; done
# Back to the Audio page, its "Audio Controls..." button, then Cancel.
xdotool key ctrl+shift+Tab ctrl+shift+Tab; sleep 0.7
read -r ox oy < <(corner "Program Options")
xdotool mousemove $((ox + 86)) $((oy + 389)) click 1; sleep 1
xdotool key Escape; sleep 1
shot mixer
# The mixer's Close, then a clip from the chapter "6. Commands in links" and
# its "Play a MIDI clip" link, where the demo's layout puts them at these two
# sizes (CHAPTER and LINK, "X Y", move them).
read -r mx my < <(corner "Audio Controls")
xdotool mousemove $((mx + 309)) $((my + 254)) click 1; sleep 0.7
case $size in
  800x600) chapter=${CHAPTER:-69 338} link=${LINK:-245 426} ;;
  *) chapter=${CHAPTER:-69 307} link=${LINK:-245 395} ;;
esac
xdotool mousemove $chapter click 1; sleep 1.5
shot commands-page
xdotool mousemove $link click 1; sleep 2.5
shot midi-clip
cp "$tmp/log" "$out/$size-messages.log"
