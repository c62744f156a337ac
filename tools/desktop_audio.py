"""What the checks that run the real program share: a work folder (and a
desktop session of its own, if asked), a private copy of the program and the
content set, recording the sound server, and note onsets.

The scripts in this folder import it by name (their own folder is on the
path); one elsewhere puts this folder on sys.path first.
"""
import contextlib
import os
import shutil
import signal
import subprocess
import tempfile
import time


@contextlib.contextmanager
def work_folder(keep, prefix, session_tool=None):
    """A work folder: `keep` (kept afterwards) or a new temporary one (removed).
    With `session_tool`, a desktop session is started in it first and its
    environment taken into os.environ; it is stopped on the way out."""
    work = keep or tempfile.mkdtemp(prefix=prefix)
    os.makedirs(work, exist_ok=True)
    session = None
    if session_tool:
        session = os.path.join(work, "session")
        subprocess.run([session_tool, session], check=True)
        for item in open(os.path.join(session, "env")).read().replace("export ", "").split():
            k, v = item.split("=", 1)
            os.environ[k] = v
    try:
        yield work
    finally:
        if session:
            subprocess.run([os.path.join(os.path.dirname(session_tool), "stop-session"), session])
        if not keep:
            shutil.rmtree(work, ignore_errors=True)


def install(exe, demo, case):
    """Copies the program to CASE/bin/keyfolio and the content set to
    CASE/content, with the built-in synthesizer named in the settings (no
    output question). Returns (program, content)."""
    bin_dir = os.path.join(case, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    program = os.path.join(bin_dir, "keyfolio")
    shutil.copy(exe, program)
    content = os.path.join(case, "content")
    shutil.rmtree(content, ignore_errors=True)  # a kept folder's earlier run
    shutil.copytree(demo, content)
    prefix = "KD"
    for line in open(os.path.join(content, "DEFINE.TXT"), encoding="latin-1"):
        if line.startswith("PREFIX="):
            prefix = line.split("=", 1)[1].strip()
    with open(os.path.join(bin_dir, prefix + "_ZBP.INI"), "wb") as f:
        f.write(b"[Input Ports]\r\n[Output Ports]\r\nBuilt-in Synthesizer\r\n")
    return program, content


def program_env(case, **extra):
    """The environment for a program installed in `case`: its settings, cache
    and temporary files stay there."""
    return dict(os.environ, XDG_CONFIG_HOME=os.path.join(case, "config"),
                XDG_CACHE_HOME=os.path.join(case, "cache"), TMPDIR=case, **extra)


def record(path, env):
    """Starts recording the sound server's null sink to the wave `path`."""
    return subprocess.Popen(["parecord", "-d", "cap.monitor", "--file-format=wav", "--rate=44100", "--channels=2",
                             path], env=env)


def stop_record(rec, settle=0.5):
    """Stops a recording `settle` seconds from now (the sound's tail)."""
    time.sleep(settle)
    rec.send_signal(signal.SIGINT)
    rec.wait(timeout=10)


def onsets(wav, *options):
    """Note onsets (seconds) that aubioonset hears in `wav`."""
    out = subprocess.run(["aubioonset", "-i", wav, *options], capture_output=True, text=True, check=True).stdout
    return [float(x) for x in out.split()]


class Marker:
    """A stream of silence through the sound server, at a small latency, into
    which mark() puts a short full-scale click and returns the monotonic time
    at which it was handed over: a check finds the click on its recording
    (find_mark) and so places its clock there. Kept running from the start,
    the stream has its short latency by the time of the mark (a sink that ran
    with a long block takes it after that block). The server's own latency (a
    few ms) makes the times measured from a mark that much shorter."""

    RATE, CHUNK = 44100, 441  # 10 ms

    def __init__(self, env):
        import threading
        self._player = subprocess.Popen(["pacat", "--playback", "--raw", "--format=s16le", "--rate=%d" % self.RATE,
                                         "--channels=2", "--latency-msec=5"], stdin=subprocess.PIPE, env=env)
        self._lock = threading.Lock()
        self._click = None
        self._at = None
        self._done = threading.Event()
        self._stop = False
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        start = time.monotonic()
        n = 0
        while not self._stop:
            with self._lock:
                click, self._click = self._click, None
            if click:
                self._at = time.monotonic()
                self._player.stdin.write(click)
                self._done.set()
            self._player.stdin.write(b"\0" * (4 * self.CHUNK))
            self._player.stdin.flush()
            n += 1
            time.sleep(max(0.0, start + n * self.CHUNK / self.RATE - time.monotonic()))

    def mark(self, ms=20):
        self._done.clear()
        with self._lock:
            self._click = b"\xff\x7f\xff\x7f" * (self.RATE * ms // 1000)
        self._done.wait(timeout=5)
        return self._at

    def close(self):
        self._stop = True
        self._thread.join(timeout=5)
        self._player.stdin.close()
        self._player.wait(timeout=10)


def find_mark(samples, start=0, end=None, level=0.9):
    """The first frame in samples[start:end] (mono, -1..1) of a click that
    Marker.mark played, or None."""
    import numpy as np
    hits = np.flatnonzero(samples[start:end] > level)
    return int(hits[0]) + start if len(hits) else None

