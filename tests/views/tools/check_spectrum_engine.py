#!/usr/bin/python3
"""Recomputes the spectrum engine's output in float64 and compares it with what the engine wrote.

Usage: check_spectrum_engine.py <folder>

Every sub-folder of <folder> holds one case: case.json (settings), left.f32 and right.f32
(the signal; frame k is samples k*hop .. k*hop+N-1) and outA.f32 / outB.f32 (frames+1 rows of
numBins float32 values: the curves before the first frame and after each frame).

Each frame is recomputed from the engine's previous curves (the ballistics compare against
them), with scipy's periodic 4-term Blackman-Harris window, a float64 real FFT, the tilt, the
tonal envelope, the dB floor, the ballistics and the fractional-octave smoothing. Bins within
80 dB of a curve's peak must agree within 0.01 dB. A bin whose rise lies within the
tolerance of the 0.5 dB attack threshold may legitimately take either branch in single
precision; the difference between the branches, averaged over the band, is allowed on top
of the tolerance for the bins whose band contains such a bin; bins loosened beyond the
tolerance that way must stay rare.
"""

import json
import pathlib
import sys

import numpy as np
from scipy.signal.windows import blackmanharris

MAGNITUDE_SCALE = 5.5749
TOLERANCE_DB = 0.01
RANGE_DB = 80.0
ATTACK_DB = 0.5
MAX_LOOSE_SHARE = 0.02


def smoothing_ranges(num_bins, sample_rate, n, mode):
    """Band of every bin, computed in single precision exactly as the engine does, so that
    truncation at a band edge matches."""
    lo = np.arange(num_bins)
    hi = np.arange(num_bins)
    if mode not in (1, 2, 3) or num_bins < 2:
        return None
    factor = np.float32(2.0 ** (1.0 / (6.0 * 2 ** (mode - 1))))
    bin_hz = np.float32(sample_rate) / np.float32(n)
    i = np.arange(1, num_bins, dtype=np.float32)
    fc = i * bin_hz
    last = num_bins - 1
    lo[0] = hi[0] = 0
    lo[1:] = np.maximum(np.trunc(fc / factor / bin_hz).astype(np.int64), 1)
    hi[1:] = np.minimum(np.trunc(factor * fc / bin_hz).astype(np.int64), last)
    return lo, hi


def smooth(curve, ranges):
    if ranges is None:
        return curve.copy()
    lo, hi = ranges
    prefix = np.concatenate(([0.0], np.cumsum(curve)))
    out = (prefix[hi + 1] - prefix[lo]) / (hi - lo + 1)
    out[0] = curve[0]
    return out


def tilt_gains(num_bins, sample_rate, n, slope):
    gains = np.ones(num_bins)
    if abs(slope) < 0.001:
        return gains
    i = np.arange(1, num_bins, dtype=np.float64)
    x = slope * np.log2(i * sample_rate / n / 1000.0)
    gains[1:] = np.where(x > -100.0, 10.0 ** (0.05 * x), 0.0)
    return gains


def check_case(folder):
    settings = json.loads((folder / "case.json").read_text())
    order = int(settings["order"])
    n = 1 << order
    num_bins = n // 2 + 1
    rate = float(settings["sampleRate"])
    mode = int(settings["channelMode"])
    smoothing = int(settings["smoothingMode"])
    slope = float(settings["slope"])
    decay = float(settings["decay"])
    floor_db = float(settings["floorDb"])
    hop = int(settings["hop"])
    frames = int(settings["frames"])

    left = np.fromfile(folder / "left.f32", dtype=np.float32).astype(np.float64)
    right = np.fromfile(folder / "right.f32", dtype=np.float32).astype(np.float64)
    rows_a = np.fromfile(folder / "outA.f32", dtype=np.float32).astype(np.float64).reshape(frames + 1, num_bins)
    rows_b = np.fromfile(folder / "outB.f32", dtype=np.float32).astype(np.float64).reshape(frames + 1, num_bins)

    window = blackmanharris(n, sym=False)
    gains = tilt_gains(num_bins, rate, n, slope)
    ranges = smoothing_ranges(num_bins, rate, n, smoothing)
    envelope = np.zeros(num_bins)
    scale = MAGNITUDE_SCALE / n

    worst = (0.0, None)
    compared = allowed = 0

    for k in range(frames):
        l = left[k * hop:k * hop + n]
        r = right[k * hop:k * hop + n]
        if mode == 1:
            a, b = l, r
        elif mode in (2, 3):
            a = b = (l + r) * 0.5
        else:
            a, b = (l + r) * 0.5, (l - r) * 0.5

        mag_a = np.abs(np.fft.rfft(a * window))
        mag_b = np.abs(np.fft.rfft(b * window))

        if abs(slope) > 0.001:
            mag_a[1:] *= gains[1:]
            mag_b[1:] *= gains[1:]

        if mode == 2:
            envelope = 0.85 * envelope + 0.15 * mag_a
            mag_a = np.maximum(mag_a - envelope, 0.0)
            mag_b = envelope.copy()

        for name, magnitude, rows in (("A", mag_a, rows_a), ("B", mag_b, rows_b)):
            v = scale * magnitude
            with np.errstate(divide="ignore"):
                db = np.where(v > 0.0, np.maximum(20.0 * np.log10(np.where(v > 0.0, v, 1.0)), floor_db), floor_db)

            previous = rows[k]
            rise = db - previous
            blended = np.where(rise > ATTACK_DB, db, (1.0 - decay) * db + decay * previous)
            expected = smooth(blended, ranges)

            # Where the rise lies within the tolerance of the attack threshold, single
            # precision may take the other branch; the smoothed value may then move by that
            # bin's share of its band.
            ambiguous = np.abs(rise - ATTACK_DB) < TOLERANCE_DB * 1.1
            other_branch = np.where(ambiguous, decay * np.abs(db - previous), 0.0)
            allowance = smooth(other_branch, ranges)

            actual = rows[k + 1]
            in_range = expected >= expected.max() - RANGE_DB
            compared += int(in_range.sum())
            allowed += int((in_range & (allowance > TOLERANCE_DB)).sum())

            error = np.abs(expected - actual) - allowance
            error[~in_range] = 0.0
            bin_index = int(np.argmax(error))
            if error[bin_index] > worst[0]:
                worst = (float(error[bin_index]),
                         f"frame {k} curve {name} bin {bin_index}: expected {expected[bin_index]:.5f} dB, "
                         f"engine {actual[bin_index]:.5f} dB")

    problems = []
    if compared == 0:
        problems.append("no bin compared")
    if allowed > MAX_LOOSE_SHARE * compared:
        problems.append(f"{allowed} of {compared} bins could not be checked to {TOLERANCE_DB} dB")
    if worst[0] > TOLERANCE_DB:
        problems.append(f"off by {worst[0]:.5f} dB at {worst[1]}")

    summary = (f"{folder.name}: {compared} bins compared ({allowed} loosened at the attack threshold), "
               f"largest difference beyond allowance {worst[0]:.2e} dB")
    return problems, summary


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2

    cases = sorted(p for p in pathlib.Path(sys.argv[1]).iterdir() if (p / "case.json").is_file())
    if not cases:
        print("no cases found")
        return 2

    failures = 0
    for folder in cases:
        problems, summary = check_case(folder)
        print(("FAIL " if problems else "ok   ") + summary)
        for problem in problems:
            print("     " + problem)
        failures += bool(problems)

    if failures:
        print(f"{failures} of {len(cases)} cases disagree")
        return 1

    print(f"{len(cases)} cases agree within {TOLERANCE_DB} dB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
