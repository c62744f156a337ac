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


def mark_recording(env, ms=20, warm=3.0):
    """Plays a short full-scale click through the sound server with a small
    latency and returns the monotonic time at which it was handed over, so
    that a check can place the clock on its recording (find it with
    find_mark). Silence is played at the clock's pace for `warm` seconds
    first: a sink that was running with a long block takes the new stream's
    short latency only after that block. The server's own latency (a few ms)
    makes the times measured from the mark that much shorter."""
    rate, chunk = 44100, 441  # 10 ms
    player = subprocess.Popen(["pacat", "--playback", "--raw", "--format=s16le", "--rate=%d" % rate,
                               "--channels=2", "--latency-msec=5"], stdin=subprocess.PIPE, env=env)
    start = time.monotonic()
    n = 0
    while n * chunk / rate < warm:
        player.stdin.write(b"\0" * (4 * chunk))
        player.stdin.flush()
        n += 1
        time.sleep(max(0.0, start + n * chunk / rate - time.monotonic()))
    at = time.monotonic()
    player.stdin.write(b"\xff\x7f\xff\x7f" * (rate * ms // 1000))
    player.stdin.close()
    player.wait(timeout=10)
    return at


def find_mark(samples, rate=44100, level=0.9):
    """The first frame of the click mark_recording played (mono samples in
    -1..1), or None."""
    for i, x in enumerate(samples):
        if x > level:
            return i
    return None

