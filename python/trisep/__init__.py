"""Sines, transients and noise from numpy arrays, with the code of the ``trisep`` tool.

>>> import trisep
>>> sines, transients, noise = trisep.split(x, 44100, quality="high")

``split`` and ``render`` take a float32 or float64 array, 1-D (mono) or 2-D as
(channels, samples), and give arrays of the same shape and dtype, aligned with the input
sample for sample. Processing is in float32, as in the tool: for float32 input the results
are bit for bit what ``trisep split`` and ``trisep render`` write as 32-bit float WAV.
``split_file`` runs ``trisep split`` itself on a file. ``trisep.dask.split_files`` runs it
over many files on a Dask cluster.
"""

from __future__ import annotations

import json
import os
import warnings
from typing import Any, Dict, Iterable, Optional, Sequence, Tuple, Union

import numpy as np

from . import _trisep

__version__: str = _trisep.version
__all__ = ["split", "render", "latency", "split_file", "SplitError", "UsageError",
           "__version__"]

QUALITIES = ("realtime", "high", "best")
STEMS = ("sines", "transients", "noise")
MIN_SAMPLE_RATE = 8000.0
MAX_SAMPLE_RATE = 384000.0


class UsageError(ValueError):
    """An option the tool refuses; the message is the tool's."""


class SplitError(RuntimeError):
    """A file that could not be split; the message is the tool's, ``result`` its summary."""

    def __init__(self, message: str, result: Optional[Dict[str, Any]] = None):
        super().__init__(message)
        self.result = result


def _check_array(x: Any) -> Tuple[np.ndarray, bool]:
    """x as a float32 C-contiguous (channels, samples) array, and whether x was 1-D."""
    if not isinstance(x, np.ndarray):
        raise TypeError(f"x must be a numpy array, not {type(x).__name__}")
    if x.dtype not in (np.float32, np.float64):
        raise TypeError(
            f"x must be float32 or float64, not {x.dtype}; integer samples have no agreed "
            "full scale: convert them, e.g. x.astype(np.float32) / 32768 for 16-bit")
    if x.ndim not in (1, 2):
        raise ValueError(f"x must be 1-D (samples) or 2-D (channels, samples), not {x.ndim}-D")
    if not x.flags.c_contiguous:
        raise ValueError("x must be C-contiguous (each channel's samples in a row); "
                         "np.ascontiguousarray(x) makes it so")
    mono = x.ndim == 1
    x2 = x.reshape(1, -1) if mono else x
    if x2.shape[0] == 0 or x2.shape[1] == 0:
        raise ValueError(f"x is empty (shape {x.shape})")
    if x2.shape[0] > x2.shape[1]:
        # (samples, channels), as soundfile gives, is the usual mistake; a file with more
        # channels than samples is not worth splitting.
        raise ValueError(f"x has shape {x.shape}: more channels than samples; arrays are "
                         "(channels, samples): pass x.T for a (samples, channels) array")
    return np.ascontiguousarray(x2, dtype=np.float32), mono


def _check_rate(sample_rate: float) -> float:
    rate = float(sample_rate)
    if not MIN_SAMPLE_RATE <= rate <= MAX_SAMPLE_RATE:
        raise ValueError(f"sample_rate must be 8000 to 384000 Hz, not {sample_rate!r}")
    return rate


def _check_quality(quality: str) -> str:
    if quality not in QUALITIES:
        raise ValueError(f"quality must be 'realtime', 'high' or 'best', not {quality!r}")
    return quality


def _warn_non_finite(count: int) -> None:
    if count:
        warnings.warn(f"{count} non-finite samples (NaN or infinity) processed as 0",
                      RuntimeWarning, stacklevel=3)


def _like(y: np.ndarray, x: np.ndarray, mono: bool) -> np.ndarray:
    y = y[0] if mono else y
    return y if x.dtype == np.float32 else y.astype(x.dtype)


def split(x: np.ndarray, sample_rate: float, quality: str = "realtime",
          jobs: int = 1) -> Tuple[np.ndarray, np.ndarray, np.ndarray]:
    """Splits x into its sines, transients and noise.

    x: float32 or float64 samples, 1-D (mono) or 2-D (channels, samples), C-contiguous,
    nominally within -1 to 1. sample_rate: Hz, 8000 to 384000. quality: "realtime" (the
    plug-in's separator), "high" (the offline two-round one, slower and cleaner) or "best"
    (high's rounds with masks from a small trained network: the cleanest, and slower), as
    ``trisep split --quality``. jobs: channels processed at once on that many threads (the
    result does not change).

    Returns (sines, transients, noise), each with the shape and dtype of x and aligned with it
    sample for sample: they sum to x up to float rounding. For float32 input they are bit for
    bit the stems ``trisep split`` writes for the same samples in a 32-bit float WAV.

    Raises TypeError for a non-array or a dtype other than float32/float64, ValueError for
    other shapes, a non-contiguous or empty array, a sample rate out of range or an unknown
    quality. NaN and infinities are processed as 0, with a RuntimeWarning.
    The GIL is released while processing.
    """
    x32, mono = _check_array(x)
    rate = _check_rate(sample_rate)
    _check_quality(quality)
    if int(jobs) < 1:
        raise ValueError(f"jobs must be at least 1, not {jobs!r}")
    stems, non_finite = _trisep.split(x32, rate, quality, int(jobs))
    _warn_non_finite(non_finite)
    return tuple(_like(stems[k], x, mono) for k in range(3))  # type: ignore[return-value]


