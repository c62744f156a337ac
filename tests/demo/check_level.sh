#!/usr/bin/env bash
# The real program plays one demo song as MIDI only and as audio only (a copy
# of the set without the song's wave, and one without its MIDI file) and
# writes its mixed output (KEYFOLIO_CAPTURE_WAV). The two must be about
# equally loud: switching the play type must not make the song faint.
#   check_level.sh KEYFOLIO_EXE DEMO_FOLDER SONG
set -u
exe=$1 demo=$2 song=$3
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
base=$(printf 'KD%03d' "$song")
play() {  # play KIND FILE-TO-DROP
  local d=$tmp/$1
  mkdir -p "$d/bin"
  cp "$exe" "$d/bin/keyfolio"
  cp -r "$demo" "$d/demo"
  rm "$d/demo/$2"
  printf '[Input Ports]\r\n[Output Ports]\r\nBuilt-in Synthesizer\r\n' >"$d/bin/KD_ZBP.INI"
  TMPDIR=$d QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$d/config XDG_CACHE_HOME=$d/cache \
    KEYFOLIO_MESSAGE_LOG=$d/log KEYFOLIO_AUDIO_DEVICE=null KEYFOLIO_CAPTURE_WAV=$d/heard.wav \
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0 \
    timeout 120 "$d/bin/keyfolio" --play-song "$song" --quit-at-song-end "$d/demo" 2>"$d/stderr"
  echo $? >"$d/rc"
}
play midi "$base.WAV" &
play audio "$base.MID" &
wait
for k in midi audio; do
  d=$tmp/$k
  if [ "$(cat "$d/rc")" != 0 ] || ! grep -q "^event	end $song$" "$d/log"; then
    echo "FAIL: $k: exit $(cat "$d/rc"), the song did not play to its end"; cat "$d/log" "$d/stderr"; exit 1
  fi
done
python3 "$here/compare_level.py" "$tmp/midi/heard.wav" "$tmp/audio/heard.wav"
