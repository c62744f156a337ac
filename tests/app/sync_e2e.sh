#!/usr/bin/env bash
# The real program plays the demo's sync song (MIDI melody hard left, the
# wave's clicks in the right channel at the melody's note times) under a
# private X server, its sound captured by an ALSA "file" PCM in front of a
# real-time paced PulseAudio null sink. Every MIDI onset of the left channel
# must lie within 5 ms of a click of the right channel, over the whole song.
#   sync_e2e.sh KEYFOLIO_EXE DEMO_FOLDER
set -u
exe=$1 demo=$2
tmp=$(mktemp -d)
session=$tmp/session
cleanup() { /work/shared/tools/stop-session "$session" >/dev/null 2>&1; rm -rf "$tmp"; }
trap cleanup EXIT
[ -n "${KEEP:-}" ] && trap - EXIT
fail() { echo "FAIL: $*"; cat "$tmp/log" 2>/dev/null; exit 1; }
command -v aubioonset >/dev/null && command -v sox >/dev/null || fail "sox and aubio-tools are needed"
/work/shared/tools/desktop-session "$session" >/dev/null || fail "no desktop session"
. "$session/env"
# The test's own ALSA configuration: the default device records into a file
# and plays on into the session's paced null sink.
# (The session's HOME holds it, so ALSA's own configuration stays in force.)
cat >"$HOME/.asoundrc" <<CONF
pcm.paced { type pulse }
pcm.!default { type file slave { pcm paced } file "$tmp/out.raw" format raw }
ctl.!default { type pulse }
CONF
mkdir -p "$tmp/bin"
cp "$exe" "$tmp/bin/keyfolio"
printf '[Input Ports]\r\n[Output Ports]\r\nBuilt-in Synthesizer\r\n' >"$tmp/bin/KD_ZBP.INI"
export TMPDIR=$tmp XDG_CONFIG_HOME=$tmp/config XDG_CACHE_HOME=$tmp/cache KEYFOLIO_MESSAGE_LOG=$tmp/log
parecord -d cap.monitor --file-format=wav "$tmp/heard.wav" & rec=$!
timeout 120 "$tmp/bin/keyfolio" --play-song 5 --quit-at-song-end "$demo" 2>"$tmp/stderr"
rc=$?
sleep 0.3; kill -INT $rec; wait $rec
[ $rc -eq 0 ] || fail "exit status $rc"
grep -q "^event	end 5$" "$tmp/log" || fail "the sync song did not play to its end"
if [ -s "$tmp/out.raw" ]; then
  sox -t raw -r 44100 -e signed -b 16 -c 2 "$tmp/out.raw" "$tmp/left.wav" remix 1
  sox -t raw -r 44100 -e signed -b 16 -c 2 "$tmp/out.raw" "$tmp/right.wav" remix 2
else
  # The file PCM wrote nothing in front of the pulse device: what the null sink heard.
  [ -s "$tmp/heard.wav" ] || fail "nothing was captured"
  sox "$tmp/heard.wav" "$tmp/left.wav" remix 1
  sox "$tmp/heard.wav" "$tmp/right.wav" remix 2
fi
aubioonset -i "$tmp/left.wav" -O energy -t 0.1 -M 0.2 >"$tmp/midi.txt"
aubioonset -i "$tmp/right.wav" -O energy -t 0.1 -M 0.2 >"$tmp/clicks.txt"
python3 - "$tmp/midi.txt" "$tmp/clicks.txt" <<'PY'
import sys
midi = [float(x) for x in open(sys.argv[1]).read().split()]
clicks = [float(x) for x in open(sys.argv[2]).read().split()]
if len(clicks) < 10 or len(midi) < 10:
    sys.exit("too few onsets: %d MIDI, %d clicks" % (len(midi), len(clicks)))
worst = max(min(abs(m - c) for c in clicks) for m in midi)
print("%d MIDI onsets, %d clicks, worst distance %.1f ms" % (len(midi), len(clicks), worst * 1000))
sys.exit(0 if worst <= 0.005 else 1)
PY
[ $? -eq 0 ] || fail "a MIDI onset is more than 5 ms from its click"
echo ok
