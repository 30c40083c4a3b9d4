#!/usr/bin/python3
"""Recomputes spectral-centroid hues in float64 and compares them with what the analyser wrote.

Usage: check_centroid_hue.py <folder>

Every sub-folder holds values.f32 (the signal) and case.json (count, centre, sampleRate,
hue). The frame is values[centre-1024 .. centre+1023] (0 outside the signal) times a
symmetric Hann window scaled to sum 2048; the centroid runs over bins 1..1024 of its
magnitude spectrum, 20 Hz for a silent frame, then is clamped to 20 Hz .. 20 kHz and mapped
log-linearly onto 0 .. 0.83.
"""

import json
import pathlib
import sys

import numpy as np

N = 2048
TOLERANCE = 2e-4


def hue(values, centre, rate):
    frame = np.zeros(N)
    for i in range(N):
        k = centre - N // 2 + i
        if 0 <= k < len(values):
            frame[i] = values[k]
    window = np.hanning(N)
    window *= N / window.sum()
    mags = np.abs(np.fft.rfft(frame * window))[1:N // 2 + 1]
    freqs = np.arange(1, N // 2 + 1) * rate / N
    total = mags.sum()
    centroid = 20.0 if total < 1e-10 else float((freqs * mags).sum() / total)
    centroid = min(max(centroid, 20.0), 20000.0)
    return (np.log2(centroid) - np.log2(20.0)) / (np.log2(20000.0) - np.log2(20.0)) * 0.83


def main():
    folder = pathlib.Path(sys.argv[1])
    failures = 0
    cases = sorted(p for p in folder.iterdir() if p.is_dir())
    for case in cases:
        info = json.loads((case / "case.json").read_text())
        values = np.fromfile(case / "values.f32", dtype="<f4").astype(np.float64)[: info["count"]]
        expected = hue(values, info["centre"], info["sampleRate"])
        if abs(expected - info["hue"]) > TOLERANCE:
            failures += 1
            print(f"{case.name}: hue {info['hue']:.6f}, expected {expected:.6f}")
    if failures == 0:
        print(f"{len(cases)} cases agree")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
