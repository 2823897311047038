"""trisep.split_file: the tool's split of one file, its files, summary and errors."""

import os

import numpy as np
import pytest
import trisep
from conftest import mix, read_wav, write_wav


def test_same_files_as_the_tool_and_its_summary(tmp_path, cli):
    wav = write_wav(tmp_path / "song.wav", mix(1.2, 2))
    options = ["--stems", "sines,noise", "--format", "flac", "--bits", "16", "--headroom",
               "auto"]
    cli("split", "-q", "--quality", "high", *options, "-o", tmp_path / "tool", wav)
    result = trisep.split_file(wav, tmp_path / "py" / "deep", quality="high",
                               stems=("sines", "noise"), format="flac", bits="16",
                               headroom="auto")
    written = sorted(os.listdir(tmp_path / "py" / "deep"))
    assert written == sorted(os.listdir(tmp_path / "tool")) == ["song.noise.flac",
                                                                "song.sines.flac"]
    for name in written:
        assert (tmp_path / "py" / "deep" / name).read_bytes() == \
            (tmp_path / "tool" / name).read_bytes(), name
    assert result["status"] == "ok"
    assert result["input"] == wav
    assert result["outputs"] == [str(tmp_path / "py" / "deep" / n)
                                 for n in ("song.sines.flac", "song.noise.flac")]
    assert result["channels"] == 2 and result["samples"] == round(1.2 * 44100)
    assert result["outputFormat"] == "FLAC 16-bit"
    assert result["speedTimesRealTime"] > 0


def test_name_template_and_range(tmp_path):
    x = mix(2.0, 1)
    wav = write_wav(tmp_path / "a.wav", x)
    result = trisep.split_file(wav, tmp_path, name="{stem}/{name}.{ext}", start="0.5",
                               end="1.5")
    assert result["samples"] == 44100
    whole = trisep.split(x[0], 44100)
    part = read_wav(tmp_path / "transients" / "a.wav")[0]
    # Equal to that part of a whole-file split, as the tool promises for --start/--end.
    assert np.array_equal(part, whole[1][22050:66150])


def test_errors_are_the_tools(tmp_path):
    wav = write_wav(tmp_path / "a.wav", mix(0.3, 1))
    (tmp_path / "bad.wav").write_bytes(b"RIFF\x10\x00\x00\x00WAVEjunkjunkjunk")
    cases = [
        (dict(path=tmp_path / "missing.wav"), trisep.SplitError, "missing.wav"),
        (dict(path=tmp_path / "bad.wav"), trisep.SplitError, "bad.wav"),
        (dict(stems=("bass",)), ValueError, "not a stem"),
        (dict(headroom="loud"), trisep.UsageError, "--headroom"),
        (dict(bits="12"), trisep.UsageError, "--bits"),
        (dict(name="{stem}.{ext}", stems=("sines",), start="9:00"), trisep.SplitError,
         "past the end"),
        (dict(path="-"), trisep.UsageError, "stdin"),
    ]
    for options, error, text in cases:
        path = options.pop("path", wav)
        with pytest.raises(error, match=text):
            trisep.split_file(path, tmp_path / "out", **options)
    # Nothing was left behind by the failures, not even the folder.
    assert not (tmp_path / "out").exists()

    trisep.split_file(wav, tmp_path / "out")
    with pytest.raises(trisep.SplitError, match="already exists") as failed:
        trisep.split_file(wav, tmp_path / "out")
    assert failed.value.result["status"] == "failed"
    trisep.split_file(wav, tmp_path / "out", force=True)
