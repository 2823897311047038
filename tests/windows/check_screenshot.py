#!/usr/bin/env python3
"""Reads a screenshot of the display with the plug-in's editor and checks that the editor's
spectrum was drawn (through OpenGL) as the Linux spectrum tests expect it: the legend's three
samples in their colours 12 px apart (noise grey, sines magenta, out light blue), the grey bottom
border across the 464-px-wide view, a black background with the grid's grey lines above the
curves, and light label text along the bottom. Prints what it found; exits non-zero when
something is missing.

Usage: check_screenshot.py SCREENSHOT.png X Y   (X, Y: the editor's top left on the display)
"""
import sys

import numpy as np
from PIL import Image

VIEW_WIDTH, VIEW_HEIGHT = 464, 198


def distance_near(image, x, y, colour, radius=1):
    """The smallest largest-channel difference to `colour` within `radius` pixels of (x, y)."""
    patch = image[y - radius:y + radius + 1, x - radius:x + radius + 1].astype(int)
    return int(np.abs(patch - np.array(colour)).max(axis=2).min())


def main() -> int:
    image = np.asarray(Image.open(sys.argv[1]).convert("RGB"))
    left, top = int(sys.argv[2]), int(sys.argv[3])
    view = image[top:top + VIEW_HEIGHT, left:left + VIEW_WIDTH]
    problems = []
    legend = [("noise", 12, (128, 128, 128), 24), ("sines", 24, (255, 0, 255), 64),
              ("out", 36, (200, 200, 255), 64)]
    for name, y, colour, tolerance in legend:
        d = distance_near(view, 50, y, colour)
        if d > tolerance:
            problems.append(f"{name} legend at (50, {y}) is {d} from {colour}")
    border = np.abs(view[VIEW_HEIGHT - 2:VIEW_HEIGHT, 3:460].astype(int) - 147).max(axis=2) <= 10
    if border.any(axis=0).mean() < 0.95:
        problems.append(f"bottom border only {border.any(axis=0).mean():.0%} grey")
    band = view[3:8, 100:460].astype(int)
    black = (band.max(axis=2) <= 8).mean()
    grid = (np.abs(band - 48).max(axis=2) <= 12).any(axis=0).sum()
    if black < 0.5 or grid < 3:
        problems.append(f"above the curves {black:.0%} black and {grid} grid columns")
    labels = (view[VIEW_HEIGHT - 16:VIEW_HEIGHT - 3].max(axis=2) > 200).sum()
    if labels < 50:
        problems.append(f"only {labels} light label pixels along the bottom")
    if problems:
        print("; ".join(problems))
        return 1
    print(f"spectrum drawn: legend, border, {black:.0%} black background with {grid} grid "
          f"columns, {labels} label pixels")
    return 0


if __name__ == "__main__":
    sys.exit(main())
