#!/usr/bin/env python3
"""Start-up on a desktop: the time to the window on the screen and to the
first song loaded, beside a bare Qt window.

startup_desktop.py KEYFOLIO BARE_WINDOW DEMO_FOLDER [RUNS] [--before OTHER_KEYFOLIO]

Run inside a desktop session (an X server and a sound server: `. DIR/env`
after /work/shared/tools/desktop-session DIR), with no other program
mapping windows. Each run starts the bare window and the program (and the
--before build), one after the other, on a private copy of the program
folder; printed per kind are the medians of the time from exec to the
first top-level window the X server maps, and for the program the time to
its "started" event (the first song loaded; the message log is read every
millisecond), on the demo set and on a generated set of 400 songs, with the
median of each run's first-song time over the bare window's in the same run.
The program quits 1.5 s after start-up, the bare window at once.
"""
import ctypes
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from startup_bench import big_set, read_args  # noqa: E402

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class MapWatcher:
    """The times at which the X server maps top-level windows."""

    def __init__(self):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            raise SystemExit("no X display: run inside a desktop session")
        self.x.XSelectInput(self.display, self.x.XDefaultRootWindow(self.display), SUBSTRUCTURE_NOTIFY_MASK)
        self.x.XFlush(ctypes.c_void_p(self.display))
        self.event = (ctypes.c_long * 24)()

    def first_map_after(self, start, timeout):
        """The time of the first top-level map (not override-redirect) after `start`."""
        import select
        fd = self.x.XConnectionNumber(self.display)
        deadline = start + timeout
        while time.perf_counter() < deadline:
            while self.x.XPending(self.display):
                self.x.XNextEvent(self.display, self.event)
                now = time.perf_counter()
                # XMapEvent: type, serial, send_event, display, event, window, override_redirect.
                if ctypes.c_int.from_buffer(self.event).value == MAP_NOTIFY:
                    override = ctypes.c_int.from_buffer(self.event, 6 * ctypes.sizeof(ctypes.c_long)).value
                    if not override and now >= start:
                        return now
            select.select([fd], [], [], 0.001)
        return None

    def drain(self):
        while self.x.XPending(self.display):
            self.x.XNextEvent(self.display, self.event)


def watch_log(path, needle, start, found, stop):
    while not stop.is_set():
        try:
            with open(path) as f:
                if needle in f.read():
                    found.append(time.perf_counter() - start)
                    return
        except OSError:
            pass
        time.sleep(0.001)


def measure(watcher, cmd, env, log):
    watcher.drain()
    if log and os.path.exists(log):
        os.remove(log)
    found, stop = [], threading.Event()
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    reader = None
    if log:
        reader = threading.Thread(target=watch_log, args=(log, "event\tstarted", start, found, stop))
        reader.start()
    mapped = watcher.first_map_after(start, 30)
    proc.wait(timeout=60)
    stop.set()
    if reader:
        reader.join()
    return (mapped - start if mapped else float("nan")), (found[0] if found else float("nan"))


def main():
    exe, bare, demo, runs, before = read_args(sys.argv[1:])
    tmp = tempfile.mkdtemp()
    try:
        log = os.path.join(tmp, "log")
        env = dict(os.environ, XDG_CONFIG_HOME=tmp + "/config", XDG_CACHE_HOME=tmp + "/cache", KEYFOLIO_MESSAGE_LOG=log)
        big = os.path.join(tmp, "big400")
        os.makedirs(big)
        big_set(demo, big, 400)
        kinds = [("bare Qt window", [bare], None)]
        for name, path in [("keyfolio", exe)] + ([("before", before)] if before else []):
            bindir = os.path.join(tmp, name)
            os.makedirs(bindir)
            prog = shutil.copy(path, os.path.join(bindir, "keyfolio"))
            for set_name, folder in (("demo", demo), ("400 songs", big)):
                cmd = [prog, "--quit-after", "1500", folder]
                # The first start writes the settings and the song-type index.
                subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
                kinds.append(("%s, %s" % (name, set_name), cmd, log))
        watcher = MapWatcher()
        results = {name: [] for name, _, _ in kinds}
        for _ in range(runs):
            for name, cmd, kind_log in kinds:
                results[name].append(measure(watcher, cmd, env, kind_log))
        bare_shown = [r[0] for r in results["bare Qt window"]]
        print("%-22s %14s %14s %16s" % ("median of %d" % runs, "window shown s", "first song s", "song / bare"))
        for name, _, kind_log in kinds:
            shown = statistics.median(r[0] for r in results[name])
            if kind_log:
                song = statistics.median(r[1] for r in results[name])
                ratio = statistics.median(r[1] / b for r, b in zip(results[name], bare_shown))
                print("%-22s %14.3f %14.3f %15.2fx" % (name, shown, song, ratio))
            else:
                print("%-22s %14.3f %14s %16s" % (name, shown, "-", "-"))
        print("load average %.2f %.2f %.2f" % os.getloadavg())
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
