#!/usr/bin/env bash
# The real program on an X server with OpenGL plays the demo's video song
# as soon as it has started, and the picture shows: the video's window,
# grabbed from the screen while it plays, is not black. (When the picture
# window set up its GPU drawing only at its first showing, after the play had
# begun, about half of such starts stayed black.) Several starts, as the
# fault came and went with the timing.
#   video_picture_e2e.sh KEYFOLIO_EXE DEMO_FOLDER [STARTS]
# Exit status 77 (skipped) without Xvfb and the X tools, or where the system
# plays no video.
set -u
exe=$1 demo=$2 starts=${3:-4}
for tool in xvfb-run xwininfo import convert; do
  command -v $tool >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin"
cp "$exe" "$tmp/bin/keyfolio"
cp -r "$demo" "$tmp/demo"
printf '[Input Ports]\r\n[Output Ports]\r\nBuilt-in Synthesizer\r\n' >"$tmp/bin/KD_ZBP.INI"
strings=$(dirname "$0")/../../resources/strings
export NO_VIDEO_TEXT=$(grep -hP '^9883\t' "$strings"/*.txt | head -1 | cut -f2-)
export TMPDIR=$tmp XDG_CONFIG_HOME=$tmp/config XDG_CACHE_HOME=$tmp/cache KEYFOLIO_AUDIO_DEVICE=null

# One start on the X server: prints the picture's mean brightness (0 black,
# about 0.5 the demo's test picture), "skip" or what went wrong.
cat >"$tmp/start.sh" <<'EOS'
export QT_QPA_PLATFORM=xcb KEYFOLIO_MESSAGE_LOG=$1/log
rm -f "$1/log"
"$1/bin/keyfolio" "$1/demo" --view 0 --play-song 6 2>"$1/stderr" & pid=$!
for _ in $(seq 200); do
  grep -qx $'event\tplay 6' "$1/log" 2>/dev/null && break
  grep -qF "$NO_VIDEO_TEXT" "$1/log" 2>/dev/null && { echo skip; kill $pid; wait; exit; }
  sleep 0.1
done
grep -qx $'event\tplay 6' "$1/log" || { echo "the video song did not play"; kill $pid; wait; exit; }
sleep 2.5
id=$(xwininfo -root -tree | grep ' 320x240+' | awk '{print $1}' | head -1)
if [ -z "$id" ]; then echo "no 320x240 video window"
elif import -window "$id" "$1/shot.png" 2>/dev/null; then convert "$1/shot.png" -format '%[fx:mean]' info:; echo
else echo "the video window could not be grabbed"; fi
kill $pid; wait
EOS

for start in $(seq "$starts"); do
  out=$(xvfb-run -a -s "-screen 0 1280x1024x24" bash "$tmp/start.sh" "$tmp" 2>&1 | tail -1)
  case $out in
  skip) echo "SKIP: no video playback here"; exit 77 ;;
  0.[1-9]* | 0.0[5-9]*) echo "start $start: picture, mean $out" ;;
  *)
    echo "FAIL: start $start: the video showed no picture ($out)"
    grep -v '^ALSA lib' "$tmp/stderr" | tail -20
    exit 1
    ;;
  esac
done
