#!/usr/bin/env bash
# The real program offscreen on small content sets made here: bad inputs,
# a second copy, SIGTERM while playing, play-all to the end. Each run uses a
# copy of the executable in a private folder (the settings go beside it) and
# a message log in place of message boxes.
#   mainwindow_e2e.sh KEYFOLIO_EXE DEMO_FOLDER CASE
set -u
exe=$1 demo=$2 case=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin"
cp "$exe" "$tmp/bin/keyfolio"
export TMPDIR=$tmp QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$tmp/config XDG_CACHE_HOME=$tmp/cache
export KEYFOLIO_MESSAGE_LOG=$tmp/log
# Under the sanitizers: full stacks, so that the suppressions of the sound
# libraries' lifetime allocations match.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0
strings=$(dirname "$0")/../../resources/strings
# The program's text of string ID, from any of the string files.
text() {
  local t; t=$(grep -hP "^$1\t" "$strings"/*.txt | head -1 | cut -f2-)
  printf '%s' "${t:-<no string $1>}"  # found in no log
}
fail() { echo "FAIL: $*"; echo "--- log"; cat "$tmp/log" 2>/dev/null; exit 1; }

# A content set: DEFINE.TXT, the two pages and the demo's MIDI songs as AB001...
content() {
  local dir=$tmp/$1 n=1
  mkdir -p "$dir"
  echo "<h1>Contents</h1>" >"$dir/Contents.htm"
  echo "<h2>Chapters</h2>" >"$dir/Chapters.htm"
  for f in "$demo"/*.MID; do cp "$f" "$dir/$(printf 'AB%03d.MID' $n)"; n=$((n + 1)); done
  printf 'PREFIX=AB\nPROGRAMTITLE=Test %s\nQZNUMBEROFSONGS=%d\nQZNUMBEROFLISTS=1\nLISTTITLES=All\nLIST=1=*.*\nMULTICD=FALSE\n' \
    "$1" $((n - 1)) >"$dir/DEFINE.TXT"
  echo "$dir"
}
# The built-in synthesizer named in the settings, so no output question is asked.
seed_settings() {
  printf '[Input Ports]\r\n[Output Ports]\r\nBuilt-in Synthesizer\r\n' >"$tmp/bin/${1:-AB}_ZBP.INI"
}
run() { timeout 300 "$tmp/bin/keyfolio" "$@" 2>"$tmp/stderr"; }
wait_for() {  # wait_for PATTERN SECONDS
  for _ in $(seq $(($2 * 10))); do grep -q "$1" "$tmp/log" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}

case $case in
no-define)
  dir=$(content set); rm "$dir/DEFINE.TXT"
  run "$dir"; rc=$?
  [ $rc -ne 0 ] || fail "exit status 0 without DEFINE.TXT"
  grep -qF "$(text 376)" "$tmp/log" || fail "string 376 not shown"
  [ ! -e "$tmp/bin/AB_ZBP.INI" ] && [ ! -e "$tmp/bin/AB_ZBP.CF2" ] || fail "a failed start wrote settings"
  ;;
bad-midi)
  dir=$(content set); seed_settings
  printf 'RIFF\0\0\0\0WAVE' >"$dir/AB001.MID"
  run --quit-after 500 "$dir"; rc=$?
  [ $rc -eq 0 ] || fail "exit status $rc"
  grep -qF "$(text 42)" "$tmp/log" || fail "string 42 not shown"
  grep -q "^event	loaded 2$" "$tmp/log" || fail "the next song did not load"
  ;;
bad-archive)
  dir=$(content set); seed_settings
  head -c 3000 /dev/urandom >"$dir/AB001B.ZIP"
  run --play-song 2 --quit-after 1500 "$dir"; rc=$?
  [ $rc -eq 0 ] || fail "exit status $rc"
  grep -qF "$(text 386)" "$tmp/log" || fail "string 386 not shown"
  grep -q "^event	loaded 1$" "$tmp/log" || fail "the song of the broken archive did not load"
  grep -q "^event	play 2$" "$tmp/log" || fail "the next song did not play"
  ;;
second-copy)
  dir=$(content set); seed_settings
  "$tmp/bin/keyfolio" "$dir" 2>"$tmp/stderr" & first=$!
  wait_for "^event	started" 20 || { kill -9 $first; fail "the first copy did not start"; }
  cp "$tmp/bin/AB_ZBP.INI" "$tmp/ini-before"
  run "$dir"; rc=$?
  kill -TERM $first; wait $first
  [ $rc -eq 0 ] || fail "the second copy exited $rc"
  [ "$(grep -c '^event	started' "$tmp/log")" -eq 1 ] || fail "the second copy started up"
  ;;
sigterm-playing)
  dir=$(content set); seed_settings
  rm -f "$tmp/bin/AB_ZBP.CF2"
  # Not under timeout, which would take the signal itself.
  "$tmp/bin/keyfolio" --play-song 2 "$dir" 2>"$tmp/stderr" & pid=$!
  wait_for "^event	play 2" 20 || { kill -9 $pid; fail "song 2 did not start playing"; }
  kill -TERM $pid; wait $pid; rc=$?
  [ $rc -eq 0 ] || fail "exit status $rc after SIGTERM"
  [ -s "$tmp/bin/AB_ZBP.CF2" ] || fail "the binary settings were not saved"
  python3 - "$tmp/bin/AB_ZBP.CF2" <<'PY' || fail "the last song was not saved"
import struct, sys
data = open(sys.argv[1], "rb").read()
# magic 8, RandomPlayback 1, TrackSettings 118, DmaTable 144, levels 8; LastSong at 401 of Options
assert struct.unpack_from("<i", data, 8 + 1 + 118 + 144 + 8 + 401)[0] == 2
PY
  ;;
play-all)
  # The demo set itself (a copy: the song-type index is written beside it).
  dir=$tmp/demo; cp -r "$demo" "$dir"; rm -f "$dir"/*TYPES.BIN
  prefix=$(grep -m1 '^PREFIX=' "$dir/DEFINE.TXT" | cut -d= -f2 | tr -d '\r')
  seed_settings "$prefix"
  songs=$(grep -m1 '^QZNUMBEROFSONGS=' "$dir/DEFINE.TXT" | cut -d= -f2 | tr -d '\r')
  # At twice the speed: every song still plays to its end, in half the time.
  run --play-all-once --playback-ratio 2 "$dir"; rc=$?
  [ $rc -eq 0 ] || fail "exit status $rc"
  for n in $(seq "$songs"); do
    grep -q "^event	play $n$" "$tmp/log" || fail "song $n did not play"
    grep -q "^event	end $n$" "$tmp/log" || fail "song $n did not end"
  done
  if grep -v "^event	" "$tmp/log" | grep -q .; then fail "a message box was shown"; fi
  ;;
help)
  # No display at all: help and version come before the window system.
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$tmp/bin/keyfolio" --help 2>"$tmp/stderr"); rc=$?
  [ $rc -eq 0 ] || fail "--help exited $rc: $(cat "$tmp/stderr")"
  for opt in --play-song --quit-after --screenshot data-folder; do
    grep -qe "$opt" <<<"$out" || fail "--help does not name $opt"
  done
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$tmp/bin/keyfolio" --version 2>&1); rc=$?
  [ $rc -eq 0 ] && grep -qE '^keyfolio [0-9]' <<<"$out" || fail "--version: $rc $out"
  run --no-such-option; rc=$?
  [ $rc -ne 0 ] || fail "an unknown option was accepted"
  ;;
disc-drive)
  # A hard-disk install (MULTICD off, no CDROM= in the settings) starts, and
  # so does multi-disc content (MULTICD on, or not written: it starts on)
  # whose songs are all in the data folder, without asking for a drive.
  dir=$(content set); seed_settings
  for multi in FALSE TRUE default; do
    [ $multi = default ] && sed -i '/^MULTICD=/d' "$dir/DEFINE.TXT" || sed -i "s/^MULTICD=.*/MULTICD=$multi/" "$dir/DEFINE.TXT"
    : >"$tmp/log"
    run --quit-after 300 "$dir"; rc=$?
    [ $rc -eq 0 ] || fail "MULTICD $multi, every song in the data folder: exited $rc"
    grep -q "^event	started" "$tmp/log" || fail "MULTICD $multi, every song in the data folder: did not start"
    ! grep -q "^event	no drive$" "$tmp/log" || fail "MULTICD $multi: a drive was asked for"
  done
  # A song not in the data folder needs its disc: with none found or chosen
  # start-up ends, says why and names the file, writing nothing.
  rm "$dir/AB002.MID"; : >"$tmp/log"
  rm -f "$tmp/bin/AB_ZBP.CF2"; cp "$tmp/bin/AB_ZBP.INI" "$tmp/ini-before"
  run --quit-after 300 "$dir"; rc=$?
  [ $rc -ne 0 ] || fail "multi-disc content without a drive exited 0"
  grep -q "^event	no drive$" "$tmp/log" || fail "the drive was not asked for"
  grep -F "$(text 9473) AB002.MID" "$tmp/log" | grep -qF "$dir" || fail "the end was not explained"
  ! grep -q "^event	started" "$tmp/log" || fail "started without a drive"
  [ ! -e "$tmp/bin/AB_ZBP.CF2" ] && cmp -s "$tmp/ini-before" "$tmp/bin/AB_ZBP.INI" || fail "a failed start wrote settings"
  ;;
sigterm-modal)
  # A real box (no message log): "Problem reading Define.Txt" waits for a
  # click that never comes; SIGTERM ends the program within 2 s, status 0.
  dir=$(content set); rm "$dir/DEFINE.TXT"
  env -u KEYFOLIO_MESSAGE_LOG "$tmp/bin/keyfolio" "$dir" 2>"$tmp/stderr" & pid=$!
  for _ in $(seq 200); do compgen -G "$tmp/keyfolio-*" >/dev/null && break; sleep 0.1; done
  sleep 1.5
  kill -0 $pid 2>/dev/null || fail "the program did not wait at its box"
  start=$(date +%s%N)
  kill -TERM $pid
  for _ in $(seq 40); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
  took=$((($(date +%s%N) - start) / 1000000))
  kill -0 $pid 2>/dev/null && { kill -9 $pid; fail "still running ${took} ms after SIGTERM"; }
  wait $pid; rc=$?
  [ $rc -eq 0 ] || fail "exit status $rc after SIGTERM"
  echo "ended ${took} ms after SIGTERM"
  ;;
second-copy-stopped)
  # The first copy is stopped and cannot answer: the second waits about ten
  # seconds, says it cannot reach it, and does not start beside it.
  dir=$(content set); seed_settings
  "$tmp/bin/keyfolio" "$dir" 2>"$tmp/stderr" & first=$!
  wait_for "^event	started" 20 || { kill -9 $first; fail "the first copy did not start"; }
  kill -STOP $first
  run "$dir"; rc=$?
  kill -CONT $first; kill -TERM $first; wait $first
  [ "$(grep -c '^event	started' "$tmp/log")" -eq 1 ] || fail "the second copy started beside the stopped first"
  grep -qF "$(text 9931)" "$tmp/log" || fail "the second copy did not say it cannot reach the first"
  [ $rc -ne 0 ] || fail "the second copy exited 0 without reaching the first"
  ;;
