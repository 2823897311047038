"""The offline separation method in plain numpy/scipy: the reference the C++ separator must
match to within float32 rounding. Written for clarity, not speed: whole-signal STFTs and
n-dimensional median filters, in float64."""

import numpy as np
from scipy import ndimage, signal

# The masks' eps, on magnitudes normalised by the window's sum (scipy's default STFT scaling).
EPS = 1e-12


def nearest_power_of_two(x):
    """The power of two nearest to x, the lower one on a tie."""
    p = 1
    while p * 2 <= x:
        p *= 2
    return p if x - p <= 2 * p - x else 2 * p


def round_settings(fs, round_index):
    """Frame size, hop, time median (frames), frequency median (bins) and thresholds (G2, G1)
    of round 1 (index 0: sines against the rest) or round 2 (index 1: transients against noise)."""
    reference = 8192 if round_index == 0 else 512
    n = max(16, nearest_power_of_two(reference * fs / 44100.0))
    hop = n // 8
    time_median = int(np.floor(0.2 * fs / hop)) + 1
    frequency_median = int(np.floor(500.0 * n / fs)) + 1
    thresholds = (0.7, 0.8) if round_index == 0 else (0.75, 0.85)
    return n, hop, time_median, frequency_median, thresholds


def fuzzy(r, g2, g1):
    """1 at or above g1, 0 at or below g2, a raised sine between."""
    m = np.sin(np.pi * (r - g2) / (2.0 * (g1 - g2))) ** 2
    return np.where(r >= g1, 1.0, np.where(r <= g2, 0.0, m))


def stft(x, n, hop):
    window = signal.get_window("hann", n)  # periodic
    # scipy refuses inputs shorter than a frame; more zeros at the end change no frame of the
    # signal's own, only add frames past them, which are dropped.
    padded = np.concatenate([x, np.zeros(max(0, n - len(x)))])
    _, _, spectrum = signal.stft(padded, window=window, nperseg=n, noverlap=n - hop, nfft=n,
                                 detrend=False, return_onesided=True, boundary="zeros",
                                 padded=True)
    # Frames centred on 0, hop, ... up to the first multiple of the hop at or past the end.
    frames = -(-len(x) // hop) + 1
    assert spectrum.shape[0] == n // 2 + 1 and spectrum.shape[1] >= frames, spectrum.shape
    return spectrum[:, :frames]


def istft(spectrum, length, n, hop):
    window = signal.get_window("hann", n)
    _, y = signal.istft(spectrum, window=window, nperseg=n, noverlap=n - hop, nfft=n,
                        input_onesided=True, boundary=True)
    assert len(y) >= length
    return y[:length]


def masks(x, fs, round_index):
    """The spectrogram of x and the sines, transients and noise masks of one round."""
    n, hop, time_median, frequency_median, (g2, g1) = round_settings(fs, round_index)
    spectrum = stft(x, n, hop)
    magnitude = np.abs(spectrum)  # bins x frames
    # Centred medians with zeros beyond the spectrogram's edges in both directions.
    h = ndimage.median_filter(magnitude, size=(1, time_median), mode="constant", cval=0.0)
    v = ndimage.median_filter(magnitude, size=(frequency_median, 1), mode="constant", cval=0.0)
    rt = v / (v + h + EPS)
    rs = 1.0 - rt
    s = fuzzy(rs, g2, g1)
    t = fuzzy(rt, g2, g1)
    return spectrum, s, t, 1.0 - s - t


def separate(x, fs):
    """Sines, transients and noise of the mono signal x at fs Hz, each of x's length."""
    x = np.asarray(x, dtype=np.float64)
    if len(x) == 0:
        return x.copy(), x.copy(), x.copy()
    n1, hop1 = round_settings(fs, 0)[:2]
    n2, hop2 = round_settings(fs, 1)[:2]
    x1, s1, t1, n1_mask = masks(x, fs, 0)
    sines = istft(s1 * x1, len(x), n1, hop1)
    rest = istft((t1 + n1_mask) * x1, len(x), n1, hop1)
    x2, s2, t2, n2_mask = masks(rest, fs, 1)
    transients = istft(t2 * x2, len(x), n2, hop2)
    noise = istft((s2 + n2_mask) * x2, len(x), n2, hop2)
    return sines, transients, noise
