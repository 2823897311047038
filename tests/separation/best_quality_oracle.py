"""The best-quality separation method in plain numpy/scipy: the reference of the C++
separator (BestQualitySeparator, LearnedMaskRound), which matches it to float32 rounding and
its fast logarithm. High's two rounds and frames (high_quality_oracle), each bin's mask given by
a small network (src/separation/BestQualityModel.json, trained by tools/train-best-quality) from
log-magnitude features of its neighbourhood, then the noise stem's impulses moved to the
transients (move_clicks). In float64; medians by scipy.ndimage, or by
bottleneck when it is there (the same values: every window here has an odd length)."""

import json
import os

import numpy as np
from scipy import ndimage

import high_quality_oracle as hq

try:
    import bottleneck
except ImportError:  # pragma: no cover - the same medians, slower
    bottleneck = None

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MODEL = os.path.join(ROOT, "src", "separation", "BestQualityModel.json")

# Each round's features at 44.1 kHz: frame size, hop, time medians (frames), frequency medians
# (bins), the far frames' distance, the frame energy's median and the median of the energy of
# the hop of input samples centred on each frame (0: none).
ROUNDS = (
    dict(n=8192, hop=1024, tmeds=(9, 25), fmeds=(15, 93, 301), far=0, energy=25, block=25),
    dict(n=512, hop=64, tmeds=(31, 139), fmeds=(5, 15, 63), far=2, energy=139, block=139),
)
EPS = 1e-9  # on magnitudes normalised by the window's sum
LIMIT = 12.0


def _median(a, k, axis, mode):
    """The centred median of odd length k along axis, zeros ("zeros") or the mirror
    ("reflect", numpy's name) beyond the edges."""
    assert k % 2 == 1
    if bottleneck is None:
        size = [1] * a.ndim
        size[axis] = k
        if mode == "zeros":
            return ndimage.median_filter(a, size=size, mode="constant", cval=0.0)
        return ndimage.median_filter(a, size=size, mode="mirror")
    a = np.moveaxis(a, axis, -1)
    h = k // 2
    if mode == "zeros":
        zeros = np.zeros(a.shape[:-1] + (h,))
        p = np.concatenate([zeros, a, zeros], axis=-1)
    else:
        p = np.pad(a, [(0, 0)] * (a.ndim - 1) + [(h, h)], mode="reflect")
    m = bottleneck.move_median(p, k, axis=-1)[..., k - 1:]
    return np.moveaxis(m, -1, axis)


