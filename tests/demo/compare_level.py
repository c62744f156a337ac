#!/usr/bin/env python3
"""compare_level.py MIDI.wav AUDIO.wav: the RMS of the sounding part of two
captures (first to last sample above -60 dBFS) within 1.5 dB, and neither
peak at full scale. Exits 1 otherwise."""
import array
import math
import sys
import wave

MAX_DB_APART = 1.5


def level(path):
    w = wave.open(path)
    samples = array.array("h", w.readframes(w.getnframes()))
    loud = [i for i, x in enumerate(samples) if abs(x) > 32]
    if not loud:
        return 0.0, 0.0
    part = samples[loud[0]:loud[-1] + 1]
    rms = math.sqrt(sum(x * x for x in part) / len(part)) / 32768
    return rms, max(abs(x) for x in part) / 32768


def db(x):
    return 20 * math.log10(x) if x > 0 else float("-inf")


def main():
    (midi_rms, midi_peak), (audio_rms, audio_peak) = level(sys.argv[1]), level(sys.argv[2])
    print("MIDI:  RMS %.4f (%.1f dBFS), peak %.3f" % (midi_rms, db(midi_rms), midi_peak))
    print("audio: RMS %.4f (%.1f dBFS), peak %.3f" % (audio_rms, db(audio_rms), audio_peak))
    apart = db(audio_rms) - db(midi_rms)
    print("audio - MIDI: %.2f dB" % apart)
    if not midi_rms or not audio_rms:
        sys.exit("FAIL: a capture is silent")
    if abs(apart) > MAX_DB_APART:
        sys.exit("FAIL: audio and MIDI are %.2f dB apart" % apart)
    if max(midi_peak, audio_peak) >= 0.999:
        sys.exit("FAIL: the output reached full scale")


if __name__ == "__main__":
    main()