no-argument)
  # From a build tree with no folder named: the demo set built beside it.
  b=$tmp/b; mkdir -p "$b/app"; cp "$tmp/bin/keyfolio" "$b/app/"; : >"$b/CMakeCache.txt"
  cp -r "$demo" "$b/demo"
  prefix=$(grep -m1 '^PREFIX=' "$b/demo/DEFINE.TXT" | cut -d= -f2 | tr -d '\r')
  printf '[Input Ports]\r\n[Output Ports]\r\nBuilt-in Synthesizer\r\n' >"$b/app/${prefix}_ZBP.INI"
  (cd "$tmp" && timeout 300 "$b/app/keyfolio" --quit-after 300 2>"$tmp/stderr"); rc=$?
  [ $rc -eq 0 ] || fail "exit status $rc"
  grep -q "^event	started" "$tmp/log" || fail "the demo set did not open"
  ;;
readonly-home)
  # Installed (the set under share/), so settings and caches go to the home
  # folder, which is read-only (a read-only mount where the system lets us
  # make one, else a folder nobody can make): one box names the folder and
  # why, and nothing more is said of it, at start or at exit.
  inst=$tmp/inst; mkdir -p "$inst/bin" "$inst/share/keyfolio"
  cp "$tmp/bin/keyfolio" "$inst/bin/"; cp -r "$demo" "$inst/share/keyfolio/demo"
  prefix=$(grep -m1 '^PREFIX=' "$inst/share/keyfolio/demo/DEFINE.TXT" | cut -d= -f2 | tr -d '\r')
  printf '[Input Ports]\r\n[Output Ports]\r\nBuilt-in Synthesizer\r\n' >"$inst/bin/${prefix}_ZBP.INI"
  home=$tmp/home; mkdir -p "$home"
  start=(env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME="$home" timeout 300 "$inst/bin/keyfolio" --quit-after 1500)
  if unshare -m true 2>/dev/null; then
    unshare -m sh -c 'mount -t tmpfs -o ro none "$0" && exec "$@"' "$home" "${start[@]}" 2>"$tmp/stderr"; rc=$?
    why=$(python3 -c 'import os; print(os.strerror(30))')  # EROFS
  else
    home=/proc/kf-home-$$
    start[3]=HOME=$home
    "${start[@]}" 2>"$tmp/stderr"; rc=$?
    why=
  fi
  [ $rc -eq 0 ] || fail "exit status $rc: $(cat "$tmp/stderr")"
  grep -q "^event	started" "$tmp/log" || fail "the program did not start"
  boxes=$(grep -v "^event	" "$tmp/log")
  [ "$(grep -c . <<<"$boxes")" -eq 1 ] || fail "one box expected, got: $boxes"
  grep -qF "$(text 9932 | sed 's/ *$//')" <<<"$boxes" || fail "the box does not say the folder could not be made"
  grep -qF "$home/.config/keyfolio/" <<<"$boxes" || fail "the box does not name the folder"
  [ -z "$why" ] || grep -qF "($why)" <<<"$boxes" || fail "the box does not say why: $boxes"
  ;;
