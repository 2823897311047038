"""Checks the offline separator (through HighQualitySplitTool) against the numpy/scipy oracle
on short generated signals at three sample rates, and that its output does not depend on how
the input is cut into blocks. Usage: high_quality_oracle_test.py PATH_TO_HighQualitySplitTool"""

import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import high_quality_oracle as oracle  # noqa: E402

# Float32 rounding in FFTs of up to 16384 points, medians and masks stays near -130 dB of the
# signal; a misplaced median window, frame or threshold costs tens of dB.
LIMIT_DB = -100.0
SECONDS = 1.5


def signals(fs):
    n = int(SECONDS * fs)
    t = np.arange(n) / fs
    rng = np.random.default_rng(int(fs))
    partials = sum(a * np.sin(2 * np.pi * f * t + p)
                   for a, f, p in ((0.3, 220.0, 0.1), (0.2, 661.0, 1.0), (0.1, 3150.0, 2.0)))
    clicks = np.zeros(n)
    for start in range(int(0.1 * fs), n, int(0.3 * fs)):
        burst = rng.standard_normal(int(0.003 * fs)) * np.exp(-np.arange(int(0.003 * fs)) / (0.0005 * fs))
        clicks[start:start + len(burst)] += 0.8 * burst[:n - start]
    noise = 0.1 * rng.standard_normal(n)
    sweep = 0.4 * np.sin(2 * np.pi * (100.0 * t + (0.4 * fs / 2 - 100.0) / (2 * SECONDS) * t * t))
    impulse = np.zeros(n)
    impulse[n // 3] = 0.9
    # A length that is no multiple of any hop, so the last frames are partial.
    odd = (partials + clicks + noise)[: n - 37]
    return {
        "partials": partials,
        "clicks": clicks,
        "noise": noise,
        "sweep": sweep,
        "silence": np.zeros(n),
        "impulse": impulse,
        "mixture": odd,
        "short": noise[:100],
    }


def run_tool(tool, x, fs, block, directory):
    path = os.path.join(directory, "in.f32")
    x.astype(np.float32).tofile(path)
    prefix = os.path.join(directory, "out%d" % block)
    subprocess.run([tool, path, repr(float(fs)), str(block), prefix], check=True,
                   stdout=subprocess.DEVNULL)
    return [np.fromfile(prefix + suffix, dtype=np.float32)
            for suffix in (".sines.f32", ".transients.f32", ".noise.f32")]


def db(error, reference):
    e = float(np.sum(np.square(error, dtype=np.float64)))
    r = float(np.sum(np.square(reference, dtype=np.float64)))
    if e == 0.0:
        return -np.inf
    return 10.0 * np.log10(e / r) if r > 0 else np.inf


def main():
    tool = sys.argv[1]
    failures = []
    worst = -np.inf
    with tempfile.TemporaryDirectory() as directory:
        for fs in (22050, 44100, 96000):
            for name, x in signals(fs).items():
                x = x.astype(np.float32)
                stems = run_tool(tool, x, fs, 4096, directory)
                varied = run_tool(tool, x, fs, 0, directory)
                expected = oracle.separate(x.astype(np.float64), fs)
                row = []
                for label, got, want, other in zip(("sines", "transients", "noise"), stems,
                                                   expected, varied):
                    if len(got) != len(x):
                        failures.append("%s %d %s: %d samples, not %d" % (name, fs, label, len(got), len(x)))
                        continue
                    if not np.array_equal(got, other):
                        failures.append("%s %d %s: differs with varying block sizes" % (name, fs, label))
                    error = db(got - want, x)
                    worst = max(worst, error)
                    row.append("%s %7.1f dB" % (label, error))
                    if not error < LIMIT_DB:
                        failures.append("%s %d %s: error %.1f dB" % (name, fs, label, error))
                total = db(stems[0].astype(np.float64) + stems[1] + stems[2] - x, x)
                row.append("sum %7.1f dB" % total)
                if not total < LIMIT_DB:
                    failures.append("%s %d: stems sum to the input within %.1f dB only" % (name, fs, total))
                print("%6d %-9s %s" % (fs, name, "  ".join(row)), flush=True)
    print("worst stem error against the oracle: %.1f dB below the input" % -worst)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
