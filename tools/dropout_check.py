#!/usr/bin/env python3
"""Does the sound hold on a busy machine?

Plays a demo MIDI song through the real program and its built-in
synthesizer, and the same MIDI file through the `fluidsynth` program (same
SoundFont), each recorded from the sound server (parecord on a PulseAudio
null sink), while stress-ng keeps the machine busy. Every note onset heard
(aubioonset) is compared with the onsets of the same file rendered offline
by `fluidsynth -F` (exact timing): after the best common offset, the share
of notes within 25 ms of their time, and the drift (the error of the last
notes against the first ones).

  dropout_check.py KEYFOLIO_EXE DEMO_FOLDER [--song 7] [--no-load] [--keep DIR]
                   [--session-tool PATH] [--runs N] [--goal 90]

Needs a desktop session with sound (DISPLAY and XDG_RUNTIME_DIR, e.g. `. DIR/env`
after `desktop-session DIR`, or --session-tool PATH to start one), stress-ng,
sox, aubio-tools and fluidsynth. Exit status 0 when the program reaches the
goal with less than 25 ms of drift. Takes a few minutes (real time).
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"
WINDOW = 0.025
STRESS = ["stress-ng", "--cpu", "16", "--vm", "8", "--vm-bytes", "256M", "--io", "4", "--quiet"]


def onsets(wav):
    out = subprocess.run(["aubioonset", "-i", wav, "-M", "0.05"], capture_output=True, text=True, check=True).stdout
    return [float(x) for x in out.split()]


def record(path, env):
    return subprocess.Popen(["parecord", "-d", "cap.monitor", "--file-format=wav", "--rate=44100", "--channels=2",
                             path], env=env)


def stop_record(rec):
    time.sleep(0.7)
    rec.send_signal(signal.SIGINT)
    rec.wait(timeout=10)


def play_program(args, work, name):
    case = os.path.join(work, name)
    os.makedirs(os.path.join(case, "bin"))
    shutil.copy(args.exe, os.path.join(case, "bin", "keyfolio"))
    content = os.path.join(case, "content")
    shutil.copytree(args.demo, content)
    prefix = "KD"
    for line in open(os.path.join(content, "DEFINE.TXT"), encoding="latin-1"):
        if line.startswith("PREFIX="):
            prefix = line.split("=", 1)[1].strip()
    with open(os.path.join(case, "bin", prefix + "_ZBP.INI"), "wb") as f:
        f.write(b"[Input Ports]\r\n[Output Ports]\r\nBuilt-in Synthesizer\r\n")
    env = dict(os.environ, KEYFOLIO_MESSAGE_LOG=os.path.join(case, "log"),
               XDG_CONFIG_HOME=os.path.join(case, "config"), XDG_CACHE_HOME=os.path.join(case, "cache"), TMPDIR=case)
    wav = os.path.join(case, "capture.wav")
    rec = record(wav, env)
    time.sleep(0.5)
    subprocess.run([os.path.join(case, "bin", "keyfolio"), content, "--play-song", str(args.song),
                    "--quit-at-song-end"], env=env, timeout=240, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    stop_record(rec)
    return wav


def play_fluidsynth(midi, work, name, seconds):
    wav = os.path.join(work, name + ".wav")
    rec = record(wav, os.environ)
    time.sleep(0.5)
    # Without a shell it still waits after the file has played: give it the
    # song's length and half as much again.
    synth = subprocess.Popen(["fluidsynth", "-n", "-i", "-q", "-a", "pulseaudio", "-g", "0.6", SOUNDFONT, midi],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        synth.wait(timeout=seconds * 1.5 + 3)
    except subprocess.TimeoutExpired:
        synth.terminate()
        synth.wait(timeout=10)
    stop_record(rec)
    return wav


def score(ref, heard):
    """(share within WINDOW, drift ms at the last note, offset s) for the best offset."""
    if not ref or not heard:
        return 0.0, float("nan"), 0.0
    candidates = {round(h - r, 3) for r in ref[:12] for h in heard[:40]}

    def matched(off):
        pairs = []
        for r in ref:
            h = min(heard, key=lambda x: abs(x - r - off))
            if abs(h - r - off) <= WINDOW:
                pairs.append((r, h - r - off))
        return pairs

    best = max(candidates, key=lambda off: len(matched(off)))
    pairs = matched(best)
    # Drift: where the notes lie at the end of the song against its start
    # (median error of the last matched notes minus that of the first ones);
    # a stretch lost to a stall that the stream makes up is not drift.
    k = max(1, min(5, len(pairs) // 4))
    if len(pairs) < 2:
        return len(pairs) / len(ref), float("nan"), best
    first = sorted(e for _, e in pairs[:k])[k // 2]
    last = sorted(e for _, e in pairs[-k:])[k // 2]
    return len(pairs) / len(ref), (last - first) * 1000, best


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("exe")
    ap.add_argument("demo")
    ap.add_argument("--song", type=int, default=7)
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("--goal", type=float, default=90.0)
    ap.add_argument("--no-load", action="store_true")
    ap.add_argument("--keep")
    ap.add_argument("--session-tool")
    args = ap.parse_args()
    work = args.keep or tempfile.mkdtemp(prefix="kf-dropout-")
    os.makedirs(work, exist_ok=True)
    session = None
    if args.session_tool:
        session = os.path.join(work, "session")
        subprocess.run([args.session_tool, session], check=True)
        for item in open(os.path.join(session, "env")).read().replace("export ", "").split():
            k, v = item.split("=", 1)
            os.environ[k] = v
    stress = None
    try:
        midi = os.path.join(args.demo, "KD%03d.MID" % args.song)
        ref_wav = os.path.join(work, "reference.wav")
        subprocess.run(["fluidsynth", "-n", "-i", "-q", "-F", ref_wav, "-r", "44100", "-g", "0.6", SOUNDFONT, midi],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ref = onsets(ref_wav)
        print("reference: %d onsets over %.2f s (fluidsynth -F)" % (len(ref), ref[-1] - ref[0]))
        if not args.no_load:
            stress = subprocess.Popen(STRESS, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      start_new_session=True)
            time.sleep(5)
            print("load: " + " ".join(STRESS[1:-1]) + "; load average %.1f" % os.getloadavg()[0])
        ok = True
        for run in range(1, args.runs + 1):
            for who, play in (("keyfolio", lambda n: play_program(args, work, n)),
                              ("fluidsynth", lambda n: play_fluidsynth(midi, work, n, ref[-1]))):
                wav = play("%s-%d" % (who, run))
                heard = onsets(wav)
                share, drift, off = score(ref, heard)
                print("run %d %-10s %5.1f %% of %d notes within %d ms, drift %+6.1f ms, %d onsets heard" % (
                    run, who, 100 * share, len(ref), WINDOW * 1000, drift, len(heard)))
                if who == "keyfolio":
                    ok &= 100 * share >= args.goal and abs(drift) < WINDOW * 1000
        print("PASS" if ok else "FAIL")
        return 0 if ok else 1
    finally:
        if stress:
            os.killpg(stress.pid, signal.SIGTERM)
            stress.wait(timeout=30)
        if session:
            subprocess.run([os.path.join(os.path.dirname(args.session_tool), "stop-session"), session])
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