second-copy-raises)
  # On an X server without a window manager the first copy waits on its
  # output question (a real box: no message log) under another window; a
  # second start brings the window and the question forward, the question on top.
  dir=$(content set)
  cat >"$tmp/x.sh" <<'EOS'
    set -u
    listed() { xwininfo -root -children | grep '("keyfolio"'; }
    env -u KEYFOLIO_MESSAGE_LOG QT_QPA_PLATFORM=xcb "$1" "$2" 2>"$FIRST_ERR" & first=$!
    for _ in $(seq 600); do [ "$(listed | grep -c .)" -ge 2 ] && break; sleep 0.1; done
    xmessage -geometry 1200x1000+0+0 cover & cover=$!
    sleep 1
    QT_QPA_PLATFORM=xcb timeout 60 "$1" "$2" 2>/dev/null; echo "second $?"
    sleep 1
    xwininfo -root -children | grep -E '\("(keyfolio|xmessage)"' | head -1
    kill -TERM $first $cover; wait $first
EOS
  export FIRST_ERR=$tmp/first.err
  # Its own range of display numbers: xvfb-run -a of another test may be choosing :99 at the same moment.
  out=$(xvfb-run -a -n 150 -s "-screen 0 1280x1024x24" bash "$tmp/x.sh" "$tmp/bin/keyfolio" "$dir" 2>&1)
  grep -q "^second 0$" <<<"$out" ||
    fail "the second copy did not end well: $out
