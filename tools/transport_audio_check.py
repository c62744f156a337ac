#!/usr/bin/env python3
"""What a listener hears under the playback settings of the tool bar.

Plays a demo song that has both audio and MIDI through the real program and
the built-in synthesizer, records the sound card (a PulseAudio null sink),
and measures:
  - transposition: +2 semitones, played as audio only and as MIDI only, against
    the untransposed runs (median pitch by aubiopitch, in cents);
  - half speed: the captured length (soxi) and the pitch, audio and MIDI;
  - a 2-bar loop: onsets (aubioonset) with their pitch, compared one loop
    length (from the song's bar array) apart.

  transport_audio_check.py KEYFOLIO_EXE DEMO_FOLDER [--keep DIR] [--session-tool PATH]

The song is the demo's song 1 (audio and MIDI, a bar array), the one the
program loads at start-up; KEYFOLIO_TRANSPORT sets the boxes and plays it.

Needs a desktop session with sound: DISPLAY and XDG_RUNTIME_DIR of one (for
example `. DIR/env` after `desktop-session DIR`), or --session-tool PATH to
start one. Takes about two minutes (everything plays in real time).
"""
import argparse
import array
import collections
import math
import os
import statistics
import struct
import subprocess
import sys
import time
import wave

import desktop_audio

SAMPLE_RATE = 44100


def bar_seconds(bry_path):
    """Start of every bar in seconds, from the bar array file."""
    data = open(bry_path, "rb").read()
    count = struct.unpack("<I", data[4:8])[0]
    return [struct.unpack("<i", data[16 + 50 * i:20 + 50 * i])[0] / SAMPLE_RATE for i in range(count)]


def stalls(wav, least=1.0):
    """(start, length) of every stretch of digital silence of at least `least`
    seconds: the sound card was not fed (on a loaded machine the sound server
    may starve), not a rest in the music."""
    w = wave.open(wav)
    rate, channels = w.getframerate(), w.getnchannels()
    samples = array.array("h")
    samples.frombytes(w.readframes(w.getnframes()))
    step = int(rate * 0.05) * channels
    found, start = [], None
    for i in range(0, len(samples) - step, step):
        silent = max(map(abs, samples[i:i + step])) < 2
        t = i / channels / rate
        if silent and start is None:
            start = t
        elif not silent and start is not None:
            if t - start >= least:
                found.append((start, t - start))
            start = None
    return found


def run_case(args, work, name, transport, quit_after_ms=0, attempts=5):
    """Plays the song with KEYFOLIO_TRANSPORT=transport; returns the trimmed
    capture. A capture with a stall is taken again (and the stall reported)."""
    for attempt in range(1, attempts + 1):
        wav = play_once(args, work, "%s-%d" % (name, attempt), transport, quit_after_ms)
        found = stalls(wav)
        if not found:
            return wav
        print("  (%s: the sound stalled %s; taken again)" % (
            name, ", ".join("%.2f s at %.2f s" % (l, t) for t, l in found)))
    STALLED.add(wav)
    return wav


STALLED = set()  # captures that kept a stall: their length says nothing


