#!/usr/bin/env python3
"""The real program offscreen on content sets of hostile pages made here.

  content_pages.py KEYFOLIO_EXE outside   pages naming pictures, style sheets and
                                          backgrounds outside the set by every form
                                          (relative "..", absolute, file:, through
                                          symbolic links) and HTMLLOAD= names leaving
                                          it: under strace nothing outside is opened,
                                          and each name gets one message naming it as
                                          the page wrote it.
  content_pages.py KEYFOLIO_EXE tables    the start page is 300 nested tables,
  content_pages.py KEYFOLIO_EXE inline    or 100,000 nested inline tags: it is
                                          refused with a message, and SIGTERM at
                                          any moment of the start ends the program
                                          within a second.
"""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
STRINGS = os.path.join(HERE, "..", "..", "resources", "strings")


def text(string_id):
    for name in sorted(os.listdir(STRINGS)):
        with open(os.path.join(STRINGS, name), encoding="utf-8") as f:
            for line in f:
                if line.startswith(f"{string_id}\t"):
                    return line.rstrip("\n").split("\t", 1)[1]
    raise SystemExit(f"no string {string_id}")


def fail(message, log=""):
    print(f"FAIL: {message}")
    if log:
        print("--- log\n" + log)
    sys.exit(1)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data.encode() if isinstance(data, str) else data)


def midi_file():
    """One bar of four quarter notes."""
    events = b"\x00\xff\x51\x03\x07\xa1\x20"  # 120 bpm
    for note in (60, 62, 64, 65):
        events += b"\x00\x90" + bytes([note, 90]) + b"\x83\x60\x80" + bytes([note, 0])
    events += b"\x00\xff\x2f\x00"
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(events)) + events


# A 1 x 1 PNG.
PNG = bytes.fromhex(
    "89504e470d0a1a0a0000000d4948445200000001000000010800000000"
    "3a7e9b550000000a4944415478da63600000000200015e2ea4710000000049454e44ae426082")


