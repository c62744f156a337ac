#!/usr/bin/env python3
"""demopages as the demo build uses it, and on files it must refuse.

usage: check_demopages.py DEMOPAGES SMF_FOLDER SONG.MID

- SONG.MID (a song of the built set) engraved twice into fresh folders:
  the same files, byte for byte, and the same bar lines on stdout; the
  pages 8-bit BMPs; every bar line inside its page.
- A file that is not MIDI, a truncated file and a file without notes on the
  track: exit 1, a message that says why, and no page written.
Exits 1 on a failure.
"""
import os
import shutil
import subprocess
import sys
import tempfile

FAILURES = []


def check(cond, text):
    if not cond:
        FAILURES.append(text)
        print("FAIL " + text)


def run(tool, mid, out, *extra):
    os.makedirs(out)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    return subprocess.run([tool, mid, out, "KD099", "--track", "1"] + list(extra), capture_output=True, text=True, env=env)


# Where demopages' defaults put the lower screen page's footer on a full
# page (850 x 1100, screen pages 632 x 400 at 125 %, the lower one 560 pixels
# down): its right half, 40 to 15 screen pixels above the page's bottom.
FOOTER_BAND = (30 + 316 * 5 // 4, 560 + 360 * 5 // 4, 30 + 632 * 5 // 4, 560 + 385 * 5 // 4)


def dark_pixels(bmp, box):
    """Pixels darker than light grey inside box (left, top, right, bottom) of an 8-bit BMP."""
    offset = int.from_bytes(bmp[10:14], "little")
    header = int.from_bytes(bmp[14:18], "little")
    width = int.from_bytes(bmp[18:22], "little", signed=True)
    height = int.from_bytes(bmp[22:26], "little", signed=True)
    palette = bmp[14 + header:offset]
    row = (width * 8 + 31) // 32 * 4
    count = 0
    for y in range(box[1], box[3]):
        line = offset + (abs(height) - 1 - y if height > 0 else y) * row
        for x in range(box[0], box[2]):
            b, g, r = palette[4 * bmp[line + x]:4 * bmp[line + x] + 3]
            count += (r + g + b) < 3 * 200
    return count


def files(folder):
    return {n: open(os.path.join(folder, n), "rb").read() for n in sorted(os.listdir(folder))}


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    tool, smf, song = sys.argv[1:]
    tmp = tempfile.mkdtemp(prefix="kf-demopages-")
    try:
        runs = [run(tool, song, os.path.join(tmp, "run%d" % k)) for k in (1, 2)]
        check(all(r.returncode == 0 for r in runs), "a run failed: %s" % [r.stderr for r in runs])
        first, second = (files(os.path.join(tmp, "run%d" % k)) for k in (1, 2))
        check(first == second, "two runs differ: %s" % sorted(n for n in set(first) | set(second) if first.get(n) != second.get(n)))
        check(runs[0].stdout == runs[1].stdout, "two runs lay the bars out differently")
        screens = [n for n in first if n[5:6] != "P"]
        check(screens and screens == ["KD099%03d.BMP" % k for k in range(1, len(screens) + 1)], "screen pages %s" % screens)
        for name, data in first.items():
            # BITMAPINFOHEADER: 8 bits a pixel, no resolution.
            check(data[:2] == b"BM" and data[28] == 8, "%s: not an 8-bit BMP" % name)
        bars = [l.split() for l in runs[0].stdout.splitlines()]
        check(bars and all(l[0] == "bar" and len(l) == 8 for l in bars), "bar lines %s" % bars[:3])
        for _, bar, _, page, left, top, right, bottom in bars:
            check(1 <= int(page) <= len(screens) and 0 <= int(left) < int(right) <= 632 and 0 <= int(top) < int(bottom) <= 400,
                  "bar %s: page %s, rectangle %s" % (bar, page, (left, top, right, bottom)))
        check([int(l[1]) for l in bars] == list(range(1, len(bars) + 1)), "bars not numbered 1..n in order")
        # A full page is one printed sheet: the screen page in its lower half
        # brings no footer ("title - Page 2") into the middle of the sheet.
        for name in sorted(n for n in first if n[5:6] == "P"):
            dark = dark_pixels(first[name], FOOTER_BAND)
            check(dark == 0, "%s: %d dark pixels where the lower screen page's footer would stand" % (name, dark))
        print("%s: %d screen pages, %d full pages, %d bars" % (os.path.basename(song), len(screens), len(first) - len(screens), len(bars)))

        refused = [("not MIDI", "test-not-a-midi-file.mid", "did not load"),
                   ("truncated", "test-corrupt-file-missing-byte.mid", "did not load"),
                   ("no notes on the track", "test-empty.mid", "")]
        for label, name, says in refused:
            out = os.path.join(tmp, name)
            r = run(tool, os.path.join(smf, name), out)
            check(r.returncode == 1 and "demopages:" in r.stderr and says in r.stderr,
                  "%s: exit %d, said %r" % (label, r.returncode, r.stderr[-300:]))
            check(not os.listdir(out), "%s: wrote %s" % (label, os.listdir(out)))
            print("%s: refused (%s)" % (label, r.stderr.strip().splitlines()[-1] if r.stderr.strip() else ""))
        r = run(tool, song, os.path.join(tmp, "badopt"), "--screen", "5x5")
        check(r.returncode == 1 and "--screen" in r.stderr, "a page of 5 x 5 pixels was not refused")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