def play_once(args, work, name, transport, quit_after_ms):
    case = os.path.join(work, name)
    exe, content = desktop_audio.install(args.exe, args.demo, case)
    env = desktop_audio.program_env(case, KEYFOLIO_TRANSPORT=transport + ";play=1",
                                    KEYFOLIO_MESSAGE_LOG=os.path.join(case, "log"))
    raw = os.path.join(case, "capture.wav")
    rec = desktop_audio.record(raw, env)
    time.sleep(0.5)
    cmd = [exe, content]
    cmd += ["--quit-after", str(quit_after_ms)] if quit_after_ms else ["--quit-at-song-end"]
    subprocess.run(cmd, env=env, timeout=180, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    desktop_audio.stop_record(rec)
    trimmed = os.path.join(case, "trimmed.wav")
    # Silence before the first and after the last sound goes.
    subprocess.run(["sox", raw, trimmed, "silence", "1", "0.01", "-55d", "reverse", "silence", "1", "0.01", "-55d",
                    "reverse"], check=True)
    return trimmed


def seconds(wav):
    return float(subprocess.run(["soxi", "-D", wav], capture_output=True, text=True, check=True).stdout)


def pitch_track(wav):
    """(time, MIDI pitch) of every voiced frame."""
    out = subprocess.run(["aubiopitch", "-i", wav, "-u", "midi", "-p", "yinfft"], capture_output=True, text=True,
                         check=True).stdout
    track = []
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 2 and float(parts[1]) > 20:
            track.append((float(parts[0]), float(parts[1])))
    return track


def pitch_shift(wav_a, wav_b, limit=1400):
    """Cents that best carry the pitches heard in a onto those heard in b: the
    peak of the distribution of the frame-by-frame differences (the two runs
    need not line up in time; a frame's octave errors fall out of the peak)."""
    a = [p * 100 for _, p in pitch_track(wav_a)]
    b = [p * 100 for _, p in pitch_track(wav_b)]
    bins = collections.Counter()
    for x in a:
        for y in b:
            if -limit <= y - x <= limit:
                bins[round((y - x) / 5)] += 1
    smooth = {k: sum(bins.get(k + j, 0) * w for j, w in ((-2, 1), (-1, 2), (0, 3), (1, 2), (2, 1))) for k in bins}
    peak = max(smooth, key=smooth.get) * 5
    near = [y - x for x in a for y in b if abs(y - x - peak) <= 12]
    return sum(near) / len(near)


def beat_seconds(wav):
    """The median time between onsets: the beat, whatever onsets were missed."""
    times = desktop_audio.onsets(wav)
    return statistics.median(b - a for a, b in zip(times, times[1:]))


def pitch_at(track, t, window=0.12):
    near = [p for (time_, p) in track if t + 0.03 <= time_ <= t + window]
    return statistics.median(near) if near else None


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("exe")
    ap.add_argument("demo")
    ap.add_argument("--keep", help="keep the captures in this folder")
    ap.add_argument("--session-tool", help="start a desktop session with this tool first")
    args = ap.parse_args()
    with desktop_audio.work_folder(args.keep, "kf-transport-", args.session_tool) as work:
        return check(args, work)


def check(args, work):
    bars = bar_seconds(os.path.join(args.demo, "KD001.BRY"))
    ok = True
    incomplete = False
    runs = {}
    for name, transport in [("audio", "type=0"), ("midi", "type=1"), ("audio+2", "type=0;transpose=2"),
                            ("midi+2", "type=1;transpose=2"), ("audio-half", "type=0;halfmidi=0;half=1"),
                            ("midi-half", "type=1;half=1")]:
        runs[name] = run_case(args, work, name, transport)
        print("%-11s %-28s captured %6.2f s" % (name, transport, seconds(runs[name])))

    print("\ntransposition +2 semitones")
    shift = {}
    for kind in ("audio", "midi"):
        shift[kind] = pitch_shift(runs[kind], runs[kind + "+2"])
        print("  %-5s %+7.1f cents" % (kind, shift[kind]))
        ok &= abs(shift[kind] - 200) <= 5
    print("  audio - midi %+.1f cents" % (shift["audio"] - shift["midi"]))
    print("  audio against midi, both untransposed: %+.1f cents" % pitch_shift(runs["audio"], runs["midi"]))
    ok &= abs(shift["audio"] - shift["midi"]) <= 5

    print("\nhalf speed")
    for kind in ("audio", "midi"):
        ratio = seconds(runs[kind + "-half"]) / seconds(runs[kind])
        beat = beat_seconds(runs[kind + "-half"]) / beat_seconds(runs[kind])
        cents = pitch_shift(runs[kind], runs[kind + "-half"])
        stalled = bool(STALLED & {runs[kind], runs[kind + "-half"]})
        # The synthesizer's captured length also holds its release and reverb,
        # which do not stretch: its beat says how long the song lasts.
        judged = not stalled and kind == "audio"
        note = " (length not judged: a capture stalled)" if stalled else "" if judged else " (length not judged)"
        print("  %-5s length x %.3f, beat x %.3f%s, pitch %+7.1f cents" % (kind, ratio, beat, note, cents))
        ok &= abs(beat - 2) <= 0.04
        if judged:
            ok &= abs(ratio - 2) <= 0.05
        incomplete |= stalled
        # Audio is resampled (an octave down); MIDI keeps its notes.
        ok &= abs(cents - (-1200 if kind == "audio" else 0)) <= 10

    print("\n2-bar loop from bar 1")
    loop_len = bars[2] - bars[0]
    song_len = seconds(runs["audio"])
    wav = run_case(args, work, "loop", "type=0;loop=5", quit_after_ms=int((song_len + 5) * 1000))
    times = desktop_audio.onsets(wav)
    track = pitch_track(wav)
    print("  bar array: bars at %s s, loop length %.3f s; song %.2f s" % (
        ", ".join("%.3f" % b for b in bars[:3]), loop_len, song_len))
    print("  onsets: %s" % " ".join("%.3f" % t for t in times))
    # Each onset of the later passes must have one, at the same pitch, a loop length earlier.
    later = [t for t in times if t >= loop_len - 0.05 and t <= times[-1] - 0.1]
    matched = 0
    for t in later:
        p = pitch_at(track, t)
        partner = [u for u in times if abs(u - (t - loop_len)) <= 0.04]
        if partner and p is not None:
            q = pitch_at(track, partner[0])
            matched += q is not None and abs(p - q) <= 0.5
    starts = [min(times, key=lambda u: abs(u - k * loop_len)) for k in range(4)]
    print("  passes start at %s s (expected %s)" % (" ".join("%.3f" % s for s in starts),
                                                   " ".join("%.3f" % (k * loop_len) for k in range(4))))
    print("  capture %.2f s; %d of %d later onsets repeat one loop earlier at the same pitch" % (
        seconds(wav), matched, len(later)))
    ok &= seconds(wav) > song_len and len(later) > 0 and matched >= 0.9 * len(later)
    ok &= all(abs(s - k * loop_len) <= 0.04 for k, s in enumerate(starts))
    if not ok:
        print("\nFAIL")
        return 1
    print("\nPASS" + (" (incomplete: see \"not judged\")" if incomplete else ""))
    return 3 if incomplete else 0


if __name__ == "__main__":
    sys.exit(main())
