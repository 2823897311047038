#!/usr/bin/env python3
"""Seconds the Python module takes to split 60 s of mono 44.1 kHz audio with each quality,
against the published Python implementation of the method, which runs at about
1.1x real time on these machines. Usage: bench_python.py [RUNS] (the best of RUNS, default 3)."""

import os
import sys
import time

import numpy as np

import trisep

REFERENCE_SPEED = 1.1  # x real time
RATE = 44100
SECONDS = 60.0

runs = int(sys.argv[1]) if len(sys.argv) > 1 else 3
rng = np.random.default_rng(1)
t = np.arange(int(SECONDS * RATE)) / RATE
x = 0.3 * np.sin(2 * np.pi * 440 * t) + 0.05 * rng.standard_normal(t.size)
x[:: RATE // 2] += 0.8
x = x.astype(np.float32)

print(f"trisep {trisep.__version__}: {SECONDS:.0f} s mono {RATE} Hz, best of {runs}; "
      f"load average {os.getloadavg()[0]:.2f} on {os.cpu_count()} cores")
print(f"{'quality':>9} {'seconds':>8} {'x real time':>12} {'x reference':>12}")
for quality in ("realtime", "high"):
    trisep.split(x[:RATE], RATE, quality=quality)  # first-use costs (FFTW plans) not timed
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        trisep.split(x, RATE, quality=quality)
        best = min(best, time.perf_counter() - start)
    speed = SECONDS / best
    print(f"{quality:>9} {best:8.3f} {speed:12.1f} {speed / REFERENCE_SPEED:12.1f}")
