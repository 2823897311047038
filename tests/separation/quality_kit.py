"""The separation quality kit: mixtures of synthetic components whose stems are known, and the
measures that score a separator on them (SDR per stem, the share of each pure component in each
stem, and the spurious-blob artefact level).

A separator is any callable separate(x, fs) -> (sines, transients, noise) on a mono float64
signal; stereo mixtures are split channel by channel, as the tool splits them. Quick use from
Python:

    import quality_kit as kit
    results = kit.score(my_separate)
    print(kit.report_one(results))

scripts/quality runs the tool's qualities and the oracle through the same functions."""

import fnmatch
import struct

import numpy as np

FS = 44100
SECONDS = 6.0
STEMS = ("sines", "transients", "noise")


def write_wav(path, x, fs):
    """x: samples, or channels x samples; written as 32-bit float WAV."""
    x = np.atleast_2d(np.asarray(x))
    channels = x.shape[0]
    data = np.ascontiguousarray(x.T, dtype="<f4").tobytes()
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 3, channels, fs, fs * 4 * channels,
                                    4 * channels, 32)
    header += b"data" + struct.pack("<I", len(data))
    with open(path, "wb") as f:
        f.write(header + data)


def read_wav(path):
    """A 32-bit float WAV as channels x samples in float64."""
    with open(path, "rb") as f:
        raw = f.read()
    pos = 12
    fmt = None
    while pos + 8 <= len(raw):
        tag, size = raw[pos:pos + 4], struct.unpack("<I", raw[pos + 4:pos + 8])[0]
        body = raw[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
            # WAVE_FORMAT_EXTENSIBLE carries the real format in its sub-format's first two bytes.
            if fmt[0] == 0xFFFE and len(body) >= 26:
                fmt = (struct.unpack("<H", body[24:26])[0],) + fmt[1:]
        elif tag == b"data":
            if fmt is None or fmt[0] != 3 or fmt[5] != 32:
                raise ValueError("%s: not 32-bit float WAV (%r)" % (path, fmt))
            samples = np.frombuffer(body, dtype="<f4").astype(np.float64)
            return samples.reshape(-1, fmt[1]).T.copy()
        pos += 8 + size + (size & 1)
    raise ValueError(path + ": no data chunk")


# ---------------------------------------------------------------------------------------------
# Components. Each group (a voice and its breath, a room's hits and notes) draws from a seeded
# generator of its own, so adding a group changes no other; each component knows its stem.


class Component:
    def __init__(self, signal, stem, about):
        self.signal = signal
        self.stem = stem
        self.about = about


def _midi(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def _envelope(n, fs, start, length, attack, release):
    """Raised-cosine attack and release around a plateau; zero outside [start, start + length)."""
    e = np.zeros(n)
    a, r = max(1, int(attack * fs)), max(1, int(release * fs))
    i0, i1 = int(start * fs), min(n, int((start + length) * fs))
    if i1 <= i0:
        return e
    e[i0:i1] = 1.0
    ramp = np.sin(0.5 * np.pi * np.arange(a) / a) ** 2
    e[i0:min(i1, i0 + a)] = ramp[:min(a, i1 - i0)]
    tail = np.cos(0.5 * np.pi * np.arange(r) / r) ** 2
    j0 = min(n, i1)
    e[j0:j0 + r] = tail[:max(0, min(r, n - j0))]
    return e


def _band_noise(rng, n, fs, low, high, tilt=0.0):
    """Gaussian noise limited to [low, high] Hz with soft edges, its spectrum tilted by
    `tilt` dB per octave above 1 kHz, normalised to unit RMS."""
    spectrum = np.fft.rfft(rng.standard_normal(n))
    f = np.fft.rfftfreq(n, 1.0 / fs)
    gain = 1.0 / np.sqrt(1.0 + (low / np.maximum(f, 1e-3)) ** 4)
    gain /= np.sqrt(1.0 + (f / high) ** 4)
    gain *= 10.0 ** (tilt * np.log2(np.maximum(f, 20.0) / 1000.0) / 20.0)
    y = np.fft.irfft(spectrum * gain, n)
    return y / np.sqrt(np.mean(y * y))


VOWELS = {
    "a": ((800, 80), (1150, 90), (2900, 120), (3900, 130)),
    "o": ((450, 70), (800, 80), (2830, 100), (3800, 130)),
    "e": ((400, 60), (1600, 80), (2700, 120), (3300, 150)),
    "i": ((300, 50), (2300, 100), (3000, 120), (3700, 150)),
}


def _smooth(x, width):
    """Two passes of a centred moving average of `width` samples along the first axis, the
    edges held."""
    for _ in range(2):
        padded = np.concatenate([np.repeat(x[:1], width, 0), x, np.repeat(x[-1:], width, 0)])
        c = np.cumsum(padded, axis=0)
        half = width // 2
        x = (c[width + half:width + half + len(x)] - c[half:half + len(x)]) / width
    return x


def _sung_line(n, fs, rng, notes, vowels, level):
    """One voice: harmonics of a legato melody with portamento and a delayed, slightly
    irregular vibrato, each harmonic weighted by the vowel's formants at its own instantaneous
    frequency (so harmonics swell as the vibrato sweeps them across a formant).
    notes: (midi, start s, length s). Returns the voice and its loudness envelope."""
    t = np.arange(n) / fs
    pitch = np.full(n, float(notes[0][0]))
    env = np.zeros(n)
    vib_depth = np.zeros(n)
    first = np.array(VOWELS[vowels[0]], dtype=float)
    f1 = np.tile(first[:, 0], (n, 1))
    b1 = np.tile(first[:, 1], (n, 1))
    for i, (note, start, length) in enumerate(notes):
        i0 = int(start * fs)
        glide = int(0.07 * fs)
        previous = notes[i - 1][0] if i else note
        pitch[i0:] = note
        ramp = np.arange(min(glide, n - i0)) / glide
        pitch[i0:i0 + len(ramp)] = previous + (note - previous) * (0.5 - 0.5 * np.cos(np.pi * ramp))
        env += _envelope(n, fs, start, length, 0.06, 0.12)
        # Vibrato grows in after a third of a second, as trained singers do on held notes.
        onset = int((start + 0.3) * fs)
        grow = np.clip((np.arange(n) - onset) / (0.4 * fs), 0.0, 1.0)
        vib_depth = np.where(np.arange(n) >= i0, grow, vib_depth)
        shape = np.array(VOWELS[vowels[i % len(vowels)]], dtype=float)
        f1[i0:] = shape[:, 0]
        b1[i0:] = shape[:, 1]
    env = np.minimum(env, 1.0)
    # The vibrato fades rather than stops at a new note: a step of the pitch would step every
    # harmonic's formant gain too, an audible click.
    vib_depth = _smooth(vib_depth, int(0.05 * fs))
    # Vibrato near 5.6 Hz, +-0.45 semitone, with a slowly wandering rate and depth.
    wander = np.cumsum(rng.standard_normal(n)) / np.sqrt(fs) * 0.15
    rate = 5.6 + 0.4 * np.sin(2 * np.pi * 0.23 * t + rng.uniform(0, 6.3)) + wander
    vib_phase = 2 * np.pi * np.cumsum(rate) / fs
    depth = 0.45 * vib_depth * (1.0 + 0.2 * np.sin(2 * np.pi * 0.31 * t))
    f0 = 440.0 * 2.0 ** ((pitch + depth * np.sin(vib_phase) - 69) / 12.0)
    phase = 2 * np.pi * np.cumsum(f0) / fs
    # Formants move smoothly from vowel to vowel over about 80 ms.
    f1 = _smooth(f1, int(0.04 * fs))
    b1 = _smooth(b1, int(0.04 * fs))
    voice = np.zeros(n)
    top = 9000.0
    for k in range(1, int(top / f0.min()) + 1):
        fk = k * f0
        g = np.ones(n)
        for j in range(4):
            c, bw = f1[:, j], b1[:, j]
            g /= np.sqrt((1.0 - (fk / c) ** 2) ** 2 + (fk * bw / c ** 2) ** 2)
        # Glottal source -12 dB/oct, lips +6 dB/oct; harmonics fade out towards the top rather
        # than switching off, which would click whenever the pitch moves one across it.
        g *= np.clip((top - fk) / 2000.0, 0.0, 1.0) / k
        voice += g * np.sin(k * phase + 0.3 * k * k)
    voice *= env
    voice *= level / np.sqrt(np.mean(voice[env > 0.5] ** 2))
    return voice, env


def _harmonic_note(n, fs, f0, start, length, partials, decay, attack=0.005, release=0.08,
                   detune_cents=0.0, inharmonicity=0.0, phase_seed=0):
    """A pitched note: partials k = 1..partials at k*f0*sqrt(1 + B k^2), amplitude 1/k,
    decaying at decay(k) per second (0 for a held tone), optionally doubled by a copy detuned
    by +-detune_cents (a chorus of two players)."""
    out = np.zeros(n)
    i0 = int(start * fs)
    if i0 >= n:
        return out
    m = min(n - i0, int((length + release) * fs))
    tt = np.arange(m) / fs
    env = _envelope(m, fs, 0.0, length, attack, release)
    rng = np.random.default_rng(phase_seed)
    copies = (0.0,) if detune_cents == 0 else (-detune_cents, detune_cents)
    for k in range(1, partials + 1):
        fk = k * f0 * np.sqrt(1.0 + inharmonicity * k * k)
        if fk > 0.45 * fs:
            break
        amp = np.exp(-tt * decay(k)) / k / len(copies)
        for c in copies:
            out[i0:i0 + m] += amp * np.sin(2 * np.pi * fk * 2 ** (c / 1200) * tt
                                           + rng.uniform(0, 2 * np.pi))
    out[i0:i0 + m] *= env
    return out


def _noise_reverb(rng, fs, seconds, t60_low, t60_high):
    """An impulse response of Gaussian noise decaying exponentially, faster in the highs (T60
    t60_low below 200 Hz, t60_high above 4 kHz, two steps between), after a 12 ms pre-delay
    with a 6 ms build-up; unit energy."""
    m = int(seconds * fs)
    t = np.arange(m) / fs
    bands = ((0, 200, t60_low), (200, 1000, 0.6 * t60_low + 0.4 * t60_high),
             (1000, 4000, 0.3 * t60_low + 0.7 * t60_high), (4000, fs / 2, t60_high))
    ir = np.zeros(m)
    for low, high, t60 in bands:
        spectrum = np.fft.rfft(rng.standard_normal(m))
        f = np.fft.rfftfreq(m, 1.0 / fs)
        spectrum[(f < low) | (f >= high)] = 0
        ir += np.fft.irfft(spectrum, m) * np.exp(-6.9078 * t / t60)
    delay = int(0.012 * fs)
    ir = np.concatenate([np.zeros(delay), ir])[:m]
    build = int(0.006 * fs)
    ir[delay:delay + build] *= np.sin(0.5 * np.pi * np.arange(build) / build) ** 2
    return ir / np.sqrt(np.sum(ir * ir))


def _convolve(x, h):
    size = len(x) + len(h) - 1
    y = np.fft.irfft(np.fft.rfft(x, size) * np.fft.rfft(h, size), size)
    return y[:len(x)]


def components(fs=FS, seconds=SECONDS):
    """The pure components by name, each a Component with its signal, stem and description."""
    n = int(seconds * fs)
    t = np.arange(n) / fs
    parts = {}

    # The first six are those of the kit's first version; their figures stay comparable.
    rng = np.random.default_rng(2024)
    steady = sum(0.25 / k * np.sin(2 * np.pi * 196.0 * k * t + k) for k in range(1, 9))
    phase = 2 * np.pi * np.cumsum(330.0 * (1 + 0.02 * np.sin(2 * np.pi * 5.0 * t))) / fs
    glide_phase = 2 * np.pi * np.cumsum(440.0 * 2 ** (t / seconds)) / fs
    gliding = sum(0.15 / k * np.sin(k * phase) for k in range(1, 6)) + 0.12 * np.sin(glide_phase)
    piano = np.zeros(n)
    notes = (261.63, 329.63, 392.0, 523.25, 293.66, 349.23)
    for i, f0 in enumerate(notes):
        start = int((0.2 + i * seconds / len(notes)) * fs)
        tt = np.arange(n - start) / fs
        piano[start:] += sum(0.3 / k * np.exp(-tt * (1.5 + 0.8 * k))
                             * np.sin(2 * np.pi * f0 * k * tt) for k in range(1, 8))
    drums = np.zeros(n)
    hit = int(0.04 * fs)
    for i, start in enumerate(range(int(0.1 * fs), n - hit, int(0.375 * fs))):
        decay = 0.004 if i % 2 else 0.012
        envelope = np.exp(-np.arange(hit) / (decay * fs))
        drums[start:start + hit] += 0.7 * (rng.standard_normal(hit) * envelope)
    white = 0.05 * rng.standard_normal(n)
    spectrum = np.fft.rfft(rng.standard_normal(n))
    f = np.fft.rfftfreq(n, 1 / fs)
    spectrum[1:] /= np.sqrt(f[1:] / 100.0)
    spectrum[0] = 0
    pink = np.fft.irfft(spectrum, n)
    pink *= 0.05 / np.std(pink)
    parts["steady partials"] = Component(steady, "sines", "8 harmonics of 196 Hz, constant")
    parts["gliding partials"] = Component(
        gliding, "sines", "5 harmonics of 330 Hz with 5 Hz +-2 % vibrato, and a sine gliding "
        "an octave up from 440 Hz")
    parts["piano-like partials"] = Component(
        piano, "sines", "6 notes of 7 exponentially decaying harmonics, abrupt onsets")
    parts["drum-like hits"] = Component(drums, "transients",
                                        "40 ms noise bursts, 4 or 12 ms decay, every 375 ms")
    parts["white noise"] = Component(white, "noise", "white, RMS 0.05")
    parts["pink noise"] = Component(pink, "noise", "pink, RMS 0.05")

    # A sung line: formant-shaped harmonics with portamento and vibrato, and its breath.
    rng = np.random.default_rng(101)
    melody = ((57, 0.15, 0.9), (60, 1.05, 0.45), (64, 1.5, 1.3), (62, 2.8, 0.4), (60, 3.2, 0.4),
              (59, 3.6, 0.3), (57, 4.05, 1.6))
    voice, voice_env = _sung_line(n, fs, rng, melody, "aoeia", 0.18)
    parts["sung vowels"] = Component(
        voice, "sines", "a melody of 7 legato notes (A3 to E4), harmonics to 9 kHz shaped by "
        "moving vowel formants, 5.6 Hz vibrato of +-0.45 semitone growing in after 0.3 s, "
        "70 ms portamento")
    breath = _band_noise(rng, n, fs, 700.0, 7000.0, tilt=-3.0)
    gaps = np.clip(1.0 - voice_env, 0.0, 1.0)
    breath *= 0.011 * (0.35 + 0.65 * voice_env) + 0.025 * gaps * (t > 0.05) * (t < 5.8)
    parts["breath"] = Component(breath, "noise",
                                "band noise 0.7-7 kHz under the voice, louder between notes")

    # Dense chords: four voicings of 6 to 7 notes, every note a pair of detuned players.
    rng = np.random.default_rng(202)
    chords = (((48, 55, 62, 64, 67, 71, 74), 0.0), ((45, 52, 59, 60, 64, 67, 74), 1.5),
              ((41, 48, 55, 57, 64, 66, 69), 3.0), ((43, 50, 57, 59, 65, 69, 72), 4.5))
    pad = np.zeros(n)
    for notes_, start in chords:
        for note in notes_:
            pad += _harmonic_note(n, fs, _midi(note), start + rng.uniform(0, 0.03), 1.42, 24,
                                  lambda k: 0.15 * k, attack=0.09, release=0.25, detune_cents=6.0,
                                  phase_seed=int(rng.integers(1 << 30)))
    pad *= 0.2 / np.sqrt(np.mean(pad * pad))
    parts["dense chords"] = Component(
        pad, "sines", "4 chords of 6-7 notes over 2.5 octaves, 24 harmonics each, every note "
        "two players detuned by +-6 cents, 90 ms attacks")
    floor = _band_noise(rng, n, fs, 40.0, 16000.0, tilt=-2.0)
    floor *= 0.2 * 10 ** (-24 / 20) * (1.0 + 0.1 * np.sin(2 * np.pi * 0.4 * t))
    parts["noise floor"] = Component(floor, "noise",
                                     "steady hiss 24 dB under the chords, -2 dB per octave")

    # Single-sample clicks, as from a damaged record or an edit: one sample each, any sign.
    rng = np.random.default_rng(303)
    clicks = np.zeros(n)
    times = np.sort(rng.uniform(0.1, seconds - 0.1, 18))
    for when in times:
        clicks[int(when * fs)] += rng.choice((-1.0, 1.0)) * rng.uniform(0.15, 0.8)
    parts["single-sample clicks"] = Component(
        clicks, "transients", "18 one-sample impulses at random times, 0.15 to 0.8, either sign")
    train = np.zeros(n)
    train[int(0.05 * fs)::int(0.25 * fs)] = 0.6
    parts["click train"] = Component(train, "transients",
                                     "one-sample impulses of 0.6 every 250 ms, as a metronome")

    # Brushes on a snare: swishes with slow attacks and softer taps.
    rng = np.random.default_rng(404)
    brushes = np.zeros(n)
    beat = 0.5
    for i in range(int((seconds - 0.3) / beat)):
        start = 0.08 + i * beat + rng.uniform(-0.01, 0.01)
        if i % 2 == 0:
            attack, length, level = rng.uniform(0.015, 0.04), 0.18, 0.12  # a swish
        else:
            attack, length, level = rng.uniform(0.003, 0.008), 0.1, 0.2  # a tap
        m = int(length * fs)
        tt = np.arange(m) / fs
        env = np.where(tt < attack, np.sin(0.5 * np.pi * tt / attack) ** 2,
                       np.exp(-(tt - attack) / (0.2 * length)))
        burst = _band_noise(rng, m, fs, 1500.0, 11000.0) * env * level
        i0 = int(start * fs)
        brushes[i0:i0 + m] += burst[:n - i0]
    parts["brushes"] = Component(
        brushes, "transients", "band noise 1.5-11 kHz strokes every 0.5 s: swishes with 15-40 ms "
        "attacks and 36 ms decays, taps with 3-8 ms attacks and 20 ms decays")

    # An upright bass line: plucked, slightly inharmonic partials.
    rng = np.random.default_rng(505)
    bass = np.zeros(n)
    for i, note in enumerate((33, 40, 38, 36, 33, 31, 33, 40, 45, 43, 40, 38)):
        bass += _harmonic_note(n, fs, _midi(note), 0.08 + 0.5 * i, 0.45, 14,
                               lambda k: 2.0 + 0.6 * k, attack=0.004, release=0.05,
                               inharmonicity=1e-4, phase_seed=int(rng.integers(1 << 30)))
    bass *= 0.2 / np.sqrt(np.mean(bass * bass))
    parts["upright bass"] = Component(
        bass, "sines", "12 plucked notes (A1 to A2) on the beat, 14 slightly inharmonic "
        "decaying partials")

    # Through a room: dry hits and notes, each with its reverberation.
    rng = np.random.default_rng(606)
    ir = _noise_reverb(rng, fs, 2.5, 1.8, 0.7)
    hits = np.zeros(n)
    for i, start in enumerate((0.1, 1.6, 2.35, 3.1, 4.6)):
        m = int(0.03 * fs)
        burst = rng.standard_normal(m) * np.exp(-np.arange(m) / (0.006 * fs))
        i0 = int(start * fs)
        hits[i0:i0 + m] += (0.5 if i % 2 == 0 else 0.3) * burst
    marimba = np.zeros(n)
    for note, start in ((72, 0.6), (76, 0.85), (79, 1.1), (74, 2.0), (71, 2.7), (67, 3.6),
                        (72, 4.1)):
        marimba += _harmonic_note(n, fs, _midi(note), start, 0.35, 3, lambda k: 5.0 + 4.0 * k,
                                  attack=0.003, release=0.05,
                                  phase_seed=int(rng.integers(1 << 30)))
    marimba *= 0.15 / np.sqrt(np.mean(marimba[marimba != 0] ** 2))
    wet = 0.7
    parts["dry hits"] = Component(hits, "transients",
                                  "5 noise bursts of 6 ms decay, the sources of the room's tails")
    parts["hits' reverb tail"] = Component(
        wet * _convolve(hits, ir), "noise", "the hits through a noise reverb (T60 1.8 s low, "
        "0.7 s high, 12 ms pre-delay): diffuse broadband decay, heard as noise")
    parts["dry mallet notes"] = Component(marimba, "sines",
                                          "7 short notes, 3 decaying partials each")
    parts["notes' reverb tail"] = Component(
        wet * _convolve(marimba, ir), "sines", "the notes through the same reverb: it rings at "
        "the notes' own partials, within a few Hz, heard as the notes sustaining")
    return parts


# ---------------------------------------------------------------------------------------------
# Mixtures: each channel a list of (component, gain).


def _mono(*names):
    return (tuple((name, 1.0) for name in names),)


MIXTURES = {
    "steady + white": _mono("steady partials", "white noise"),
    "gliding + drums": _mono("gliding partials", "drum-like hits"),
    "piano + drums + pink": _mono("piano-like partials", "drum-like hits", "pink noise"),
    "everything": _mono("steady partials", "gliding partials", "piano-like partials",
                        "drum-like hits", "white noise", "pink noise"),
    "sung vowels + breath": _mono("sung vowels", "breath"),
    "dense chords + noise floor": _mono("dense chords", "noise floor"),
    "clicks on chords": _mono("dense chords", "noise floor", "single-sample clicks"),
    "click train on a tone": _mono("steady partials", "click train", "white noise"),
    "brushes + bass": _mono("brushes", "upright bass"),
    "reverberant room": _mono("dry hits", "hits' reverb tail", "dry mallet notes",
                              "notes' reverb tail"),
    "voice + bass + brushes": _mono("sung vowels", "breath", "upright bass", "brushes",
                                    "single-sample clicks"),
    # The same music 30 dB down: a separator's fixed thresholds or floors show here.
    "chords + floor + clicks, 30 dB down": (tuple((name, 10 ** (-30 / 20)) for name in (
        "dense chords", "noise floor", "single-sample clicks")),),
    "voice + bass + brushes, 48 kHz": _mono("sung vowels", "breath", "upright bass", "brushes",
                                            "single-sample clicks"),
    "stereo band": (
        (("sung vowels", 1.0), ("breath", 1.0), ("upright bass", 0.8), ("brushes", 1.0)),
        (("dense chords", 0.7), ("noise floor", 0.7), ("upright bass", 0.5),
         ("single-sample clicks", 1.0), ("dry hits", 0.6), ("hits' reverb tail", 0.6)),
    ),
}

# Mixtures at another rate than FS, made from the components synthesised at that rate: a method
# whose constants hold only at 44.1 kHz shows here.
RATES = {"voice + bass + brushes, 48 kHz": 48000}


def rate(name, fs=FS):
    """The sample rate of a mixture."""
    return RATES.get(name, fs)


# Components whose share is also measured inside mixtures, where their neighbours pull them
# into other stems: the split of the mixture minus the split of the mixture without them.
CONTEXT_SHARES = (("clicks on chords", "single-sample clicks"),
                  ("click train on a tone", "click train"),
                  ("voice + bass + brushes", "single-sample clicks"),
                  ("stereo band", "single-sample clicks"),
                  ("brushes + bass", "brushes"))


def tag(name):
    """A file name for a mixture or component name."""
    keep = "".join(c if c.isalnum() else "_" for c in name.replace("+", "_"))
    return "_".join(part for part in keep.split("_") if part)


def mixture(name, parts, without=None):
    """The mixture's signal (channels x samples, rounded to float32 as the tool reads it) and
    its truth per stem (channels x samples in float64), leaving out the component `without`."""
    layout = MIXTURES[name]
    n = len(next(iter(parts.values())).signal)
    x = np.zeros((len(layout), n))
    truth = {s: np.zeros((len(layout), n)) for s in STEMS}
    for c, channel in enumerate(layout):
        for component, gain in channel:
            if component != without:
                x[c] += gain * parts[component].signal
                truth[parts[component].stem][c] += gain * parts[component].signal
    return x.astype(np.float32).astype(np.float64), truth


def placed(name, parts, component):
    """The component as it sits in the mixture's channels (channels x samples)."""
    layout = MIXTURES[name]
    return np.array([sum((g * parts[c].signal for c, g in channel if c == component),
                         np.zeros(len(parts[component].signal))) for channel in layout])


def select(names, patterns):
    """The names matching any of the comma-separated shell patterns (all when None)."""
    if not patterns:
        return list(names)
    chosen = [n for n in names if any(fnmatch.fnmatch(n, p.strip()) or tag(n) == p.strip()
                                      for p in patterns.split(","))]
    if not chosen:
        raise SystemExit("no mixture or component matches %r; there are: %s"
                         % (patterns, ", ".join(names)))
    return chosen


# ---------------------------------------------------------------------------------------------
# Measures.


def sdr(truth, estimate):
    """10 log10(|truth|^2 / |truth - estimate|^2) in dB."""
    e = np.sum((truth - estimate) ** 2)
    return 10 * np.log10(np.sum(truth ** 2) / e) if e > 0 else np.inf


def shares(x, stems):
    """The projection of each stem on the input, sum(stem * x) / sum(x * x): the parts add up to
    1 when the stems add up to the input."""
    return [float(np.dot(s, x) / np.dot(x, x)) for s in stems]


# The artefact measure's constants, at 44.1 kHz (the frame scales with the rate).


ARTEFACT_FRAME = 1024          # 23 ms Hann frames, hop a quarter
ARTEFACT_CONTEXT_FRAMES = 31   # 180 ms of the stem's own spectrogram as its local background
ARTEFACT_MARGIN_DB = 6.0       # over both the truth and that background
ARTEFACT_FLOOR_DB = -90.0      # under the mixture's loudest cell: inaudible, ignored
ARTEFACT_NONE_DB = -120.0      # reported when no cell is spurious


def _frame_and_hop(fs):
    n = max(64, 1 << int(round(np.log2(ARTEFACT_FRAME * fs / 44100.0))))
    return n, n // 4


def _power_spectrogram(x, n, hop):
    window = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(n) / n)
    padded = np.concatenate([np.zeros(n // 2), x, np.zeros(n)])
    frames = 1 + (len(padded) - n) // hop
    index = np.arange(n)[None, :] + hop * np.arange(frames)[:, None]
    return np.abs(np.fft.rfft(padded[index] * window, axis=1)) ** 2  # frames x bins


def spurious_cells(truth, estimate, mix, fs=FS):
    """Power spectrograms (frames x bins) of the estimate and the truth, and the mask of the
    estimate's spurious cells: those more than ARTEFACT_MARGIN_DB above both the truth's cell
    and the median of the estimate's own cell over ARTEFACT_CONTEXT_FRAMES frames around it,
    and above the audibility floor. Short, isolated blobs that the truth does not have (the
    flicker of musical noise, a smear before an onset) pass both tests; a component leaked
    for longer than half the context raises its own median and is not counted here, as the
    SDR already counts it."""
    n, hop = _frame_and_hop(fs)
    pe = _power_spectrogram(estimate, n, hop)
    pt = _power_spectrogram(truth, n, hop)
    floor = np.max(_power_spectrogram(mix, n, hop)) * 10 ** (ARTEFACT_FLOOR_DB / 10)
    context = max(3, int(round(ARTEFACT_CONTEXT_FRAMES * 44100.0 / fs)) | 1)
    margin = 10 ** (ARTEFACT_MARGIN_DB / 10)
    mask = (pe > margin * pt) & (pe > floor)
    # The background median only where the first two tests pass, which is few cells for a
    # usable stem; the edges repeated, as a median filter in "nearest" mode does.
    frames, bins = np.nonzero(mask)
    padded = np.pad(pe, ((context // 2, context // 2), (0, 0)), mode="edge")
    offsets = np.arange(context)[None, :]
    for i in range(0, len(frames), 50000):
        f, b = frames[i:i + 50000], bins[i:i + 50000]
        background = np.median(padded[f[:, None] + offsets, b[:, None]], axis=1)
        mask[f, b] = pe[f, b] > margin * background
    return pe, pt, mask


def artefact_db(truth, estimate, mix, fs=FS):
    """The energy of the estimate's spurious cells over the truth (its excess, estimate minus
    truth power), in dB relative to the truth's energy, or to the mixture's when the truth is
    silent. Lower is better; ARTEFACT_NONE_DB when no cell is spurious."""
    pe, pt, mask = spurious_cells(truth, estimate, mix, fs)
    excess = float(np.sum((pe - pt)[mask]))
    reference = float(np.sum(pt))
    if reference <= 0:
        reference = float(np.sum(_power_spectrogram(mix, *_frame_and_hop(fs))))
    if excess <= 0 or reference <= 0:
        return ARTEFACT_NONE_DB
    return max(ARTEFACT_NONE_DB, 10 * np.log10(excess / reference))


def musical_noise(n, rms, density, seed=1):
    """Isolated spectral blobs of RMS `rms`: a random `density` of the cells of a noise's
    2048-point STFT (hop 512), which is what a mask that flickers cell by cell leaves behind."""
    from scipy import signal

    rng = np.random.default_rng(seed)
    _, _, z = signal.stft(rng.standard_normal(n), nperseg=2048, noverlap=1536)
    _, y = signal.istft(z * (rng.random(z.shape) < density), nperseg=2048, noverlap=1536)
    y = y[:n]
    return y * rms / np.sqrt(np.mean(y * y))


def pre_echo(n, onsets, rms, samples, seed=3):
    """Noise of RMS `rms` swelling over `samples` before each onset and stopping at it, as a long
    frame smears an attack ahead of itself."""
    rng = np.random.default_rng(seed)
    y = np.zeros(n)
    for o in onsets:
        y[o - samples:o] += rng.standard_normal(samples) * np.linspace(0.0, 1.0, samples) ** 2
    return y * rms / np.sqrt(np.mean(y * y))


def artefact_examples(fs=FS):
    """The artefact level of constructed faults added to two clean stems of 2 s, partials and
    hits, at known levels: (stem, fault, added dB relative to the stem, measured dB)."""
    n = 2 * fs
    t = np.arange(n) / fs
    rng = np.random.default_rng(7)
    onsets = [int(s * fs) for s in (0.3, 0.9, 1.5)]
    hits = np.zeros(n)
    for o in onsets:
        m = int(0.05 * fs)
        hits[o:o + m] += 0.5 * rng.standard_normal(m) * np.exp(-np.arange(m) / (0.008 * fs))
    stems = {"partials": sum(0.2 / j * np.sin(2 * np.pi * 220 * j * t + j) for j in range(1, 9)),
             "hits": hits}
    mix = stems["partials"] + stems["hits"]
    out = []
    for name, truth in stems.items():
        level = np.sqrt(np.mean(truth * truth))
        out.append((name, "none (the truth × 0.7)", None,
                    artefact_db(truth, 0.7 * truth, mix, fs)))
        leak = 0.1 * level * np.sqrt(2) * np.sin(2 * np.pi * 3000 * t)
        out.append((name, "a steady 3 kHz tone", -20.0, artefact_db(truth, truth + leak, mix, fs)))
        for db in (-30.0, -20.0):
            blobs = musical_noise(n, level * 10 ** (db / 20), 0.01)
            out.append((name, "musical noise (1 % of cells)", db,
                        artefact_db(truth, truth + blobs, mix, fs)))
        if name == "hits":
            for db in (-30.0, -20.0):
                smear = pre_echo(n, onsets, level * 10 ** (db / 20), int(0.03 * fs))
                out.append((name, "pre-echo (30 ms before each hit)", db,
                            artefact_db(truth, truth + smear, mix, fs)))
    return out


# ---------------------------------------------------------------------------------------------
# Scoring.


def split_channels(separate, x, fs):
    """Applies a mono separator to each channel of x (channels x samples): stems x channels x
    samples."""
    out = np.zeros((3,) + x.shape)
    for c in range(x.shape[0]):
        stems = separate(x[c], fs)
        for i in range(3):
            if len(stems[i]) != x.shape[1]:
                raise ValueError("a stem of %d samples for an input of %d"
                                 % (len(stems[i]), x.shape[1]))
            out[i, c] = stems[i]
    return out


class Results:
    """Per mixture, channel and stem: SDR (None where the stem's truth is silent) and artefact
    level; per component: its shares in the three stems."""

    def __init__(self):
        self.sdr = {}        # (mixture, channel, stem) -> dB or None
        self.artefact = {}   # (mixture, channel, stem) -> dB
        self.share = {}      # component -> [sines, transients, noise]
        self.context_share = {}  # (mixture, component) -> [sines, transients, noise]
        self.channels = {}   # mixture -> channel count


def score_mixture(results, name, x, truth, stems, fs=FS):
    results.channels[name] = x.shape[0]
    for c in range(x.shape[0]):
        for i, s in enumerate(STEMS):
            t = truth[s][c]
            results.sdr[(name, c, s)] = sdr(t, stems[i][c]) if np.any(t) else None
            results.artefact[(name, c, s)] = artefact_db(t, stems[i][c], x[c], fs)


def score(separate, mixtures=None, component_names=None, fs=FS, parts=None,
          split_stereo=True, context_shares=True):
    """Scores a separator on the kit. separate(x, fs) -> (sines, transients, noise) takes a mono
    float64 signal, or, with split_stereo False, channels x samples and returns stems x
    channels x samples (the tool's way). mixtures, component_names: lists of names (default
    all; an empty list skips them). The shares inside mixtures (CONTEXT_SHARES) are measured
    for the chosen mixtures and components unless context_shares is False."""
    parts = parts if parts is not None else components(fs)
    at_rate = {fs: parts}
    results = Results()

    def run(x, rate_hz=fs):
        if split_stereo:
            return split_channels(separate, x, rate_hz)
        stems = np.asarray(separate(x, rate_hz))
        if stems.shape != (3,) + x.shape:
            raise ValueError("stems of shape %s for an input of %s" % (stems.shape, x.shape))
        return stems

    split = {}
    for name in (MIXTURES if mixtures is None else mixtures):
        r = rate(name, fs)
        if r not in at_rate:
            at_rate[r] = components(r)
        x, truth = mixture(name, at_rate[r])
        split[name] = run(x, r)
        score_mixture(results, name, x, truth, split[name], r)
    for name, component in (CONTEXT_SHARES if context_shares else ()):
        if name in split and (component_names is None or component in component_names):
            if rate(name, fs) != fs:
                raise ValueError("in-mixture shares are measured at the kit's rate only")
            c = placed(name, parts, component)
            delta = split[name] - run(mixture(name, parts, without=component)[0])
            results.context_share[(name, component)] = [
                float(np.sum(d * c) / np.sum(c * c)) for d in delta]
    for name in (parts if component_names is None else component_names):
        x = parts[name].signal.astype(np.float32).astype(np.float64)[None, :]
        stems = run(x)
        results.share[name] = shares(x[0], [s[0] for s in stems])
    return results


# ---------------------------------------------------------------------------------------------
# Tables.


def row_label(name, channels, c):
    return name if channels == 1 else "%s (%s)" % (name, "LR"[c] if channels == 2 else c)


def rows(results):
    """(mixture, channel, stem) keys in the kit's order."""
    return [(m, c, s) for m in MIXTURES if m in results.channels
            for c in range(results.channels[m]) for s in STEMS]


def fmt_db(v):
    return "—" if v is None else ("%.2f" % v)


def report_one(results, label="this separator"):
    """A plain-text summary of one separator's results, for quick iteration."""
    lines = ["%-34s %-10s %8s %9s" % ("mixture", "stem", "SDR dB", "artef. dB")]
    for key in rows(results):
        m, c, s = key
        lines.append("%-34s %-10s %8s %9.1f" % (row_label(m, results.channels[m], c), s,
                                                fmt_db(results.sdr[key]), results.artefact[key]))
    values = [v for v in results.sdr.values() if v is not None]
    if values:
        lines.append("mean SDR over %d stems (%s): %.2f dB" % (len(values), label, np.mean(values)))
    for name, sh in results.share.items():
        lines.append("share of %-28s sines %5.1f %%  transients %5.1f %%  noise %5.1f %%"
                     % (name, 100 * sh[0], 100 * sh[1], 100 * sh[2]))
    for (m, name), sh in results.context_share.items():
        lines.append("share of %-28s sines %5.1f %%  transients %5.1f %%  noise %5.1f %%  in %s"
                     % (name, 100 * sh[0], 100 * sh[1], 100 * sh[2], m))
    return "\n".join(lines)
