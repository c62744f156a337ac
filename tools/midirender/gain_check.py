#!/usr/bin/env python3
"""The synthesizer's default gain on the all-GM-sounds file: rendered at the
default and at the old default 0.2, no sample of the default may clip, and
both peak levels (from sox's stat) are printed side by side.

usage: gain_check.py MIDIRENDER FILE.mid OUTDIR"""
import array
import math
import os
import subprocess
import sys
import wave


def render(midirender, mid, out, extra):
    subprocess.run([midirender, mid, out] + extra, check=True, stdout=subprocess.DEVNULL)


def sox_peak(path):
    text = subprocess.run(["sox", path, "-n", "stat"], capture_output=True, text=True).stderr
    values = {}
    for line in text.splitlines():
        if ":" in line:
            key, value = line.split(":", 1)
            values[key.strip()] = value.strip()
    peak = max(abs(float(values["Maximum amplitude"])), abs(float(values["Minimum amplitude"])))
    return peak, float(values["RMS     amplitude"])


def clipped(path):
    w = wave.open(path)
    samples = array.array("h", w.readframes(w.getnframes()))
    return sum(1 for v in samples if v >= 32767 or v <= -32768), len(samples)


def db(x):
    return 20 * math.log10(x) if x > 0 else float("-inf")


def main():
    midirender, mid, outdir = sys.argv[1:4]
    os.makedirs(outdir, exist_ok=True)
    new, old = os.path.join(outdir, "gm-default.wav"), os.path.join(outdir, "gm-0.2.wav")
    render(midirender, mid, new, [])
    render(midirender, mid, old, ["--gain", "0.2"])
    (peak_new, rms_new), (peak_old, rms_old) = sox_peak(new), sox_peak(old)
    n_clipped, n = clipped(new)
    print(f"default gain: peak {db(peak_new):.2f} dBFS, RMS {db(rms_new):.2f} dBFS, {n_clipped} of {n} samples clipped")
    print(f"gain 0.2:     peak {db(peak_old):.2f} dBFS, RMS {db(rms_old):.2f} dBFS")
    if n_clipped:
        sys.exit("clipped samples at the default gain")
    if rms_new <= rms_old:
        sys.exit("the default gain is not louder than 0.2")


if __name__ == "__main__":
    main()