class Run:
    def __init__(self, exe):
        self.tmp = tempfile.mkdtemp(prefix="kf_pages_")
        self.bin = os.path.join(self.tmp, "bin")
        os.makedirs(self.bin)
        shutil.copy(exe, os.path.join(self.bin, "keyfolio"))
        self.set = os.path.join(self.tmp, "set")
        self.log = os.path.join(self.tmp, "log")
        # The working folder holds what a name resolved against it would reach.
        self.cwd = os.path.join(self.tmp, "cwd")
        os.makedirs(self.cwd)
        self.env = dict(os.environ, TMPDIR=self.tmp, QT_QPA_PLATFORM="offscreen",
                        XDG_CONFIG_HOME=os.path.join(self.tmp, "config"),
                        XDG_CACHE_HOME=os.path.join(self.tmp, "cache"),
                        KEYFOLIO_MESSAGE_LOG=self.log, KEYFOLIO_AUDIO_DEVICE="null")

    def content(self, define_extra, pages):
        write(os.path.join(self.set, "DEFINE.TXT"),
              "PREFIX=HP\r\nPROGRAMTITLE=Pages\r\nQZNUMBEROFSONGS=1\r\nQZNUMBEROFLISTS=1\r\nLISTTITLES=All\r\n"
              "LIST=1=1\r\nSONGTITLE=1=One\r\nMULTICD=FALSE\r\n" + define_extra)
        write(os.path.join(self.set, "HP001.MID"), midi_file())
        for name, html in pages.items():
            write(os.path.join(self.set, name), html)
        write(os.path.join(self.bin, "HP_ZBP.INI"), "[Input Ports]\r\n[Output Ports]\r\nBuilt-in Synthesizer\r\n")

    def start(self, args, strace=None):
        command = [os.path.join(self.bin, "keyfolio"), self.set] + args
        if strace:
            command = ["strace", "-f", "-qq", "-e", "trace=open,openat,openat2,creat", "-o", strace] + command
        env = dict(self.env)
        if strace:
            # LeakSanitizer cannot run under ptrace: in a sanitizer build it
            # would end the traced program with an error of its own.
            asan = env.get("ASAN_OPTIONS", "")
            env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "detect_leaks=0"
        self.stderr = os.path.join(self.tmp, "stderr")
        with open(self.stderr, "wb") as err:
            return subprocess.Popen(command, cwd=self.cwd, env=env, stdout=subprocess.DEVNULL, stderr=err)

    def read_log(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def close(self):
        shutil.rmtree(self.tmp, ignore_errors=True)


def outside_case(exe):
    run = Run(exe)
    elsewhere = os.path.join(run.tmp, "elsewhere")
    write(os.path.join(elsewhere, "pic.png"), PNG)
    write(os.path.join(elsewhere, "style.css"), "body { background-color: red }")
    write(os.path.join(elsewhere, "page.htm"), "<p>ELSEWHERE</p>")
    write(os.path.join(run.cwd, "elsewhere", "pic.png"), PNG)
    write(os.path.join(run.set, "Own.png"), PNG)
    write(os.path.join(run.set, "Lessons", "Own.css"), "p { color: blue }")
    os.symlink(os.path.join(elsewhere, "pic.png"), os.path.join(run.set, "Keyboard.png"))
    os.symlink(elsewhere, os.path.join(run.set, "Lessons", "Out"))
    os.symlink("../../elsewhere/pic.png", os.path.join(run.set, "Lessons", "Up.png"))
    # Every name a page can ask the viewer to read, each leading out.
    refused = [
        "../elsewhere/pic.png", elsewhere + "/pic.png", "file://" + elsewhere + "/pic.png",
        elsewhere + "/style.css", "../elsewhere/style.css", "Keyboard.png", "Lessons/Out/pic.png",
        "Lessons/Up.png", "Lessons/Out/PIC.PNG", "/etc/passwd", "file:///etc/passwd", "../elsewhere/back.png", elsewhere + "/cell.png",
    ]
    chapters = (
        "<html><head>"
        f'<link rel="stylesheet" type="text/css" href="{elsewhere}/style.css">'
        '<link rel="stylesheet" href="../elsewhere/style.css"><link rel="stylesheet" href="Lessons/Own.css">'
        "</head><body background=\"../elsewhere/back.png\"><p>Own chapters</p>"
        f'<img src="../elsewhere/pic.png"><img src="{elsewhere}/pic.png"><img src="file://{elsewhere}/pic.png">'
        '<img src="Keyboard.png"><img src="Own.png"><img src="OWN.PNG">'
        f'<table><tr><td background="{elsewhere}/cell.png">cell</td></tr></table>'
        "</body></html>")
    contents = (
        "<html><body><p>Own contents</p>"
        '<img src="Lessons/Out/pic.png"><img src="Lessons/Out/PIC.PNG"><img src="Lessons/Up.png"><img src="/etc/passwd">'
        '<img src="file:///etc/passwd"><img src="/etc/passwd"><img src="Keyboard.png">'
        "</body></html>")
    # HTMLLOAD= keeps 20 characters of each name.
    run.content("HTMLLOAD=1=/etc/keyfolio.htm=../elsewhere/p.htm\r\n",
                {"Chapters.htm": chapters, "Contents.htm": contents})
    trace = os.path.join(run.tmp, "trace")
    process = run.start(["--quit-after", "6000"], strace=trace)
    try:
        process.wait(timeout=120)
    except subprocess.TimeoutExpired:
        process.kill()
        fail("the program did not end", run.read_log())
    log = run.read_log()
    if process.returncode != 0:
        with open(run.stderr, encoding="utf-8", errors="replace") as f:
            fail(f"exit status {process.returncode}: {f.read()[-2000:]}", log)
    with open(trace, encoding="utf-8", errors="replace") as f:
        opened = [line for line in f if "open" in line]
    if not any("Chapters.htm" in line for line in opened):
        fail("the trace does not show the pages being read")
    # (/etc/passwd is read by the C library for the user's name: the page's
    # absolute names are checked through the ones into "elsewhere".)
    for needle in ("elsewhere", "keyfolio.htm", "Keyboard.png", "Up.png", "Lessons/Out"):
        hits = [line.strip() for line in opened if needle in line]
        if hits:
            fail(f"opened outside the set ({needle}):\n" + "\n".join(hits[:10]), log)
    outside = text(9754)
    messages = refused + ["/etc/keyfolio.htm", "../elsewhere/p.htm"]
    for name in messages:
        line = f"{outside} {name}"
        count = sum(1 for entry in log.splitlines() if entry.endswith(line))
        if count != 1:
            fail(f"{count} messages name {name!r} (one expected)", log)
    for own in ("Own.png", "OWN.PNG", "Lessons/Own.css"):
        if f" {own}\n" in log:
            fail(f"the set's own {own} was refused", log)
    print(f"nothing outside opened ({len(opened)} opens traced); {len(messages)} refusals, one message each")
    run.close()


def nested_case(exe, what):
    if what == "tables":
        page = "<table><tr><td>" * 300 + "x" + "</td></tr></table>" * 300
        expected = text(9787).replace("%d", "12") + " Contents.htm"
    else:
        tags = ["<b>", "<i>", "<font color=red>"]
        page = "".join(tags[i % 3] for i in range(100000)) + "x"
        expected = text(9787).replace("%d", "256") + " Contents.htm"
    sanitized = b"asan" in subprocess.run(["ldd", exe], capture_output=True).stdout
    # Under the sanitizers the clean exit itself is slower.
    bound = 3.0 if sanitized else 1.0
    for delay in (None, 0.3, 1.0, 2.0):
        run = Run(exe)
        run.content("", {"Contents.htm": page, "Chapters.htm": "<p>Chapters</p>"})
        process = run.start([])
        started = time.monotonic()
        if delay is None:
            # Refused with its message, and the window goes on.
            while expected not in run.read_log():
                if time.monotonic() - started > 60 or process.poll() is not None:
                    process.kill()
                    fail("no message refused the page", run.read_log())
                time.sleep(0.05)
        else:
            # The window is up (its temporary folder made), then the signal.
            while not any(n.startswith("keyfolio-") for n in os.listdir(run.tmp)):
                if time.monotonic() - started > 60 or process.poll() is not None:
                    process.kill()
                    fail("the program did not start")
                time.sleep(0.02)
            time.sleep(delay)
        sent = time.monotonic()
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            fail(f"SIGTERM {delay}s after start did not end the program", run.read_log())
        took = time.monotonic() - sent
        if took > bound:
            fail(f"SIGTERM {delay}s after start took {took:.2f}s to end the program (at most {bound}s)")
        print(f"{what}: SIGTERM {'after the refusal' if delay is None else f'{delay}s after start'}: "
              f"ended in {took:.2f}s")
        run.close()


def main():
    exe, case = sys.argv[1], sys.argv[2]
    if case == "outside":
        if not shutil.which("strace"):
            print("SKIP: no strace")
            sys.exit(77)
        outside_case(exe)
    else:
        nested_case(exe, case)


if __name__ == "__main__":
    main()
