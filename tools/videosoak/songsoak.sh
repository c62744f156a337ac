#!/usr/bin/env bash
# songsoak.sh KEYFOLIO DEMO_DIR [LOADS [ARGS...]]: the program's own road for memory
# across song loads, on a desktop session (. DIR/env first): starts the
# program on a copy of the demo with its own program folder, steps the song
# queue (Shift+F8) until the video song plays, then goes next and back
# (Shift+F8, Shift+Ctrl+F8) LOADS times (default 100), printing the resident
# memory (VmRSS, kB) after every load of the video song has played a second.
# Each step waits for the program's event log to say the song loaded and
# played, so a key that went nowhere stops the run instead of measuring an
# idle program. Flat after the first loads means each load gives back what
# it took. ARGS go to the program (`--view 0`: the page view, where the
# video is drawn; the text view, the first start's, plays it unseen).
set -eu
exe=${1:?usage: songsoak.sh KEYFOLIO DEMO_DIR [LOADS [ARGS...]]}; demo=${2:?}; loads=${3:-100}
shift 3 2>/dev/null || shift $#
work=$(mktemp -d); pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/bin"; cp "$exe" "$work/bin/keyfolio"; cp -r "$demo" "$work/demo"
printf '[Input Ports]\r\n[Output Ports]\r\nBuilt-in Synthesizer\r\n' > "$work/bin/KD_ZBP.INI"
# The video song: the number in its video file's name (KD006.AVI is song 6).
video=$(cd "$work/demo" && ls | grep -iE '^[a-z]+[0-9]+\.(avi|wmv)$' | head -1)
[ -n "$video" ] || { echo "no video song in $demo" >&2; exit 1; }
song=$(echo "$video" | tr -dc 0-9); song=$((10#$song))
log="$work/log"; : > "$log"
KEYFOLIO_MESSAGE_LOG="$log" "$work/bin/keyfolio" "$work/demo" "$@" >/dev/null 2>&1 & pid=$!

count() { grep -c -x "event	$1" "$log" || true; }
# Waits (at most 15 s) until the log holds more than $2 lines "event	$1".
await() {
  for _ in $(seq 150); do
    [ "$(count "$1")" -gt "$2" ] && return 0
    kill -0 "$pid" 2>/dev/null || { echo "the program ended" >&2; exit 1; }
    sleep 0.1
  done
  echo "no \"$1\" in the program's log" >&2; exit 1
}
# Loads of songs other than the video song.
otherLoads() { grep -E '^event	loaded ' "$log" | grep -vc -x "event	loaded $song" || true; }
lastLoaded() { grep -E '^event	loaded ' "$log" | tail -1 | cut -f2; }
rss() { awk '/VmRSS/ {print $2}' "/proc/$pid/status"; }

await started 0
sleep 1
for _ in $(seq 12); do
  [ "$(lastLoaded)" = "loaded $song" ] && break
  n=$(grep -c '^event	loaded ' "$log" || true)
  xdotool key shift+F8
  for _ in $(seq 150); do [ "$(grep -c '^event	loaded ' "$log" || true)" -gt "$n" ] && break; sleep 0.1; done
done
[ "$(lastLoaded)" = "loaded $song" ] || { echo "the song steps never reached song $song" >&2; exit 1; }
await "play $song" 0
sleep 1
echo "load 1 $(rss)"
for i in $(seq 2 "$loads"); do
  plays=$(count "play $song")
  others=$(otherLoads)
  xdotool key shift+F8
  for _ in $(seq 150); do [ "$(otherLoads)" -gt "$others" ] && break; sleep 0.1; done
  sleep 0.5
  xdotool key shift+ctrl+F8
  await "play $song" "$plays"
  sleep 1
  echo "load $i $(rss)"
done
