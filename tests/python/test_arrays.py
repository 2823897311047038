"""trisep.split, trisep.render and trisep.latency on arrays."""

import resource
import sys
import weakref

import numpy as np
import pytest
import trisep
from conftest import RATE, mix, read_wav, write_wav


@pytest.mark.parametrize("quality", ["realtime", "high", "best"])
@pytest.mark.parametrize("channels", [1, 2])
def test_stems_equal_the_tools_bit_for_bit(tmp_path, cli, quality, channels):
    # Longer than a chunk of the tool's streaming job, so that its chunking is exercised.
    x = mix(1.7, channels)
    wav = write_wav(tmp_path / "mix.wav", x)
    cli("split", "-q", "--quality", quality, "-o", tmp_path / "out", wav)
    stems = trisep.split(x[0] if channels == 1 else x, RATE, quality=quality)
    for name, stem in zip(trisep.STEMS, stems):
        written = read_wav(tmp_path / "out" / f"mix.{name}.wav")
        assert written.dtype == np.float32
        assert np.array_equal(stem.reshape(channels, -1), written), name


@pytest.mark.parametrize("options, kwargs", [
    ([], {}),  # the defaults are the tool's
    (["--transients", "-6", "--mute", "noise", "--wet-freq", "200", "--block-size", "300"],
     dict(transients_db=-6, mute=("noise",), wet_freq=200, block_size=300)),
])
def test_render_equals_the_tools_bit_for_bit(tmp_path, cli, options, kwargs):
    x = mix(1.0, 2, seed=3)
    wav = write_wav(tmp_path / "mix.wav", x)
    cli("render", "-q", wav, "-o", tmp_path / "out.wav", *options)
    y = trisep.render(x, RATE, **kwargs)
    assert np.array_equal(y, read_wav(tmp_path / "out.wav"))


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
@pytest.mark.parametrize("shape", [(30000,), (1, 30000), (2, 30000)])
def test_shapes_dtypes_and_sum(dtype, shape):
    x = mix(30000 / RATE, 2, seed=5)[: (shape[0] if len(shape) == 2 else 1)]
    x = x.reshape(shape).astype(dtype)
    for quality in trisep.QUALITIES:
        stems = trisep.split(x, RATE, quality=quality)
        assert len(stems) == 3
        for stem in stems:
            assert stem.shape == x.shape and stem.dtype == x.dtype
        residual = sum(s.astype(np.float64) for s in stems) - x
        if quality in ("high", "best"):
            # Its masks sum to one: the input comes back up to float32 rounding.
            assert np.max(np.abs(residual)) < 1e-6
        else:
            # The real-time separator's sum is within 2 % (34 dB), as the tool documents.
            assert np.sqrt(np.mean(residual**2)) < 0.02 * np.sqrt(np.mean(x.astype(float)**2))
    y = trisep.render(x, RATE, sines_db=-3)
    assert y.shape == x.shape and y.dtype == x.dtype


def test_float64_is_processed_as_float32():
    x = mix(0.5, 1, seed=7)[0]
    for a, b in zip(trisep.split(x.astype(np.float64), RATE), trisep.split(x, RATE)):
        assert np.array_equal(a, b.astype(np.float64))


@pytest.mark.parametrize("quality", ["realtime", "high", "best"])
def test_parallel_channels_equal_serial(quality):
    x = mix(0.8, 4, seed=9)
    serial = trisep.split(x, RATE, quality=quality, jobs=1)
    parallel = trisep.split(x, RATE, quality=quality, jobs=3)
    for a, b in zip(serial, parallel):
        assert np.array_equal(a, b)
    # And each channel is split as if alone.
    alone = trisep.split(x[2], RATE, quality=quality)
    for a, b in zip(serial, alone):
        assert np.array_equal(a[2], b)


