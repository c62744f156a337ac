#!/usr/bin/env bash
# shots.sh BUILD_DIR OUT_DIR: each tune of tunes/ and the abcm2ps examples
# that Debian installs goes through abc2midi into the notation window
# (notationshot under Xvfb, first page as PNG) and through abc2ly into
# lilypond (first page as PNG), side by side in OUT_DIR for looking at.
set -u
build=${1:?build dir}
out=${2:?out dir}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
tunes=("$here"/tunes/*.abc)
for f in /usr/share/doc/abcm2ps/examples/sample.abc /usr/share/doc/abcm2ps/examples/sample2.abc \
         /usr/share/doc/abcm2ps/examples/sample3.abc; do
  [ -f "$f" ] && tunes+=("$f")
done
for abc in "${tunes[@]}"; do
  name=$(basename "$abc" .abc)
  x=$(grep -m1 '^X:' "$abc" | tr -dc '0-9')
  abc2midi "$abc" "${x:-1}" -o "$out/$name.mid" >/dev/null 2>&1 || { echo "$name: abc2midi failed"; continue; }
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tools/notationshot/notationshot" "$out/$name.mid" \
    "$out/$name.window.png" --size 1280x520 || echo "$name: notationshot failed"
  # abc2ly takes the file's first tune.
  (cd "$out" && abc2ly -o "$name.ly" "$abc" >/dev/null 2>&1 &&
     lilypond -s --png -dresolution=70 -o "$name.lily" "$name.ly" >/dev/null 2>&1) || echo "$name: lilypond failed"
  [ -f "$out/$name.lily-page1.png" ] && mv "$out/$name.lily-page1.png" "$out/$name.lily.png"
  echo "$name: $out/$name.window.png $out/$name.lily.png"
done
