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

  dropout_check.py KEYFOLIO_EXE DEMO_FOLDER [--song 7] [--no-load | --load "STRESS-NG ARGS"] [--keep DIR]
                   [--session-tool PATH] [--runs N] [--goal 90] [--stop-at S [--stop-ms MS]]

Needs a desktop session with sound (DISPLAY and XDG_RUNTIME_DIR, e.g. `. DIR/env`
after `desktop-session DIR`, or --session-tool PATH to start one), stress-ng,
sox, aubio-tools and fluidsynth. Exit status 0 when the program reaches the
goal with less than 25 ms of drift. Takes a few minutes (real time).

Whose gap: each silence of the program's recording that the reference does
not have is listed, beside what the program says of its own stream at exit
(underruns; waits in which the device took nothing for longer than the
buffer plays: the sound server stalled; periods it rendered late: the
program fell behind) and, with --server-log, the sound server's own count
of underruns of the program's stream (its debug log, turned on for the run).

--stop-at freezes the program once (SIGSTOP, --stop-ms later SIGCONT) so that
the server's stream runs dry at a known moment: the silence that follows is
the stall plus however long the stream takes to come back (the program alone).
"""
import argparse
import os
import signal
import subprocess
import sys
import time
import wave

import desktop_audio

SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"
WINDOW = 0.025
STRESS = ["stress-ng", "--cpu", "16", "--vm", "8", "--vm-bytes", "256M", "--io", "4", "--quiet"]


def onsets(wav):
    return desktop_audio.onsets(wav, "-M", "0.05")


def stop_record(rec):
    desktop_audio.stop_record(rec, settle=0.7)


def play_program(args, work, name):
    case = os.path.join(work, name)
    exe, content = desktop_audio.install(args.exe, args.demo, case)
    env = desktop_audio.program_env(case, KEYFOLIO_MESSAGE_LOG=os.path.join(case, "log"))
    wav = os.path.join(case, "capture.wav")
    rec = desktop_audio.record(wav, env)
    time.sleep(0.5)
    with open(os.path.join(case, "stderr"), "w") as err:
        proc = subprocess.Popen([exe, content, "--play-song", str(args.song), "--quit-at-song-end"], env=env,
                                stdout=subprocess.DEVNULL, stderr=err)
        if args.stop_at:
            # The program frozen for a moment: the server's stream of it runs dry
            # (an underrun on demand), and how soon the sound comes back shows.
            time.sleep(args.stop_at)
            proc.send_signal(signal.SIGSTOP)
            time.sleep(args.stop_ms / 1000)
            proc.send_signal(signal.SIGCONT)
        proc.wait(timeout=240)
    stop_record(rec)
    said = [l.split("keyfolio: ", 1)[1].strip() for l in open(os.path.join(case, "stderr")) if "keyfolio: sound:" in l]
    print("    the program: " + (said[0] if said else "no underrun, no wait for the device, no late period"))
    return wav


def envelope(path, step=0.05):
    """Peak level (0..1) of each `step` seconds of a 16-bit wave."""
    w = wave.open(path)
    n, ch, rate = w.getnframes(), w.getnchannels(), w.getframerate()
    data = memoryview(w.readframes(n)).cast("h")
    hop = int(rate * step) * ch
    return [max(map(abs, data[i:i + hop]), default=0) / 32768.0 for i in range(0, len(data), hop)]


def gaps(ref_wav, wav, offset, step=0.05, floor=10 ** (-55 / 20), least=0.2):
    """Silences of `wav` of at least `least` s where the reference (moved by
    `offset` s) sounds: (start s in the song, length s)."""
    ref, got = envelope(ref_wav, step), envelope(wav, step)
    shift = int(round(offset / step))
    out, run = [], 0
    for i in range(len(ref)):
        j = i + shift
        quiet = 0 <= j < len(got) and got[j] < floor and ref[i] >= floor
        if quiet:
            run += 1
        if (not quiet or i == len(ref) - 1) and run:
            if run * step >= least:
                out.append(((i - run) * step, run * step))
            run = 0
    return out


def server_underruns(log, since):
    """Underruns of client streams the sound server logged after byte `since`,
    by stream name (its debug lines: "Implicit underrun of 'NAME'")."""
    counts = {}
    with open(log, errors="replace") as f:
        f.seek(since)
        for line in f:
            if "underrun of '" in line:
                name = line.rsplit("underrun of '", 1)[1].rstrip().rstrip("'")
                counts[name] = counts.get(name, 0) + 1
    return counts


def play_fluidsynth(midi, work, name, seconds):
    wav = os.path.join(work, name + ".wav")
    rec = desktop_audio.record(wav, os.environ)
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
    ap.add_argument("--load", help="stress-ng's arguments in place of the default load, e.g. \"--cpu 32 --vm 8 "
                    "--vm-bytes 512M --io 8\"")
    ap.add_argument("--keep")
    ap.add_argument("--stop-at", type=float, help="freeze the program this many seconds after its start (SIGSTOP)")
    ap.add_argument("--stop-ms", type=float, default=300, help="for so long (with --stop-at)")
    ap.add_argument("--session-tool")
    ap.add_argument("--server-log", help="the sound server's log (desktop-session DIR/pa.log)")
    args = ap.parse_args()
    with desktop_audio.work_folder(args.keep, "kf-dropout-", args.session_tool) as work:
        return run(args, work)


def run(args, work):
    stress = None
    try:
        midi = os.path.join(args.demo, "KD%03d.MID" % args.song)
        ref_wav = os.path.join(work, "reference.wav")
        subprocess.run(["fluidsynth", "-n", "-i", "-q", "-F", ref_wav, "-r", "44100", "-g", "0.6", SOUNDFONT, midi],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ref = onsets(ref_wav)
        print("reference: %d onsets over %.2f s (fluidsynth -F)" % (len(ref), ref[-1] - ref[0]))
        if not args.no_load:
            load = ["stress-ng"] + args.load.split() + ["--quiet"] if args.load else STRESS
            stress = subprocess.Popen(load, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      start_new_session=True)
            time.sleep(5)
            print("load: " + " ".join(load[1:-1]) + "; load average %.1f" % os.getloadavg()[0])
        ok = True
        if args.server_log:
            # Debug level: the server names each underrun of a client's stream.
            subprocess.run(["pactl", "load-module", "module-cli-protocol-unix"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            subprocess.run(["pacmd", "set-log-level", "4"], stdout=subprocess.DEVNULL, check=True)
        for run in range(1, args.runs + 1):
            for who, play in (("keyfolio", lambda n: play_program(args, work, n)),
                              ("fluidsynth", lambda n: play_fluidsynth(midi, work, n, ref[-1])))[:1 if args.stop_at else 2]:
                since = os.path.getsize(args.server_log) if args.server_log else 0
                wav = play("%s-%d" % (who, run))
                heard = onsets(wav)
                share, drift, off = score(ref, heard)
                print("run %d %-10s %5.1f %% of %d notes within %d ms, drift %+6.1f ms, %d onsets heard" % (
                    run, who, 100 * share, len(ref), WINDOW * 1000, drift, len(heard)))
                silent = gaps(ref_wav, wav, off)
                print("    silences the song does not have: " +
                      (", ".join("%.2f s long at %.2f s" % (d, t) for t, d in silent) or "none"))
                if args.server_log:
                    counts = server_underruns(args.server_log, since)
                    print("    the sound server: underruns " +
                          (", ".join("%d of '%s'" % (n, k) for k, n in sorted(counts.items())) or "none"))
                if who == "keyfolio":
                    ok &= 100 * share >= args.goal and abs(drift) < WINDOW * 1000
        print("PASS" if ok else "FAIL")
        return 0 if ok else 1
    finally:
        if stress:
            os.killpg(stress.pid, signal.SIGTERM)
            stress.wait(timeout=30)


if __name__ == "__main__":
    sys.exit(main())