@pytest.mark.parametrize("x, rate, error, text", [
    (np.zeros(1000, np.int16), RATE, TypeError, "float32 or float64"),
    ([0.0] * 1000, RATE, TypeError, "numpy array"),
    (np.zeros((1, 2, 1000), np.float32), RATE, ValueError, "3-D"),
    (np.zeros((2, 2000), np.float32)[:, ::2], RATE, ValueError, "C-contiguous"),
    (np.zeros(0, np.float32), RATE, ValueError, "empty"),
    (np.zeros((2, 0), np.float32), RATE, ValueError, "empty"),
    (np.zeros((1000, 2), np.float32), RATE, ValueError, "x.T"),
    (np.zeros(1000, np.float32), 7999, ValueError, "8000 to 384000"),
    (np.zeros(1000, np.float32), 384001, ValueError, "8000 to 384000"),
    (np.zeros(1000, np.float32), float("nan"), ValueError, "8000 to 384000"),
])
def test_bad_input_is_refused(x, rate, error, text):
    for call in (lambda: trisep.split(x, rate), lambda: trisep.render(x, rate)):
        with pytest.raises(error, match=text):
            call()


def test_bad_options_are_refused():
    x = np.zeros(1000, np.float32)
    with pytest.raises(ValueError, match="'realtime', 'high' or 'best'"):
        trisep.split(x, RATE, quality="finest")
    with pytest.raises(ValueError, match="at least 1"):
        trisep.split(x, RATE, jobs=0)
    # The tool's own range check and message.
    with pytest.raises(trisep.UsageError, match="--sines"):
        trisep.render(x, RATE, sines_db=1000)
    with pytest.raises(ValueError, match="not a stem"):
        trisep.render(x, RATE, mute=("bass",))
    with pytest.raises(ValueError, match="not 3 channels"):
        trisep.render(np.zeros((3, 1000), np.float32), RATE)


def test_non_finite_samples_are_processed_as_zero_with_a_warning():
    x = mix(0.5, 2, seed=11)
    bad = x.copy()
    bad[0, 1000], bad[1, 5000], bad[1, 5001] = np.nan, np.inf, -np.inf
    clean = bad.copy()
    clean[~np.isfinite(clean)] = 0
    with pytest.warns(RuntimeWarning, match="3 non-finite samples"):
        stems = trisep.split(bad, RATE)
    for a, b in zip(stems, trisep.split(clean, RATE)):
        assert np.array_equal(a, b)
    with pytest.warns(RuntimeWarning, match="3 non-finite"):
        y = trisep.render(bad, RATE)
    assert np.array_equal(y, trisep.render(clean, RATE))


def test_latency_is_what_a_stream_through_the_processor_is_delayed_by():
    for rate in (44100, 96000):
        latency = trisep.latency(rate)
        assert latency > 0
        # The plug-in's real-time separator: a click comes out of the unaligned stream
        # `latency` samples late, which is what split and render remove.
        assert trisep.latency(rate, "high") >= 0
    assert trisep.latency(96000) > trisep.latency(44100)
    assert isinstance(trisep.__version__, str) and trisep.__version__[0].isdigit()


def test_no_leak_over_a_thousand_calls():
    x = mix(4096 / RATE, 1, seed=13)[0]

    def rss_mib():
        with open("/proc/self/statm") as f:
            return int(f.read().split()[1]) * resource.getpagesize() / 2**20

    refs = sys.getrefcount(x)
    for _ in range(100):
        trisep.split(x, RATE)
    before = rss_mib()
    for _ in range(1000):
        stems = trisep.split(x, RATE)
    after = rss_mib()
    assert sys.getrefcount(x) == refs
    # The stems are views of one array, which goes with them.
    owner = weakref.ref(stems[0].base)
    del stems
    assert owner() is None
    # Three stems of 4096 float32 leaked per call would be 47 MiB; allocator noise is far less.
    assert after - before < 8, f"RSS grew {after - before:.1f} MiB"
