#!/usr/bin/env bash
# instrument_shots.sh BUILD_DIR OUT_DIR: the program playing the demo's guitar
# song (3) at three screen sizes, so that each keyboard is chosen once: the
# resizable keyboard at 1280x1024, the bitmap keyboard at 1024x768 and the
# strip at 800x600; the fretboard shows above the pages in every run. A copy of
# the demo set offers the big keyboards (USINGBIGPIANO=) and makes the guitar
# part the current track, so keyboard and fretboard light the same notes.
# Needs Xvfb and ImageMagick's import (see the README).
set -eu
build=$(cd "${1:?usage: instrument_shots.sh BUILD_DIR OUT_DIR}" && pwd)
out=${2:?usage: instrument_shots.sh BUILD_DIR OUT_DIR}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$build/demo" "$work/demo"
sed -i 's/^CURRENTTRACK=.*/CURRENTTRACK=3/' "$work/demo/DEFINE.TXT"
echo "USINGBIGPIANO=TRUE" >> "$work/demo/DEFINE.TXT"
for size in 1280x1024 1024x768 800x600; do
  n=$(( 500 + RANDOM % 400 ))
  Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
  mkdir -p "$work/home-$size"
  DISPLAY=":$n" HOME="$work/home-$size" QT_QPA_PLATFORM=xcb KEYFOLIO_MESSAGE_LOG="$work/messages-$size.log" \
    "$build/app/keyfolio" "$work/demo" --play-song 3 --view 0 --quit-after 25000 >/dev/null 2>&1 &
  app=$!
  # Chords change every bar: several pictures, some while a chord sounds.
  sleep 10
  for i in 1 2 3 4 5 6; do
    DISPLAY=":$n" import -window root "$out/instruments-$size-$i.png"
    sleep 0.7
  done
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  echo "wrote $out/instruments-$size-[1-6].png"
done