def _number(value: float) -> str:
    # repr gives the shortest text that reads back as the same number.
    return repr(float(value))


def _names(what: str, names: Union[str, Iterable[str]]) -> str:
    names = [names] if isinstance(names, str) else list(names)
    for n in names:
        if n not in STEMS:
            raise ValueError(f"{what}: '{n}' is not a stem; the stems are sines, transients "
                             "and noise")
    return ",".join(names)


def render(x: np.ndarray, sample_rate: float, sines_db: float = 0.0,
           transients_db: float = 0.0, noise_db: float = 0.0, mute: Iterable[str] = (),
           solo: Iterable[str] = (), wet_freq: float = 20.0, wet_db: float = 0.0,
           out_db: float = 0.0, block_size: int = 512) -> np.ndarray:
    """Runs x through the plug-in's processor, as ``trisep render`` does.

    x: float32 or float64, 1-D (mono) or 2-D (channels, samples) with 1 or 2 channels.
    sines_db, transients_db, noise_db: the components' gains; mute, solo: names among
    "sines", "transients", "noise" (solo wins over mute); wet_freq: the wet limit frequency
    (Hz); wet_db: the wet gain; out_db: the output gain; block_size: samples per
    processBlock call, as a host would use. The ranges are the tool's (``trisep render
    --help``); a value outside raises UsageError with the tool's message.

    Returns the output with the shape and dtype of x, with the processor's latency removed so
    that it lines up with x. For float32 input it is bit for bit what ``trisep render`` writes
    as a 32-bit float WAV. The GIL is released while processing.
    """
    x32, mono = _check_array(x)
    rate = _check_rate(sample_rate)
    # Parsed as `trisep render - -o -` would be; only the settings are used.
    args = ["render", "-", "-o", "-",
            f"--sines={_number(sines_db)}", f"--transients={_number(transients_db)}",
            f"--noise={_number(noise_db)}", f"--wet-freq={_number(wet_freq)}",
            f"--wet-gain={_number(wet_db)}", f"--out-gain={_number(out_db)}",
            f"--block-size={int(block_size)}"]
    if mute := _names("mute", mute):
        args.append(f"--mute={mute}")
    if solo := _names("solo", solo):
        args.append(f"--solo={solo}")
    try:
        y, non_finite, messages = _trisep.render(x32, rate, args)
    except _trisep.CommandError as e:
        raise UsageError(_message(str(e))) from None
    for line in messages.splitlines():
        warnings.warn(_message(line), UserWarning, stacklevel=2)
    _warn_non_finite(non_finite)
    return _like(y, x, mono)


def latency(sample_rate: float, quality: str = "realtime") -> int:
    """Samples a stem sample of the separator waits for beyond its own at sample_rate Hz.

    split() has already removed it from its stems; it is what a stream through the
    plug-in is delayed by (quality "realtime").
    """
    return int(_trisep.latency(_check_rate(sample_rate), _check_quality(quality)))


def _message(line: str) -> str:
    for prefix in ("trisep: error: ", "trisep: warning: "):
        if line.startswith(prefix):
            return line[len(prefix):]
    return line


def split_file(path: Union[str, os.PathLike], out_dir: Union[str, os.PathLike],
               quality: str = "realtime", stems: Optional[Sequence[str]] = None,
               headroom: Union[None, str, float] = None, format: Optional[str] = None,
               bits: Optional[str] = None, name: Optional[str] = None,
               start: Optional[str] = None, end: Optional[str] = None, force: bool = False,
               jobs: int = 1) -> Dict[str, Any]:
    """Runs ``trisep split`` on one file: the same files, formats, tags and errors.

    The options are the tool's (``trisep split --help``): quality, stems (some of
    "sines", "transients", "noise"), headroom ("auto" or dB), format ("wav", "flac", ...),
    bits ("16", "24", "32f"), name (a template such as "{stem}/{name}.{ext}"), start and end
    (times such as "1:30"), force (replace existing files), jobs (threads for the channels).
    out_dir is created when missing.

    Returns the file's entry of the ``--json`` summary (input, status, outputs, sampleRate,
    durationSeconds, speedTimesRealTime, headroomDb, ...). The tool's warnings become
    RuntimeWarnings. Raises UsageError for options the tool refuses and SplitError (with the
    summary entry as ``result``) when the file fails; both carry the tool's message.
    """
    args = [os.fspath(path), "-o", os.fspath(out_dir), "--quality", _check_quality(quality),
            "-j", str(int(jobs)), "-q"]
    if stems is not None:
        args.append("--stems=" + _names("stems", stems))
    for option, value in (("headroom", headroom), ("format", format), ("bits", bits),
                          ("name", name), ("start", start), ("end", end)):
        if value is not None:
            args.append(f"--{option}={value}")
    if force:
        args.append("--force")
    if os.fspath(path).startswith("-"):
        raise UsageError(f"{os.fspath(path)}: split_file reads a file, not stdin or an option")
    exit_code, messages, summary = _trisep.split_file(args)
    lines = messages.splitlines()
    errors = [_message(line) for line in lines if line.startswith("trisep: error: ")]
    if exit_code == 2 or not summary:
        raise UsageError("\n".join(errors) or f"trisep split exited with {exit_code}")
    result = json.loads(summary)["files"][0]
    for line in lines:
        if line.startswith("trisep: warning: "):
            warnings.warn(_message(line), RuntimeWarning, stacklevel=2)
    if result["status"] == "failed":
        raise SplitError(result.get("error") or "\n".join(errors), result)
    return result
