#!/usr/bin/env python3
"""Compares two renders of the same input, WAV files of 32-bit float: the same sample rate,
channels and length, and then either equal bit for bit or apart by at most LIMIT dB (peak
difference relative to full scale). Prints which, and exits non-zero when they differ by more.

Usage: compare_renders.py EXPECTED.wav ACTUAL.wav [LIMIT_DB]   (default -120)
"""
import math
import sys

import numpy as np
from scipy.io import wavfile


def main() -> int:
    expected_path, actual_path = sys.argv[1], sys.argv[2]
    limit_db = float(sys.argv[3]) if len(sys.argv) > 3 else -120.0
    rate_e, expected = wavfile.read(expected_path)
    rate_a, actual = wavfile.read(actual_path)
    if rate_e != rate_a or expected.shape != actual.shape:
        print(f"{actual_path}: {rate_a} Hz {actual.shape} against {rate_e} Hz {expected.shape}")
        return 1
    if expected.dtype != np.float32 or actual.dtype != np.float32:
        print(f"{actual_path}: not 32-bit float ({expected.dtype}, {actual.dtype})")
        return 1
    if np.array_equal(expected.view(np.uint32), actual.view(np.uint32)):
        print(f"{actual_path}: bit for bit")
        return 0
    diff = np.abs(expected.astype(np.float64) - actual.astype(np.float64))
    peak = float(diff.max())
    db = 20.0 * math.log10(peak) if peak > 0 else -math.inf
    differing = int(np.count_nonzero(expected.view(np.uint32) != actual.view(np.uint32)))
    print(f"{actual_path}: {differing} of {expected.size} samples differ, peak difference "
          f"{db:.1f} dB (limit {limit_db:.0f} dB)")
    return 0 if db <= limit_db else 1


if __name__ == "__main__":
    sys.exit(main())