--- the first copy's errors
$(grep -v '^ALSA lib\|^AL lib' "$FIRST_ERR" | tail -30)"
  top=$(grep '("' <<<"$out")
  grep -q '("keyfolio"' <<<"$top" || fail "nothing came forward: $top"
  size=$(grep -oE '[0-9]+x[0-9]+\+' <<<"$top" | head -1 | cut -dx -f1)
  [ "$size" -lt 900 ] || fail "the window came forward, its question stayed behind: $top"
  ;;
settings-disk-full)
  # Installed, so settings go to the home folder, whose disk is full (a small
  # full tmpfs, where the system lets us mount one): the exit save gives one
  # box that names the folder and the cause, not one per file.
  unshare -m true 2>/dev/null || { echo "skip: no private mounts here"; exit 77; }
  inst=$tmp/inst; mkdir -p "$inst/bin" "$inst/share/keyfolio"
  cp "$tmp/bin/keyfolio" "$inst/bin/"; cp -r "$demo" "$inst/share/keyfolio/demo"
  prefix=$(grep -m1 '^PREFIX=' "$inst/share/keyfolio/demo/DEFINE.TXT" | cut -d= -f2 | tr -d '\r')
  printf '[Input Ports]\r\n[Output Ports]\r\nBuilt-in Synthesizer\r\n' >"$inst/bin/${prefix}_ZBP.INI"
  home=$tmp/home; mkdir -p "$home/.config" "$home/.cache"
  unshare -m sh -c '
    mount -t tmpfs -o size=64k none "$0/.config" && mkdir "$0/.config/keyfolio" &&
    { dd if=/dev/zero of="$0/.config/fill" bs=4k count=64 2>/dev/null; true; } &&
    exec env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME="$0" "$@"' "$home" \
    timeout 300 "$inst/bin/keyfolio" --quit-after 1500 2>"$tmp/stderr"; rc=$?
  [ $rc -eq 0 ] || fail "exit status $rc: $(cat "$tmp/stderr")"
  grep -q "^event	started" "$tmp/log" || fail "the program did not start"
  boxes=$(grep -v "^event	" "$tmp/log")
  [ "$(grep -c . <<<"$boxes")" -eq 1 ] || fail "one box expected, got: $boxes"
  grep -qF "$(text 9477) $home/.config/keyfolio/ ($(text 13))" <<<"$boxes" || fail "the box does not name the folder and the cause: $boxes"
  ;;
output-answer-kept)
  # The output question answered on a first start is not asked again, even
  # when that run did not end in a clean exit.
  dir=$(content set)
  "$tmp/bin/keyfolio" "$dir" 2>"$tmp/stderr" & first=$!
  wait_for "^event	started" 20 || { kill -9 $first; fail "the first start did not start"; }
  kill -9 $first; wait $first 2>/dev/null
  grep -qF "$(text 800)" "$tmp/log" || fail "the first start did not ask for the output"
  : >"$tmp/log"
  run --quit-after 300 "$dir"; rc=$?
  [ $rc -eq 0 ] || fail "exit status $rc"
  ! grep -qF "$(text 800)" "$tmp/log" || fail "the output question came back"
  ;;
*) fail "unknown case $case" ;;
esac
echo "ok $case"
