"""Shared fixtures: the tool to compare with, generated signals and WAV files."""

import os
import subprocess

import numpy as np
import pytest
from scipy.io import wavfile

RATE = 44100


def mix(seconds: float, channels: int = 1, seed: int = 1, rate: int = RATE) -> np.ndarray:
    """A mix with all three components: two sines, a click train and seeded noise, each
    channel a little different, as float32 (channels, samples)."""
    rng = np.random.default_rng(seed)
    t = np.arange(round(seconds * rate)) / rate
    rows = []
    for ch in range(channels):
        x = 0.3 * np.sin(2 * np.pi * (440 + 3 * ch) * t) + 0.1 * np.sin(2 * np.pi * 1250 * t)
        x[(np.arange(t.size) % (rate // 4)) == 100 + ch] += 0.8
        x += 0.05 * rng.standard_normal(t.size)
        rows.append(x)
    return np.asarray(rows, dtype=np.float32)


def write_wav(path, x: np.ndarray, rate: int = RATE) -> str:
    """x (channels, samples) as a 32-bit float WAV."""
    wavfile.write(path, rate, np.ascontiguousarray(x.T))
    return str(path)


def read_wav(path) -> np.ndarray:
    """A WAV's samples as (channels, samples), in their own dtype."""
    _, data = wavfile.read(path)
    return data.reshape(data.shape[0], -1).T


@pytest.fixture(scope="session")
def cli():
    """Runs the trisep tool of this build with the given arguments; fails on a non-zero exit."""
    tool = os.environ.get("TRISEP_CLI")
    if not tool:
        pytest.skip("TRISEP_CLI is not set: run through ctest")

    def run(*args):
        done = subprocess.run([tool, *map(str, args)], capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        return done

    return run
