#!/usr/bin/env bash
# Starts the program offscreen on the demo content set, ends it with SIGTERM,
# and checks a clean exit: status 0 and no private temporary folder left.
set -u
exe=$1 data=$2
tmp=$(mktemp -d)
export TMPDIR=$tmp QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$tmp/config XDG_CACHE_HOME=$tmp/cache
"$exe" "$data" &
pid=$!
# Wait until the program has made its temporary folder (it is up), at most 20 s.
for _ in $(seq 200); do
  compgen -G "$tmp/keyfolio-*" >/dev/null && break
  kill -0 $pid 2>/dev/null || { echo "the program ended by itself"; exit 1; }
  sleep 0.1
done
compgen -G "$tmp/keyfolio-*" >/dev/null || { echo "no private temporary folder was made"; kill -9 $pid; exit 1; }
perm=$(stat -c %a "$tmp"/keyfolio-*)
[ "$perm" = 700 ] || { echo "temporary folder has mode $perm"; kill -9 $pid; exit 1; }
kill -TERM $pid
wait $pid
rc=$?
[ $rc -eq 0 ] || { echo "exit status $rc after SIGTERM"; exit 1; }
if compgen -G "$tmp/keyfolio-*" >/dev/null; then echo "temporary folder left behind"; exit 1; fi
rm -rf "$tmp"
echo "clean exit"
