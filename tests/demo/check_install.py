#!/usr/bin/env python3
"""Installs the build into a fresh prefix and checks the layout of a desktop
program: P/bin/keyfolio, the demo set under P/share/keyfolio/demo (the same
bytes as the built set), a valid desktop entry under P/share/applications
and an SVG icon under P/share/icons. Then starts the installed program
offscreen with no argument and ends it with SIGTERM: it takes the installed
set, so its settings and cache folders are the XDG ones (made on first use)
although P/bin is writable; given a data folder instead, it keeps them in
P/bin and the data folder, and makes no XDG folder.

usage: check_install.py BUILD_DIR MANIFEST

MANIFEST is the build's sha256sum list of the set.
"""
import hashlib
import os
import glob
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

FAILURES = []


def check(cond, text):
    if not cond:
        FAILURES.append(text)
        print("FAIL " + text)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def run_until_up(exe, args, home):
    """Starts the program, waits for its private temporary folder (it is up),
    ends it with SIGTERM; the exit status, or None when it never came up."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", TMPDIR=home,
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"))
    p = subprocess.Popen([exe] + args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    up = False
    for _ in range(300):
        if glob.glob(os.path.join(home, "keyfolio-*")):
            up = True
            break
        if p.poll() is not None:
            break
        time.sleep(0.1)
    time.sleep(0.5)
    p.send_signal(signal.SIGTERM)
    try:
        rc = p.wait(timeout=30)
    except subprocess.TimeoutExpired:
        p.kill()
        rc = p.wait()
    return rc if up else None


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    build, manifest = sys.argv[1:]
    listed = dict(reversed(l.rstrip("\n").split("  ", 1)) for l in open(manifest))
    prefix = tempfile.mkdtemp(prefix="kf-install-")
    try:
        p = subprocess.run(["cmake", "--install", build, "--prefix", prefix], capture_output=True, text=True)
        check(p.returncode == 0, "cmake --install: %s" % p.stderr)
        exe = os.path.join(prefix, "bin", "keyfolio")
        check(os.path.isfile(exe) and os.access(exe, os.X_OK), "no executable bin/keyfolio")
        demo = os.path.join(prefix, "share", "keyfolio", "demo")
        installed = sorted(os.listdir(demo)) if os.path.isdir(demo) else []
        check(installed == sorted(listed), "installed set %s, the manifest %s" % (installed, sorted(listed)))
        for name in installed:
            check(digest(os.path.join(demo, name)) == listed.get(name), "%s differs when installed" % name)
        check(os.access(os.path.join(demo, "KDHELLO.SH"), os.X_OK), "the set's program lost its mode")
        entry = os.path.join(prefix, "share", "applications", "keyfolio.desktop")
        v = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        check(v.returncode == 0, "desktop-file-validate: %s%s" % (v.stdout, v.stderr))
        fields = dict(l.split("=", 1) for l in open(entry).read().splitlines() if "=" in l)
        check(fields.get("Exec", "").split()[0] == "keyfolio" and fields.get("Icon") == "keyfolio",
              "Exec %r, Icon %r" % (fields.get("Exec"), fields.get("Icon")))
        icon = os.path.join(prefix, "share", "icons", "hicolor", "scalable", "apps", "keyfolio.svg")
        try:
            root = ET.parse(icon).getroot()
            check(root.tag == "{http://www.w3.org/2000/svg}svg" and root.get("viewBox"), "icon root %s" % root.tag)
            check(len(list(root.iter())) > 5, "the icon draws nothing")
        except (OSError, ET.ParseError) as e:
            check(False, "icon: %s" % e)
        for label, args in (("no argument", []), ("a data folder given", [demo])):
            home = tempfile.mkdtemp(prefix="kf-home-", dir=prefix)
            rc = run_until_up(exe, args, home)
            check(rc == 0, "%s: the installed program exited with %s" % (label, rc))
            xdg = [os.path.isdir(os.path.join(home, d, "keyfolio")) for d in ("config", "cache")]
            check(xdg == ([True, True] if not args else [False, False]),
                  "%s: XDG settings and cache folders made: %s" % (label, xdg))
            added = sorted(set(os.listdir(demo)) - set(installed))
            if not args:
                check(added == [], "the program wrote into the installed set: %s" % added)
            else:
                # Named explicitly and writable, the folder is its own cache: only
                # the song-type index and wave overviews may appear there.
                check(all(n.upper().endswith(("TYPES.BIN", ".OVU")) for n in added),
                      "%s: unexpected files in the set: %s" % (label, added))
            check(all(digest(os.path.join(demo, n)) == listed.get(n) for n in installed),
                  "%s: the program changed a file of the set" % label)
        size = sum(os.path.getsize(os.path.join(demo, n)) for n in installed)
        print("installed %d files of the demo set (%d bytes), the entry and the icon under %s" % (len(installed), size, prefix))
    finally:
        shutil.rmtree(prefix, ignore_errors=True)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
