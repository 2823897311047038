"""The example script of docs/ runs, without a display."""

import importlib.util
import os
import subprocess
import sys

import pytest


def test_example_script_runs_and_plots(tmp_path):
    source = os.environ.get("TRISEP_SOURCE_DIR")
    if not source:
        pytest.skip("TRISEP_SOURCE_DIR is not set: run through ctest")
    picture = tmp_path / "stems.png"
    done = subprocess.run([sys.executable, os.path.join(source, "docs", "python-example.py"),
                           str(picture)], capture_output=True, text=True,
                          env={**os.environ, "MPLBACKEND": "Agg"})
    assert done.returncode == 0, done.stderr
    assert "transients:" in done.stdout
    if importlib.util.find_spec("matplotlib") is not None:
        assert picture.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
