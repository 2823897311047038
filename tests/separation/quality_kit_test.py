"""Checks the quality kit's own measures on constructed stems whose faults are known: the
artefact level must see musical noise and pre-echo added to a stem, at about the energy added,
and must not mistake a scaled stem or a steady leak for them; the mixtures' truths must add up
to the mixtures."""

import os
import sys
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quality_kit as kit  # noqa: E402

FS = 44100
N = 2 * FS
T = np.arange(N) / FS
ONSETS = [int(s * FS) for s in (0.3, 0.9, 1.5)]


def rms(x):
    return np.sqrt(np.mean(x * x))


def truths():
    rng = np.random.default_rng(7)
    tone = sum(0.2 / j * np.sin(2 * np.pi * 220 * j * T + j) for j in range(1, 9))
    hits = np.zeros(N)
    for o in ONSETS:
        m = int(0.05 * FS)
        hits[o:o + m] += 0.5 * rng.standard_normal(m) * np.exp(-np.arange(m) / (0.008 * FS))
    noise = 0.05 * rng.standard_normal(N)
    return {"partials": tone, "hits": hits, "noise": noise}


def musical_noise(level, density):
    return kit.musical_noise(N, level, density)


def pre_echo(level, ms=30.0):
    return kit.pre_echo(N, ONSETS, level, int(ms / 1000 * FS))


class ArtefactLevel(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.truth = truths()
        cls.mix = sum(cls.truth.values())

    def level(self, truth, estimate):
        return kit.artefact_db(truth, estimate, self.mix, FS)

    def test_no_artefact_in_the_truth_or_a_scaled_truth_or_a_steady_leak(self):
        for name, t in self.truth.items():
            leak = 0.1 * rms(t) * np.sin(2 * np.pi * 3000 * T)  # 20 dB under the stem, steady
            for label, estimate, limit in (("exact", t, kit.ARTEFACT_NONE_DB),
                                           ("scaled", 0.7 * t, kit.ARTEFACT_NONE_DB),
                                           # Only the leak's first and last frames are short.
                                           ("steady leak", t + leak, -40.0)):
                with self.subTest(stem=name, estimate=label):
                    self.assertLessEqual(self.level(t, estimate), limit)

    def test_sees_musical_noise_at_the_energy_added(self):
        # Over partials or hits the blobs stand out, so the measure gets nearly all of their
        # energy: within 2 dB (the blobs' skirts that fall under the margin). Over noise of
        # its own the stem hides blobs that do not rise 6 dB above it, so only loud ones count.
        cases = (("partials", -30.0, -32.0), ("partials", -15.0, -17.0), ("hits", -30.0, -32.0),
                 ("hits", -15.0, -17.0), ("noise", -10.0, -22.0))
        for name, added_db, at_least in cases:
            t = self.truth[name]
            with self.subTest(stem=name, added_db=added_db):
                got = self.level(t, t + musical_noise(rms(t) * 10 ** (added_db / 20), 0.01))
                self.assertGreaterEqual(got, at_least)
                self.assertLessEqual(got, added_db + 1.0)

    def test_sees_pre_echo_and_grows_with_it(self):
        t = self.truth["hits"]
        levels = [self.level(t, t + pre_echo(rms(t) * 10 ** (db / 20))) for db in (-30, -20, -10)]
        # The smear's quiet start sits under the margin, its loud end over it.
        self.assertGreater(levels[0], -40.0)
        self.assertGreater(levels[1], levels[0] + 6.0)
        self.assertGreater(levels[2], levels[1] + 6.0)
        self.assertLessEqual(levels[2], -10.0 + 1.0)

    def test_silent_truth_is_measured_against_the_mixture(self):
        silent = np.zeros(N)
        self.assertEqual(self.level(silent, silent), kit.ARTEFACT_NONE_DB)
        blobs = musical_noise(rms(self.mix) * 10 ** (-30 / 20), 0.01)
        self.assertAlmostEqual(self.level(silent, blobs), -30.0, delta=2.0)


class Mixtures(unittest.TestCase):
    def test_truths_add_up_to_each_channel_and_every_component_is_used(self):
        parts = kit.components()
        used = set()
        for name, layout in kit.MIXTURES.items():
            x, truth = kit.mixture(name, parts)
            with self.subTest(mixture=name):
                self.assertEqual(x.shape, (len(layout), int(kit.SECONDS * kit.FS)))
                total = sum(truth.values())
                # The mixture is rounded to float32, as the tool reads it.
                self.assertLess(np.max(np.abs(total - x)), 1e-6 * max(1.0, np.max(np.abs(x))))
                self.assertTrue(np.all(np.isfinite(x)))
            used |= {c for channel in layout for c, _ in channel}
        self.assertEqual(used, set(parts))
        stereo = kit.mixture("stereo band", parts)[0]
        self.assertLess(abs(np.corrcoef(stereo)[0, 1]), 0.5)  # the channels differ

    def test_clicks_are_single_samples(self):
        clicks = kit.components()["single-sample clicks"].signal
        hits = np.flatnonzero(clicks)
        self.assertGreater(len(hits), 10)
        self.assertTrue(np.all(np.diff(hits) > 1))


if __name__ == "__main__":
    unittest.main()
