#!/usr/bin/env bash
# songsoak.sh KEYFOLIO DEMO_DIR [LOADS]: the program's own road for memory
# across song loads, on a desktop session (. DIR/env first): starts the
# program on a copy of the demo with its own program folder, steps the song
# queue to the video song, then goes next and back (Shift+F8,
# Shift+Ctrl+F8) LOADS times (default 100), printing the resident memory
# (VmRSS, kB) after every load of the video song. Flat after the first loads
# means each load gives back what it took.
set -eu
exe=${1:?usage: songsoak.sh KEYFOLIO DEMO_DIR [LOADS]}; demo=${2:?}; loads=${3:-100}
work=$(mktemp -d); trap 'kill $pid 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/bin"; cp "$exe" "$work/bin/"; cp -r "$demo" "$work/demo"
printf '[Input Ports]\r\n[Output Ports]\r\nBuilt-in Synthesizer\r\n' > "$work/bin/KD_ZBP.INI"
KEYFOLIO_MESSAGE_LOG="$work/log" "$work/bin/keyfolio" "$work/demo" >/dev/null 2>&1 & pid=$!
sleep 5
# The song box is sorted by title: the video song is the sixth.
for _ in 1 2 3 4 5; do xdotool key shift+F8; sleep 1.5; done
rss() { awk '/VmRSS/ {print $2}' "/proc/$pid/status"; }
echo "load 1 $(rss)"
for i in $(seq 2 "$loads"); do
  xdotool key shift+F8; sleep 1.0
  xdotool key shift+ctrl+F8; sleep 1.2
  echo "load $i $(rss)"
done
