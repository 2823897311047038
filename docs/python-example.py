#!/usr/bin/env python3
"""Splits a generated mix into sines, transients and noise and plots the stems.

Usage: python3 docs/python-example.py [PICTURE.png]   (default: trisep-example.png)
Without matplotlib (python3-matplotlib) it prints the stems' levels only.
"""

import sys

import numpy as np

import trisep

rate = 44100
t = np.arange(2 * rate) / rate
rng = np.random.default_rng(0)
# A chord, a click every quarter second and a little noise.
mix = 0.2 * (np.sin(2 * np.pi * 220 * t) + np.sin(2 * np.pi * 277 * t))
mix[::rate // 4] += 0.9
mix += 0.03 * rng.standard_normal(t.size)
mix = mix.astype(np.float32)

stems = trisep.split(mix, rate, quality="high")
names = ("sines", "transients", "noise")
for name, stem in zip(names, stems):
    rms = np.sqrt(np.mean(stem.astype(np.float64) ** 2))
    print(f"{name:>10}: {20 * np.log10(rms):6.1f} dB RMS")
print(f"sum error: {np.max(np.abs(sum(stems) - mix)):.2e}")

try:
    import matplotlib
except ImportError:
    sys.exit(0)
matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt  # noqa: E402

figure, axes = plt.subplots(4, 1, sharex=True, figsize=(8, 7))
for ax, name, signal in zip(axes, ("mix",) + names, (mix,) + tuple(stems)):
    ax.plot(t, signal, linewidth=0.5)
    ax.set_ylabel(name)
axes[-1].set_xlabel("seconds")
picture = sys.argv[1] if len(sys.argv) > 1 else "trisep-example.png"
figure.savefig(picture, dpi=80)
print(f"plot: {picture}")
