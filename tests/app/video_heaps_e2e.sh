#!/usr/bin/env bash
# The real program, offscreen, plays the demo's video song: while the
# video's pipeline runs, its many threads share the malloc heaps of the
# program's other threads instead of taking one each (a heap a thread takes
# keeps the frames it freed, which made every few video loads hold 10 MB
# more). Counts the threads' heaps in /proc/PID/maps: 64 MB reservations
# aligned on 64 MB, anonymous, read-write at their start.
#   video_heaps_e2e.sh KEYFOLIO_EXE DEMO_FOLDER
# Exit status 77 (skipped) where the allocator is a sanitizer's or the
# system plays no video.
set -u
exe=$1 demo=$2
if ldd "$exe" | grep -qE 'lib(a|t)san'; then echo "SKIP: a sanitizer's allocator"; exit 77; fi
tmp=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; wait 2>/dev/null; rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin"
cp "$exe" "$tmp/bin/keyfolio"
cp -r "$demo" "$tmp/demo"
printf '[Input Ports]\r\n[Output Ports]\r\nBuilt-in Synthesizer\r\n' >"$tmp/bin/KD_ZBP.INI"
export TMPDIR=$tmp QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$tmp/config XDG_CACHE_HOME=$tmp/cache
export KEYFOLIO_MESSAGE_LOG=$tmp/log KEYFOLIO_AUDIO_DEVICE=null
fail() { echo "FAIL: $*"; echo "--- log"; cat "$tmp/log" 2>/dev/null; exit 1; }
strings=$(dirname "$0")/../../resources/strings
noVideo=$(grep -hP '^9883\t' "$strings"/*.txt | head -1 | cut -f2-)

# The threads' heaps of process $pid.
heaps() {
  local n=0 cand= candEnd=0 range perms rest start end
  while read -r range perms _ _ inode rest; do
    start=$((16#${range%-*})) end=$((16#${range#*-}))
    if [ -n "$cand" ]; then
      # The heap's reserved rest follows its read-write start, inaccessible.
      [ "$perms" = "---p" ] && [ "$start" -eq "$candEnd" ] && candEnd=$end
      [ $((candEnd - cand)) -eq $((64 << 20)) ] && n=$((n + 1))
      cand=
    fi
    if [ "${perms:0:2}" = "rw" ] && [ "$inode" = 0 ] && [ -z "$rest" ] && [ $((start % (64 << 20))) -eq 0 ]; then
      cand=$start candEnd=$end
    fi
  done <"/proc/$pid/maps"
  [ -n "$cand" ] && [ $((candEnd - cand)) -eq $((64 << 20)) ] && n=$((n + 1))
  echo $n
}
# Threads of the media pipeline (GStreamer names its pads' tasks "element:pad").
pipelineThreads() { cat /proc/$pid/task/*/comm 2>/dev/null | grep -c ':' || true; }

"$tmp/bin/keyfolio" "$tmp/demo" --play-song 6 --quit-at-song-end 2>"$tmp/stderr" & pid=$!
for _ in $(seq 300); do
  grep -qx $'event\tplay 6' "$tmp/log" 2>/dev/null && break
  kill -0 $pid 2>/dev/null || fail "the program ended before the video song played"
  sleep 0.1
done
grep -qx $'event\tplay 6' "$tmp/log" || fail "the video song never played"
most=0 threads=0
while kill -0 $pid 2>/dev/null && ! grep -q $'^event\tend' "$tmp/log"; do
  h=$(heaps 2>/dev/null) t=$(pipelineThreads)
  [ -n "$h" ] && [ "$h" -gt "$most" ] && most=$h
  [ "$t" -gt "$threads" ] && threads=$t
  sleep 0.2
done
if [ "$threads" -eq 0 ]; then
  # No pipeline: the system has no video back end (its message is logged).
  [ -n "$noVideo" ] && grep -qF "$noVideo" "$tmp/log" && { echo "SKIP: no video playback here"; exit 77; }
  fail "the video song played without a media pipeline"
fi
echo "pipeline threads: $threads, thread heaps: $most"
[ "$most" -le 1 ] || fail "$threads pipeline threads took $most heaps"
echo PASS
