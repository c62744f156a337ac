#!/usr/bin/env bash
# shots.sh BUILD_DIR OUT_DIR [DEMO_DIR]: the notation window beside an
# engraving of the same music, for looking at.
#
# Each tune of tunes/ and of the abcm2ps examples that Debian installs goes
# through abc2midi into the notation window (notationshot under Xvfb, first
# page as NAME.window.png, and with four bars a line as NAME.window4.png)
# and through abc2ly into lilypond (first page, trimmed, as NAME.lily.png);
# NAME.side.png has them together, the window left, with the tune's name.
# The window shows the first track with notes: for tunes of
# several voices that is the first voice.
#
# Then each demo song (DEMO_DIR, default BUILD_DIR/demo, copied afresh for
# each, so that the program's settings do not land in it) in the program started in the
# notation window (--view 2 --play-song N) as demo-N.window.png, beside its
# abc source engraved the same way; and demo-N.follow.png, the screen after
# a few seconds of following playback. SHOTS_DEMO_ONLY=1: the demo songs only.
set -u
build=$(cd "${1:?build dir}" && pwd)
out=${2:?out dir}
demo=${3:-$build/demo}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out/src"
out=$(cd "$out" && pwd)

# Every tune on its own, with its file's header: abc2ly takes a file's first tune.
/usr/bin/python3 - "$out/src" "$here"/tunes/*.abc /usr/share/doc/abcm2ps/examples/*.abc <<'EOF'
import os, re, sys
dest = sys.argv[1]
for path in sys.argv[2:]:
    if not os.path.isfile(path):
        continue
    stem = os.path.splitext(os.path.basename(path))[0]
    header, tunes = [], []
    # Lines end at "\n" only: read as latin-1, a UTF-8 byte may be a line
    # break to splitlines().
    for line in open(path, encoding="latin-1", newline="").read().split("\n"):
        m = re.match(r"X:\s*(\d+)", line)
        if m:
            tunes.append((m.group(1), [line]))
        elif tunes:
            tunes[-1][1].append(line)
        else:
            header.append(line)
    for number, body in tunes:
        text, name = "\n".join(header + body) + "\n", os.path.join(dest, f"{stem}-{number}.abc")
        # Left alone when unchanged, so that its engraving is kept.
        if not os.path.exists(name) or open(name, encoding="latin-1").read() != text:
            with open(name, "w", encoding="latin-1") as f:
                f.write(text)
EOF

# lilypond's first page of ABC as OUT.lily.png, trimmed to the music; kept
# from an earlier run while newer than its source.
engrave() {
  local abc=$1 name=$2
  [ "$out/$name.lily.png" -nt "$abc" ] && return
  [ "$out/$name.lily.failed" -nt "$abc" ] && { echo "$name: lilypond failed (before)"; return; }
  rm -f "$out/$name.lily.png" "$out/$name.lily.failed"
  # No tagline: the trim keeps the music only.
  (cd "$out" && abc2ly -o "$name.ly" "$abc" >/dev/null 2>&1 &&
     printf '\\header { tagline = ##f }\n' >>"$name.ly" &&
     lilypond -s --png -dresolution=90 -o "$name.lily" "$name.ly" >/dev/null 2>&1)
  local page=$out/$name.lily-page1.png
  [ -f "$page" ] || page=$out/$name.lily.png
  if [ -f "$page" ]; then
    convert "$page" -trim +repage -bordercolor white -border 12 "$out/$name.lily.png" 2>/dev/null
    rm -f "$out/$name".lily-page*.png
  else
    touch "$out/$name.lily.failed"
    echo "$name: lilypond failed"
  fi
}

# NAME.side.png: the window left (below it a second picture of it, when
# given), lilypond right, titled.
side() {
  local name=$1 title=$2 left=$3 right=$4 below=${5:-}
  local tiles=()
  for f in "$left" "$right"; do
    if [ -f "$f" ]; then tiles+=("$f"); else tiles+=("xc:gray90[400x300]"); fi
  done
  local layout=(-tile 2x1)
  if [ -n "$below" ] && [ -f "$below" ]; then
    tiles+=("$below" null:)
    layout=(-tile 2x2)
  fi
  montage -label '%t' "${tiles[@]}" "${layout[@]}" -geometry +6+6 -background white \
    -title "$title" -pointsize 18 "$out/$name.side.png" 2>/dev/null || echo "$name: montage failed"
}

for abc in "$out"/src/*.abc; do
  [ -n "${SHOTS_DEMO_ONLY:-}" ] && break
  name=$(basename "$abc" .abc)
  x=$(grep -m1 '^X:' "$abc" | tr -dc '0-9')
  title=$(grep -m1 '^T:' "$abc" | sed 's/^T: *//')
  voices=$(grep -c -E '^V:|^%%score|^%%staves' "$abc")
  rm -f "$out/$name.window.png" "$out/$name.window4.png"
  if abc2midi "$abc" "${x:-1}" -o "$out/$name.mid" >/dev/null 2>&1 && [ -f "$out/$name.mid" ]; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tools/notationshot/notationshot" "$out/$name.mid" \
      "$out/$name.window.png" --size 1280x520 >/dev/null 2>"$out/$name.window.log" ||
      echo "$name: notationshot failed ($(head -c 200 "$out/$name.window.log"))"
    xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tools/notationshot/notationshot" "$out/$name.mid" \
      "$out/$name.window4.png" --size 1280x520 --screen-bars 4 >/dev/null 2>&1
  else
    echo "$name: abc2midi failed"
  fi
  engrave "$abc" "$name"
  [ "$voices" -gt 0 ] && title="$title (several voices: the window shows the first)"
  side "$name" "$name: $title" "$out/$name.window.png" "$out/$name.lily.png" "$out/$name.window4.png"
  echo "$name: $out/$name.side.png"
done

# The demo songs in the program.
if [ -x "$build/app/keyfolio" ] && [ -d "$demo" ]; then
  data=$out/demo-data
  home=$out/demo-home
  n=0
  for abc in "$here"/../../demo/abc/*.abc; do
    n=$((n + 1))
    # A fresh copy each time: the last session's song would be opened first.
    rm -rf "$data" "$home"
    cp -r "$demo" "$data"
    mkdir -p "$home"
    name=demo-$n
    title=$(grep -m1 '^T:' "$abc" | sed 's/^T: *//')
    rm -f "$out/$name.window.png" "$out/$name.follow.png"
    # The program's own picture comes 300 ms after start-up; the screen's
    # after 6 s of playing.
    # The message log answers the first run's boxes (MIDI output) unseen.
    HOME=$home KEYFOLIO_AUDIO_DEVICE=null KEYFOLIO_MESSAGE_LOG=$out/$name.messages xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
      "$1" "$2" --view 2 --play-song "$3" --screenshot "$4" --quit-after 9000 >/dev/null 2>&1 &
      sleep 6.3; import -window root "$5" 2>/dev/null; wait' sh \
      "$build/app/keyfolio" "$data" "$n" "$out/$name.window.png" "$out/$name.follow.png" ||
      echo "$name: the program failed"
    engrave "$(cd "$(dirname "$abc")" && pwd)/$(basename "$abc")" "$name"
    side "$name" "$name ($(basename "$abc" .abc)): $title" "$out/$name.window.png" "$out/$name.lily.png"
    echo "$name: $out/$name.side.png $out/$name.follow.png"
  done
fi
