#!/usr/bin/env bash
# --print-pdf over an existing PDF on a full disk (a real 200 KB tmpfs, with
# no room and with a little): the page print and the notation print keep the
# old file byte-identical, name the file and the cause, and exit with status
# 1. A print killed with SIGKILL leaves its temporary file, which the next
# start removes.
#   print_full_disk.sh KEYFOLIO_EXE DEMO_FOLDER
set -u
exe=$1 demo=$2
# A private mount namespace: the small disk goes with this script.
if [ -z "${KF_PRIVATE_MOUNTS:-}" ]; then
  unshare -m true 2>/dev/null || { echo "skip: no private mounts here"; exit 77; }
  KF_PRIVATE_MOUNTS=1 exec unshare -m "$0" "$@"
fi
tmp=$(mktemp -d)
trap 'umount -l "$tmp/full" 2>/dev/null; rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin" "$tmp/full"
mount -t tmpfs -o size=200k none "$tmp/full" || { echo "skip: no tmpfs can be mounted here"; exit 77; }
. "$(dirname "$0")/print_common.sh"

# The old file: song 2's notation, whole.
run --play-song 2 --print-pdf "$tmp/long.pdf" || fail "the old file's print: status $?"
[ -n "$(pages "$tmp/long.pdf")" ] || fail "the old file is not a whole PDF"
for room in 0 8; do
  for what in page notation; do
    rm -f "$tmp/full/"* "$tmp/full/".[!.]* 2>/dev/null
    cp "$tmp/long.pdf" "$tmp/full/long.pdf"
    dd if=/dev/zero of="$tmp/full/filler" bs=4k 2>/dev/null
    [ "$room" -gt 0 ] && truncate -s -"${room}K" "$tmp/full/filler"
    : >"$tmp/log"
    if [ $what = page ]; then run --play-song 1 --print-pdf "$tmp/full/long.pdf"; else run --play-song 2 --print-pdf "$tmp/full/long.pdf"; fi
    rc=$?
    [ $rc -eq 1 ] || fail "$what print, ${room} KB free: exit status $rc"
    cmp -s "$tmp/long.pdf" "$tmp/full/long.pdf" || fail "$what print, ${room} KB free: the old file changed"
    grep -qF "$(text 9641)$tmp/full/long.pdf" "$tmp/log" || fail "$what print, ${room} KB free: the file is not named"
    grep -qF "No space left on device" "$tmp/log" || fail "$what print, ${room} KB free: the cause is not given"
    [ -z "$(find "$tmp/full" -name '.long-*')" ] || fail "$what print: a temporary file was left"
    echo "$what print, ${room} KB free: status 1, the old file byte-identical, the file and the cause named"
  done
done

# SIGKILL during a long print (song 2 made 3,000 bars long): its temporary
# file stays, and the next start removes it.
long_song "$tmp/demo/KD002.MID" 3000
mkdir -p "$tmp/out"
# Not under timeout: the signal goes to the program itself.
"$tmp/bin/keyfolio" "$tmp/demo" --play-song 2 --print-pdf "$tmp/out/killed.pdf" 2>>"$tmp/stderr" &
pid=$!
for _ in $(seq 6000); do
  compgen -G "$tmp/out/.killed-*" >/dev/null && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.01
done
kill -KILL $pid
compgen -G "$tmp/out/.killed-*" >/dev/null || fail "the long print never began"
wait $pid 2>/dev/null
run --quit-after 500 || fail "the next start: status $?"
[ -z "$(find "$tmp/out" -name '.killed-*')" ] || fail "the next start left the temporary file: $(ls -a "$tmp/out")"
[ ! -e "$tmp/out/killed.pdf" ] || fail "a file was made"
echo "SIGKILL during a print: the next start removed its temporary file"
