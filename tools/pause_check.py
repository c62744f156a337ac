#!/usr/bin/env python3
"""Pause and resume of an audio song, as a listener hears it.

Plays the demo's song 1 (its wave, audio only) through the real program,
records the sound server (parecord), chooses Play > Pause after a few
seconds and again two seconds later, and measures on the capture:
  - the sound before the pause and after it, each placed in the song's wave
    by cross-correlation: the audio resumes at the position it paused at;
  - how long after the keys were sent each is heard: a click played
    through the sound server at a known moment just before places the clock
    on the recording;
  - how much longer after its command the resume is heard than the pause.

  pause_check.py KEYFOLIO_EXE DEMO_FOLDER [--keep DIR] [--session-tool PATH]

Needs a desktop session with sound (DISPLAY, XDG_RUNTIME_DIR: `. DIR/env`
after `desktop-session DIR`, or --session-tool PATH), xdotool, and numpy
(Debian's python3-numpy: run it with /usr/bin/python3).
Exit status 0 when the sound resumes at the paused position (within 10 ms)
and no more than 100 ms later after its command than the pause.
"""
import argparse
import os
import subprocess
import sys
import time
import wave

import numpy as np

import desktop_audio

RATE = 44100


def mono(path):
    w = wave.open(path)
    x = np.frombuffer(w.readframes(w.getnframes()), dtype=np.int16).astype(np.float64)
    return x.reshape(-1, w.getnchannels()).mean(axis=1) / 32768.0


def locate(piece, song):
    """Offset of `piece` in `song` (frames) by normalised cross-correlation."""
    n = len(piece)
    spectrum = np.fft.rfft(song, len(song) + n)
    corr = np.fft.irfft(spectrum * np.conj(np.fft.rfft(piece, len(song) + n)))[:len(song) - n]
    energy = np.sqrt(np.convolve(song ** 2, np.ones(n), "valid")[:len(song) - n]) + 1e-9
    score = corr / energy
    best = int(np.argmax(score))
    return best, score[best] / (np.sqrt((piece ** 2).sum()) + 1e-9)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("exe")
    ap.add_argument("demo")
    ap.add_argument("--keep")
    ap.add_argument("--session-tool")
    args = ap.parse_args()
    with desktop_audio.work_folder(args.keep, "kf-pause-", args.session_tool) as work:
        return check(args, work)


def check(args, work):
    exe, content = desktop_audio.install(args.exe, args.demo, work)
    env = desktop_audio.program_env(work, KEYFOLIO_TRANSPORT="type=0;play=1",
                                    KEYFOLIO_MESSAGE_LOG=os.path.join(work, "log"))
    raw = os.path.join(work, "capture.wav")
    rec = desktop_audio.record(raw, env)
    time.sleep(0.5)
    rec_start = time.monotonic()
    marker = desktop_audio.Marker(env)
    prog = subprocess.Popen([exe, content, "--quit-after", "60000"], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    # Wait for the song to play: the log says so.
    log = os.path.join(work, "log")
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and "started" not in (open(log).read() if os.path.exists(log) else ""):
        time.sleep(0.1)
    time.sleep(3.0)
    wid = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(prog.pid)],
                         capture_output=True, text=True, env=env).stdout.split()
    if wid:
        subprocess.run(["xdotool", "windowfocus", "--sync", wid[0]], env=env, stderr=subprocess.DEVNULL)
        time.sleep(0.3)
    # Play > Pause: the menu's second item under P ("&Play Favorites" is the first).
    keys = ["alt+p", "p", "p", "Return"]

    def pause_key():
        subprocess.run(["xdotool", "key", "--delay", "60"] + keys, env=env, stderr=subprocess.DEVNULL)
        return time.monotonic()

    mark = marker.mark()  # over the song, shortly before the commands
    time.sleep(0.5)
    pressed1 = pause_key()
    time.sleep(2.0)
    pressed2 = pause_key()
    time.sleep(3.0)
    prog.terminate()
    prog.wait(timeout=20)
    marker.close()
    desktop_audio.stop_record(rec)

    cap = mono(raw)
    song = mono(os.path.join(args.demo, "KD001.WAV"))
    # The click places the clock on the recording: rec_start moves to it.
    # (The song is far quieter than it; it lies before the pause's search.)
    mark_frame = desktop_audio.find_mark(cap, level=0.8)
    if mark_frame is not None:
        rec_start = mark - mark_frame / RATE
    # Stretches of sound (50 ms windows above -50 dB).
    win = RATE // 50
    level = np.array([np.abs(cap[i:i + win]).max() for i in range(0, len(cap) - win, win)])
    loud = level > 10 ** (-50 / 20)
    t_key1 = pressed1 - rec_start
    t_key2 = pressed2 - rec_start
    # The gap: the silent stretch around the pause.
    i1 = int(t_key1 * 50)
    start = i1
    while start < len(loud) and loud[start]:
        start += 1
    end = start
    while end < len(loud) and not loud[end]:
        end += 1
    if start >= len(loud) or end >= len(loud):
        print("FAIL: no pause, or no sound after it")
        return 1
    # Refine the edges to the frame.
    a = start * win
    while a > 0 and abs(cap[a - 1]) < 1e-4:
        a -= 1
    b = end * win - win
    while b < len(cap) and abs(cap[b]) < 1e-4:
        b += 1
    span = RATE // 5  # 200 ms
    before, q1 = locate(cap[a - span:a], song)
    after, q2 = locate(cap[b:b + span], song)
    paused_at = before + span
    print("pause key at %.3f s, sound stops at %.3f s; resume key at %.3f s, sound again at %.3f s" % (
        t_key1, a / RATE, t_key2, b / RATE))
    print("wave position: stopped at %.4f s of the song (match %.2f), resumed at %.4f s (match %.2f)" % (
        paused_at / RATE, q1, after / RATE, q2))
    # The recorder's start and the menu's keys add one unknown constant to
    # both key times; it cancels in the resume's delay beyond the pause's
    # (the pause itself is heard the stream's delay after the command).
    stop_ms = (a / RATE - t_key1) * 1000
    resume_ms = (b / RATE - t_key2) * 1000
    if mark_frame is not None:
        # xdotool sends the keys before it returns: on a loaded machine these
        # are short of the real delays by however long it took to return.
        print("heard after xdotool returned: the pause %.0f ms, the resume %.0f ms" % (stop_ms, resume_ms))
    else:
        print("no mark found on the recording: only the difference below is known")
    delay_ms = resume_ms - stop_ms
    jump_ms = (after - paused_at) * 1000 / RATE
    print("the resume is heard %+.0f ms later after its command than the pause after its own; "
          "position jump %+.1f ms" % (delay_ms, jump_ms))
    ok = q1 > 0.8 and q2 > 0.8 and abs(jump_ms) <= 10 and delay_ms <= 100
    print("PASS" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