def block_energies(x, r, frames):
    """The energy of the hop of samples centred on each frame (zeros outside the input)."""
    hop = r["hop"]
    padded = np.concatenate([np.zeros(hop), np.asarray(x, float), np.zeros(frames * hop + hop)])
    blocks = padded[hop - hop // 2:hop - hop // 2 + frames * hop].reshape(frames, hop)
    return np.sum(blocks ** 2, 1)


def features(spectrum, fs, r, x=None):
    """Features of every bin (bins x frames x features) of one round's spectrogram, x its
    input (for the block energies)."""
    a = np.abs(spectrum)
    log_a = np.log(a + EPS)
    out = [np.log(_median(a, k, 1, "zeros") + EPS) - log_a for k in r["tmeds"]]
    out += [np.log(_median(a, k, 0, "reflect") + EPS) - log_a for k in r["fmeds"]]
    p = np.pad(log_a, 1, mode="edge")
    out += [p[1:-1, :-2] - log_a, p[1:-1, 2:] - log_a, p[:-2, 1:-1] - log_a, p[2:, 1:-1] - log_a]
    if r["far"]:
        d = r["far"]
        p = np.pad(log_a, ((0, 0), (d, d)), mode="edge")
        out += [p[:, :-2 * d] - log_a, p[:, 2 * d:] - log_a]
    if r["energy"]:
        e = np.sum(a ** 2, 0)
        me = _median(e[None, :], r["energy"], 1, "zeros")[0]
        out.append(np.broadcast_to((0.5 * (np.log(e + EPS) - np.log(me + EPS)))[None, :], a.shape))
    if r["block"]:
        # Raw samples: scaled like the spectrum's energies by the window's sum squared.
        e = block_energies(x, r, a.shape[1])
        me = _median(e[None, :], r["block"], 1, "zeros")[0]
        scale = (r["n"] / 2.0) ** 2
        out.append(np.broadcast_to((0.5 * (np.log(e / scale + EPS) - np.log(me / scale + EPS)))
                                   [None, :], a.shape))
    f = np.arange(a.shape[0]) * fs / r["n"]
    out.append(np.broadcast_to(np.log2(np.maximum(f, 20.0) / 1000.0)[:, None], a.shape))
    return np.clip(np.stack(out, -1), -LIMIT, LIMIT)


def network_mask(net, f):
    """The network's mask for features f (... x inputs): normalisation folded into w1."""
    h = np.maximum(f @ np.asarray(net["w1"]) + np.asarray(net["b1"]), 0.0)
    h = np.maximum(h @ np.asarray(net["w2"]) + np.asarray(net["b2"]), 0.0)
    z = h @ np.asarray(net["w3"]) + net["b3"]
    return 1.0 / (1.0 + np.exp(-z))


def load_model(path=MODEL):
    with open(path) as f:
        model = json.load(f)
    return model["firstRound"], model["secondRound"]


def round_mask(x, fs, index, net):
    r = ROUNDS[index]
    assert fs == 44100, "the oracle knows 44.1 kHz's settings only"
    spectrum = hq.stft(x, r["n"], r["hop"])
    return spectrum, network_mask(net, features(spectrum, fs, r, x))


# The click stage: blocks of this many samples, the noise's scale taken over this many blocks
# on each side, and the factor over that scale past which a sample is an impulse.
CLICK_BLOCK = 256
CLICK_CONTEXT = 4
CLICK_FACTOR = 8.0


def move_clicks(transients, noise):
    """Moves the noise stem's impulses to the transients: each sample of the noise whose
    magnitude exceeds CLICK_FACTOR times the noise's robust scale around it (the median
    magnitude over the block and CLICK_CONTEXT blocks on each side, divided by 0.6745, which
    is the standard deviation for Gaussian noise). A single-sample click that the short frames
    smear under a noise floor is such a sample; Gaussian noise passes 8 of them once in 10^15 samples."""
    t = transients.copy()
    n = noise.copy()
    a = np.abs(noise)
    length = len(n)
    for b in range((length + CLICK_BLOCK - 1) // CLICK_BLOCK):
        lo = max(0, (b - CLICK_CONTEXT) * CLICK_BLOCK)
        hi = min(length, (b + CLICK_CONTEXT + 1) * CLICK_BLOCK)
        scale = np.median(a[lo:hi]) / 0.6745
        if scale <= 0:
            continue
        block = slice(b * CLICK_BLOCK, min(length, (b + 1) * CLICK_BLOCK))
        hit = a[block] > CLICK_FACTOR * scale
        t[block][hit] += n[block][hit]
        n[block][hit] = 0.0
    return t, n


def separate(x, fs, model=None):
    """Sines, transients and noise of the mono signal x at 44.1 kHz, each of x's length."""
    x = np.asarray(x, dtype=np.float64)
    if len(x) == 0:
        return x.copy(), x.copy(), x.copy()
    first, second = model if model is not None else load_model()
    r1, r2 = ROUNDS
    spectrum, mask = round_mask(x, fs, 0, first)
    sines = hq.istft(mask * spectrum, len(x), r1["n"], r1["hop"])
    rest = x - sines
    spectrum, mask = round_mask(rest, fs, 1, second)
    transients = hq.istft(mask * spectrum, len(x), r2["n"], r2["hop"])
    transients, noise = move_clicks(transients, rest - transients)
    return sines, transients, noise
