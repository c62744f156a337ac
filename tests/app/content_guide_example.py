#!/usr/bin/env python3
"""The example content set of docs/content-sets.md, copied out of the text:
each block after a "<!-- file: NAME -->" line becomes that file, the block
after "<!-- commands -->" is run in the folder. The real program then starts
on it as a new user would (no settings yet), plays its first song to the end
and quits; it must ask for no drive, show no error, and sound.

    content_guide_example.py KEYFOLIO_EXE GUIDE.md
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import wave
import array


def blocks(text):
    """(kind, name, body) for every marked fenced block of the guide."""
    pattern = re.compile(r"<!-- (file: (\S+)|commands) -->\n```[^\n]*\n(.*?)\n```", re.S)
    for m in pattern.finditer(text):
        yield ("commands", None, m.group(3)) if m.group(1) == "commands" else ("file", m.group(2), m.group(3))


def fail(message, log=""):
    print("FAIL:", message)
    if log:
        print("--- log\n" + log)
    sys.exit(1)


def main():
    exe, guide = sys.argv[1], sys.argv[2]
    with open(guide, encoding="utf-8") as f:
        text = f.read()
    found = list(blocks(text))
    names = [name for kind, name, _ in found if kind == "file"]
    if "DEFINE.TXT" not in names or not any(kind == "commands" for kind, _, _ in found):
        fail("the guide's example has no DEFINE.TXT or no commands: %s" % names)

    tmp = tempfile.mkdtemp()
    try:
        data = os.path.join(tmp, "set")
        bindir = os.path.join(tmp, "bin")
        os.makedirs(data)
        os.makedirs(bindir)
        shutil.copy(exe, os.path.join(bindir, "keyfolio"))
        for kind, name, body in found:
            if kind == "file":
                with open(os.path.join(data, name), "w", encoding="utf-8", newline="\r\n") as f:
                    f.write(body + "\n")
        for kind, _, body in found:
            if kind == "commands":
                for line in body.splitlines():
                    r = subprocess.run(line, shell=True, cwd=data, capture_output=True, text=True)
                    if r.returncode != 0:
                        fail("the guide's command failed: %s\n%s" % (line, r.stderr))

        log = os.path.join(tmp, "log")
        capture = os.path.join(tmp, "out.wav")
        env = dict(os.environ, TMPDIR=tmp, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=os.path.join(tmp, "config"),
                   XDG_CACHE_HOME=os.path.join(tmp, "cache"), KEYFOLIO_MESSAGE_LOG=log, KEYFOLIO_CAPTURE_WAV=capture,
                   KEYFOLIO_AUDIO_DEVICE="null")
        r = subprocess.run([os.path.join(bindir, "keyfolio"), "--play-song", "1", "--quit-at-song-end", data],
                           env=env, capture_output=True, text=True, timeout=120)
        lines = open(log, encoding="utf-8", errors="replace").read() if os.path.exists(log) else ""
        if r.returncode != 0:
            fail("exit status %d: %s" % (r.returncode, r.stderr), lines)
        events = [l.split("\t", 1)[1] for l in lines.splitlines() if l.startswith("event\t")]
        if "no drive" in events:
            fail("a drive was asked for", lines)
        for wanted in ("started", "play 1", "end 1"):
            if wanted not in events:
                fail("no event '%s'" % wanted, lines)
        boxes = [l for l in lines.splitlines() if not l.startswith("event\t") and not l.startswith("alert\t")]
        errors = [b for b in boxes if b.startswith("Error")]
        if errors:
            fail("error boxes were shown", lines)
        # The first start asks only the MIDI output question.
        if len(boxes) > 1:
            fail("more boxes than the output question", lines)
        with wave.open(capture) as w:
            samples = array.array("h", w.readframes(w.getnframes()))
        peak = max((abs(s) for s in samples), default=0)
        if peak < 1000:
            fail("the song was silent (peak %d)" % peak, lines)
        print("example of %d files played song 1: %d frames, peak %d" % (len(names), len(samples) // 2, peak))
        print("--- log\n" + lines)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
