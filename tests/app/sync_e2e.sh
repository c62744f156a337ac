#!/usr/bin/env bash
# The real program plays the demo's sync song (its melody hard left, the
# wave's clicks right only, at the melody's note times) and writes a copy of
# its mixed sound output (KEYFOLIO_CAPTURE_WAV): exactly the stream the sound
# device is handed. sync_onsets.py then finds the onsets of both channels:
# every MIDI onset must lie within 5 ms of its click, from the first note on.
# The output is our own silent device paced in real time, as on a machine
# without sound hardware, so the run is the same everywhere.
#   sync_e2e.sh KEYFOLIO_EXE DEMO_FOLDER CASE
#   CASE: ratio1 | semitone (ratio 2^(1/12)) | loop | loop-semitone (bars 2-3 looped)
#         | delay (an audio output delay of 150 ms: each click that much after its note)
set -u
exe=$1 demo=$2 case=$3
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
[ -n "${KEEP:-}" ] && trap - EXIT && echo "keeping $tmp"
fail() { echo "FAIL: $*"; echo "--- log"; cat "$tmp/log" 2>/dev/null; echo "--- stderr"; cat "$tmp/stderr" 2>/dev/null; exit 1; }
mkdir -p "$tmp/bin"
cp "$exe" "$tmp/bin/keyfolio"
cp -r "$demo" "$tmp/demo"
printf '[Input Ports]\r\n[Output Ports]\r\nBuilt-in Synthesizer\r\n' >"$tmp/bin/KD_ZBP.INI"
# The wave waits the delay (for a synthesizer that sounds that much late):
# in the stream, every click comes the delay after its note.
if [ "$case" = delay ]; then
  printf '[Miscellaneous Settings]\r\nAudioOutputDelay=150\r\n' >>"$tmp/bin/KD_ZBP.INI"
  export SYNC_CLICKS_LATE_MS=150
fi
export TMPDIR=$tmp QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$tmp/config XDG_CACHE_HOME=$tmp/cache
export KEYFOLIO_MESSAGE_LOG=$tmp/log KEYFOLIO_AUDIO_DEVICE=null KEYFOLIO_CAPTURE_WAV=$tmp/heard.wav
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0

semitone=1.0594630943592953
# Onsets: the song has 14 notes; a loop of bars 2-3 (1.6 s to 4.8 s) has 7
# per pass, and the run lasts about three passes.
case $case in
  ratio1|delay) args=(--quit-at-song-end) need=14 ;;
  semitone) args=(--quit-at-song-end --playback-ratio $semitone) need=14 ;;
  loop) args=(--quit-after 11000 --loop-ms 1600,4800) need=17 pass=3200 ;;
  loop-semitone) args=(--quit-after 11000 --loop-ms 1600,4800 --playback-ratio $semitone) need=17 pass=3020.4 ;;
  *) fail "unknown case $case" ;;
esac
# The loop cases give the song its four bars (1.6 s each, from the wave's first
# frame): with a bar array the loop type box works out loop points of its own,
# which must not replace the loop given.
case $case in loop*)
  python3 -c 'import struct, sys
bars = [i * 70560 for i in range(4)]
out = struct.pack("<iI6xh", 0, len(bars), 1)
for i, s in enumerate(bars):
    out += struct.pack("<iihhhhhB31s", s, 0, 0, 158 * i, 0, 158 * (i + 1), 200, 0, b"")
open(sys.argv[1], "wb").write(out)' "$tmp/demo/KD005.BRY" || fail "could not write the bar array" ;;
esac
# One run of the program and its measurement; 0 when in sync.
attempt() {
  rm -f "$tmp/log" "$tmp/heard.wav"
  timeout 120 "$tmp/bin/keyfolio" --play-song 5 "${args[@]}" "$tmp/demo" 2>"$tmp/stderr"
  rc=$?
  [ $rc -eq 0 ] || fail "exit status $rc"
  grep -q "^event	play 5$" "$tmp/log" || fail "the sync song did not play"
  case $case in loop*) ;; *) grep -q "^event	end 5$" "$tmp/log" || fail "the sync song did not play to its end" ;; esac
  grep -q "capture lost" "$tmp/stderr" && fail "the capture lost frames"
  [ -s "$tmp/heard.wav" ] || fail "nothing was captured"
  python3 "$here/sync_onsets.py" "$tmp/heard.wav" $need 5 ${pass:-}
}
# A real-time run on a shared machine is measured twice at most: a second
# failure fails the test; a first one stays in the output above.
if ! attempt; then
  echo "--- first run out of sync (above); once more"
  attempt || fail "out of sync twice"
fi
echo ok
