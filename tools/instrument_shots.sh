#!/usr/bin/env bash
# instrument_shots.sh BUILD_DIR OUT_DIR: the program playing in the page view
# at three screen sizes, so that each keyboard is chosen once: the resizable
# keyboard at 1280x1024, the bitmap keyboard at 1024x768 and the strip at
# 800x600, with the fretboard above the pages. Two runs per size, four
# pictures each while it plays and three after the window was made smaller:
#   midi-*:   the guitar song (3, MIDI only) with its guitar part current:
#             the strip stands in the tool bar in the timeline's place (a big
#             keyboard at the bottom of the tool bar, under the timeline);
#   aumidi-*: Ode to Joy (1) in Au/MIDI with its melody current: the
#             timeline shows (the strip hides; a big keyboard stays).
# A copy of the demo set offers the big keyboards (USINGBIGPIANO=), splits
# the bass part into the hands (PIANOTRACK=2: the left hand lights red) and
# marks Ode to Joy's melody as a guitar part with a fretboard; a copy of the
# program in a folder of its own keeps its settings there (the built-in
# synthesizer, every part lit on the keyboard), apart from the build's.
# Needs Xvfb, xdotool and ImageMagick's import (see the README).
set -eu
build=$(cd "${1:?usage: instrument_shots.sh BUILD_DIR OUT_DIR}" && pwd)
out=${2:?usage: instrument_shots.sh BUILD_DIR OUT_DIR}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$build/demo" "$work/demo"
sed -i -e 's/^PIANOTRACK=.*/PIANOTRACK=2/' "$work/demo/DEFINE.TXT"
printf 'USINGBIGPIANO=TRUE\nGUITARWINDOW=1=TRUE\nTRACKISGUITAR=1=1\n' >> "$work/demo/DEFINE.TXT"
mkdir -p "$work/bin"
cp "$build/app/keyfolio" "$work/bin/keyfolio"

# shoot DISPLAY NAME SONG TRACK SIZE: one run of the program with TRACK the
# current track, four pictures while it plays (chords change every bar),
# then three more after the window was made smaller by a tenth each way.
shoot() {
  local display=$1 name=$2 song=$3 track=$4 size=$5
  local home="$work/home-$size-$name"
  mkdir -p "$home"
  sed -i "s/^CURRENTTRACK=.*/CURRENTTRACK=$track/" "$work/demo/DEFINE.TXT"
  rm -f "$work/bin/"KD*
  printf '[Input Ports]\r\n[Output Ports]\r\nBuilt-in Synthesizer\r\n[Miscellaneous Settings]\r\nPianoMode=1\r\n' \
    > "$work/bin/KD_ZBP.INI"
  DISPLAY="$display" HOME="$home" QT_QPA_PLATFORM=xcb KEYFOLIO_MESSAGE_LOG="$work/messages-$size-$name.log" \
    "$work/bin/keyfolio" "$work/demo" --play-song "$song" --view 0 --quit-after 30000 >/dev/null 2>&1 &
  local app=$!
  sleep 7
  for i in 1 2 3 4; do
    DISPLAY="$display" import -window root "$out/instruments-$size-$name-$i.png"
    sleep 0.6
  done
  local w=${size%x*} h=${size#*x} win
  win=$(DISPLAY="$display" xdotool search --onlyvisible --pid "$app" 2>/dev/null | tail -1 || true)
  if [ -n "$win" ]; then
    # Not below the window's own minimum (the bitmap keyboard is 1024 wide):
    # a window manager would refuse that too.
    local min nw=$(( w * 9 / 10 )) nh=$(( h * 9 / 10 ))
    min=$(DISPLAY="$display" xprop -id "$win" WM_NORMAL_HINTS 2>/dev/null | sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1 \2/p')
    if [ -n "$min" ]; then
      set -- $min
      [ "$nw" -lt "$1" ] && nw=$1
      [ "$nh" -lt "$2" ] && nh=$2
    fi
    DISPLAY="$display" xdotool windowsize "$win" "$nw" "$nh"
    sleep 0.8
    for i in 1 2 3; do
      DISPLAY="$display" import -window root "$out/instruments-$size-$name-resized-$i.png"
      sleep 0.6
    done
  fi
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
}

for size in 1280x1024 1024x768 800x600; do
  n=$(( 500 + RANDOM % 400 ))
  Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
  shoot ":$n" midi 3 3 "$size"     # the guitar part current: the fretboard lights it
  shoot ":$n" aumidi 1 1 "$size"   # the melody, which the copy marks as a guitar part
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  echo "wrote $out/instruments-$size-{midi,aumidi}-{1..4,resized-1..3}.png"
done
