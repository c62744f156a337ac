#!/usr/bin/env bash
# SIGTERM while --print-pdf prints over an existing PDF, DELAY seconds after
# the job began (its temporary file appeared, or the file changed): after each run the
# old file is byte-identical or the new one is whole (pdfinfo reads all its
# pages), no temporary file is left beside it, and the exit status is 0. An old
# file kept must be the job's own doing: its message log says it stopped at the
# request (the forced exit, which would keep it too, says nothing).
#   print_sigterm.sh KEYFOLIO_EXE DEMO_FOLDER RUNS DELAY...
# A delay is in seconds; "INT:0.5" sends SIGINT in place of SIGTERM.
set -u
exe=$1 demo=$2 runs=$3
shift 3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin" "$tmp/pages"
cp "$exe" "$tmp/bin/keyfolio"
cp -r "$demo" "$tmp/demo"
export TMPDIR=$tmp QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$tmp/config XDG_CACHE_HOME=$tmp/cache
export KEYFOLIO_AUDIO_DEVICE=null KEYFOLIO_MESSAGE_LOG=$tmp/log
printf '[Input Ports]\r\n[Output Ports]\r\nBuilt-in Synthesizer\r\n' >"$tmp/bin/KD_ZBP.INI"
fail() { echo "FAIL: $*"; exit 1; }
# Song 1 with 99 full pages (two-digit member numbers), so that the job runs for a while.
unzip -q -o "$demo/KD001P.ZIP" -d "$tmp/pages"
first=$(ls "$tmp/pages" | head -1)
# Twice the size each way: every page takes longer to print.
convert "$tmp/pages/$first" -resize 200% -type Palette -colors 256 "BMP3:$tmp/pages/$first" || fail "convert"
for i in $(seq -w 2 99); do cp "$tmp/pages/$first" "$tmp/pages/KD001P$i.BMP"; done
rm "$tmp/demo/KD001P.ZIP"
(cd "$tmp/pages" && zip -q -X "$tmp/demo/KD001P.ZIP" *.BMP) || fail "zip"
pages=$(ls "$tmp/pages" | wc -l)

# The old file: the same print, whole.
start=$(date +%s.%N)
timeout 120 "$tmp/bin/keyfolio" "$tmp/demo" --print-pdf "$tmp/old.pdf" 2>/dev/null || fail "the whole print failed"
took=$(echo "$(date +%s.%N) - $start" | bc)
[ "$(pdfinfo "$tmp/old.pdf" | awk '/^Pages:/{print $2}')" = "$pages" ] || fail "the whole print has not $pages pages"
echo "a whole print of $pages pages: ${took}s"

kept=0 whole=0
oldsize=$(stat -c %s "$tmp/old.pdf")
for arg in "$@"; do
  sig=TERM delay=$arg
  case $arg in *:*) sig=${arg%%:*} delay=${arg#*:} ;; esac
  for n in $(seq "$runs"); do
    cp "$tmp/old.pdf" "$tmp/out.pdf"
    rm -f "$tmp/log"
    timeout 120 "$tmp/bin/keyfolio" "$tmp/demo" --print-pdf "$tmp/out.pdf" 2>/dev/null &
    pid=$!
    # The job begins once start-up has finished (at most 60 s).
    for _ in $(seq 6000); do
      compgen -G "$tmp/.out-*" >/dev/null && break
      [ "$(stat -c %s "$tmp/out.pdf" 2>/dev/null)" = "$oldsize" ] || break  # written in place
      kill -0 $pid 2>/dev/null || break
      sleep 0.01
    done
    sleep "$delay"
    if compgen -G "$tmp/.out-*" >/dev/null; then when="during the job"; else when="after the job"; fi
    kill -"$sig" $pid 2>/dev/null
    wait $pid
    rc=$?
    [ $rc -eq 0 ] || fail "exit status $rc after SIG$sig at ${delay}s (run $n)"
    if cmp -s "$tmp/old.pdf" "$tmp/out.pdf"; then
      grep -q "^event	print stopped$" "$tmp/log" 2>/dev/null ||
        fail "the old file kept after SIG$sig at ${delay}s (run $n), but the job did not stop at the request: the forced exit ended it"
      kept=$((kept + 1)); what=old
    elif [ "$(pdfinfo "$tmp/out.pdf" 2>/dev/null | awk '/^Pages:/{print $2}')" = "$pages" ]; then
      whole=$((whole + 1)); what=new
    else
      fail "a broken file after SIG$sig at ${delay}s (run $n): $(ls -l "$tmp/out.pdf")"
    fi
    left=$(find "$tmp" -maxdepth 1 -name '.out-*' | wc -l)
    [ "$left" -eq 0 ] || fail "a temporary file left beside the PDF at ${delay}s (run $n)"
    echo "SIG$sig at ${delay}s ($when), run $n: status 0, the $what file"
  done
done
echo "old file kept $kept times, new file whole $whole times, never broken"
