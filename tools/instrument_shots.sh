#!/usr/bin/env bash
# instrument_shots.sh BUILD_DIR OUT_DIR: the program playing in the page view
# at three screen sizes, so that each keyboard is chosen once: the resizable
# keyboard at 1280x1024, the bitmap keyboard at 1024x768 and the strip at
# 800x600, with the fretboard above the pages. Two runs per size:
#   midi-N:   the guitar song (3, MIDI only): the strip stands in the tool bar
#             in the timeline's place (or a big keyboard at its bottom);
#   aumidi-N: Ode to Joy (1) in Au/MIDI, where the timeline shows (and the
#             strip hides); aumidi-resized: the same after the window was
#             made smaller.
# A copy of the demo set offers the big keyboards (USINGBIGPIANO=), splits
# the bass part into the hands (PIANOTRACK=2: the left hand lights red), makes
# the guitar part the current track and gives Ode to Joy a fretboard for its
# melody. Needs Xvfb, xdotool and ImageMagick's import (see the README).
set -eu
build=$(cd "${1:?usage: instrument_shots.sh BUILD_DIR OUT_DIR}" && pwd)
out=${2:?usage: instrument_shots.sh BUILD_DIR OUT_DIR}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$build/demo" "$work/demo"
sed -i -e 's/^CURRENTTRACK=.*/CURRENTTRACK=3/' -e 's/^PIANOTRACK=.*/PIANOTRACK=2/' "$work/demo/DEFINE.TXT"
printf 'USINGBIGPIANO=TRUE\nGUITARWINDOW=1=TRUE\nTRACKISGUITAR=1=1\n' >> "$work/demo/DEFINE.TXT"

# shoot DISPLAY NAME SONG SIZE: one run of the program, six pictures while it
# plays (chords change every bar), then one after a resize.
shoot() {
  local display=$1 name=$2 song=$3 size=$4
  local home="$work/home-$size-$name"
  mkdir -p "$home"
  DISPLAY="$display" HOME="$home" QT_QPA_PLATFORM=xcb KEYFOLIO_MESSAGE_LOG="$work/messages-$size-$name.log" \
    "$build/app/keyfolio" "$work/demo" --play-song "$song" --view 0 --quit-after 30000 >/dev/null 2>&1 &
  local app=$!
  sleep 10
  for i in 1 2 3 4 5 6; do
    DISPLAY="$display" import -window root "$out/instruments-$size-$name-$i.png"
    sleep 0.7
  done
  # Smaller by a tenth each way: the layout follows the window.
  local w=${size%x*} h=${size#*x}
  local win
  win=$(DISPLAY="$display" xdotool search --onlyvisible --pid "$app" 2>/dev/null | tail -1 || true)
  if [ -n "$win" ]; then
    DISPLAY="$display" xdotool windowsize "$win" $(( w * 9 / 10 )) $(( h * 9 / 10 ))
    sleep 2
    DISPLAY="$display" import -window root "$out/instruments-$size-$name-resized.png"
  fi
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
}

for size in 1280x1024 1024x768 800x600; do
  n=$(( 500 + RANDOM % 400 ))
  Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
  shoot ":$n" midi 3 "$size"
  shoot ":$n" aumidi 1 "$size"
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  echo "wrote $out/instruments-$size-{midi,aumidi}-{1..6,resized}.png"
done
