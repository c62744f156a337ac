#!/usr/bin/env python3
"""Installs the build into a fresh prefix and checks the layout of a desktop
program: P/bin/keyfolio, the demo set under P/share/keyfolio/demo (the same
bytes as the built set), a valid desktop entry under P/share/applications
and an SVG icon under P/share/icons.

usage: check_install.py BUILD_DIR BUILT_SET
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

FAILURES = []


def check(cond, text):
    if not cond:
        FAILURES.append(text)
        print("FAIL " + text)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    build, built = sys.argv[1:]
    prefix = tempfile.mkdtemp(prefix="kf-install-")
    try:
        p = subprocess.run(["cmake", "--install", build, "--prefix", prefix], capture_output=True, text=True)
        check(p.returncode == 0, "cmake --install: %s" % p.stderr)
        exe = os.path.join(prefix, "bin", "keyfolio")
        check(os.path.isfile(exe) and os.access(exe, os.X_OK), "no executable bin/keyfolio")
        demo = os.path.join(prefix, "share", "keyfolio", "demo")
        installed = sorted(os.listdir(demo)) if os.path.isdir(demo) else []
        check(installed == sorted(os.listdir(built)), "installed set %s" % installed)
        for name in installed:
            check(digest(os.path.join(demo, name)) == digest(os.path.join(built, name)), "%s differs when installed" % name)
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
        size = sum(os.path.getsize(os.path.join(demo, n)) for n in installed)
        print("installed %d files of the demo set (%d bytes), the entry and the icon under %s" % (len(installed), size, prefix))
    finally:
        shutil.rmtree(prefix, ignore_errors=True)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
