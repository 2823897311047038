"""Checks the best-quality separator (through HighQualitySplitTool ... best) against its
numpy/scipy oracle on short generated signals at 44.1 kHz, and that its output does not depend
on how the input is cut into blocks. Usage: best_quality_oracle_test.py PATH_TO_HighQualitySplitTool"""

import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import best_quality_oracle as oracle  # noqa: E402
from high_quality_oracle_test import db, signals  # noqa: E402

# Float32 transforms and features, and the C++'s logarithm (within 1e-6), move the networks'
# masks by far less than a thousandth (-90 dB and below); where a stem is all but empty (a
# tone's transients) a sample at the click stage's threshold may go either way between float32
# and float64, -64 dB here. A misplaced feature, median, frame or block costs 20 dB and more.
LIMIT_DB = -50.0
FS = 44100


def run_tool(tool, x, block, directory):
    path = os.path.join(directory, "in.f32")
    x.astype(np.float32).tofile(path)
    prefix = os.path.join(directory, "out%d" % block)
    subprocess.run([tool, path, repr(float(FS)), str(block), prefix, "best"], check=True,
                   stdout=subprocess.DEVNULL)
    return [np.fromfile(prefix + suffix, dtype=np.float32)
            for suffix in (".sines.f32", ".transients.f32", ".noise.f32")]


def main():
    tool = sys.argv[1]
    failures = []
    worst = -np.inf
    model = oracle.load_model()
    with tempfile.TemporaryDirectory() as directory:
        for name, x in signals(FS).items():
            x = x.astype(np.float32)
            stems = run_tool(tool, x, 4096, directory)
            varied = run_tool(tool, x, 0, directory)
            expected = oracle.separate(x.astype(np.float64), FS, model)
            row = []
            for label, got, want, other in zip(("sines", "transients", "noise"), stems, expected,
                                               varied):
                if len(got) != len(x):
                    failures.append("%s %s: %d samples, not %d" % (name, label, len(got), len(x)))
                    continue
                if not np.array_equal(got, other):
                    failures.append("%s %s: differs with varying block sizes" % (name, label))
                error = db(got - want, x)
                worst = max(worst, error)
                row.append("%s %7.1f dB" % (label, error))
                if not error < LIMIT_DB:
                    failures.append("%s %s: error %.1f dB" % (name, label, error))
            total = db(stems[0].astype(np.float64) + stems[1] + stems[2] - x, x)
            row.append("sum %7.1f dB" % total)
            if not total < -100.0:
                failures.append("%s: stems sum to the input within %.1f dB only" % (name, total))
            print("%-9s %s" % (name, "  ".join(row)), flush=True)
    print("worst stem error against the oracle: %.1f dB below the input" % -worst)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
