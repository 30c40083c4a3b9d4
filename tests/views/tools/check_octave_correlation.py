"""Independent float64 reference for the stereo panel's correlation per octave band.

Reads <folder>/case.json ({"sampleRate": ...}) and left.f32 / right.f32 (8192 samples,
oldest first), prints one JSON list of the ten band correlations."""

import json
import sys
from pathlib import Path

import numpy as np

SIZE = 8192
CENTRES = [31.5, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000]


def band_correlations(left, right, rate):
    i = np.arange(SIZE)
    window = 0.5 - 0.5 * np.cos(2 * np.pi * i / (SIZE - 1))
    window *= SIZE / window.sum()
    power = float(np.sum(window * window))
    spectrum_l = np.fft.rfft(window * left)
    spectrum_r = np.fft.rfft(window * right)
    bin_hz = rate / SIZE
    g = 2.0 / (power * SIZE)
    result = []
    for fc in CENTRES:
        lo = max(int(np.rint(fc / np.sqrt(2) / bin_hz)), 1)
        hi = min(int(np.rint(fc * np.sqrt(2) / bin_hz)), SIZE // 2)
        if hi < lo:
            result.append(0.0)
            continue
        l, r = spectrum_l[lo:hi + 1], spectrum_r[lo:hi + 1]
        e_l = float(np.sum(np.abs(l) ** 2))
        e_r = float(np.sum(np.abs(r) ** 2))
        x = float(np.sum(l.real * r.real + l.imag * r.imag))
        if e_l * g > 1e-9 and e_r * g > 1e-9:
            result.append(float(np.clip(x / np.sqrt(e_l * e_r), -1.0, 1.0)))
        else:
            result.append(0.0)
    return result


def main():
    folder = Path(sys.argv[1])
    rate = json.loads((folder / "case.json").read_text())["sampleRate"]
    left = np.fromfile(folder / "left.f32", dtype="<f4").astype(np.float64)
    right = np.fromfile(folder / "right.f32", dtype="<f4").astype(np.float64)
    print(json.dumps(band_correlations(left, right, rate)))


if __name__ == "__main__":
    main()
