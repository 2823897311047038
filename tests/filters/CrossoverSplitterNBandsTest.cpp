/*
 * Tests CrossoverSplitterNBands through its outputs: the sum of all bands must be flat to 0.01 dB,
 * each band must hold its own range, chunked and pointer-based splitting must match one call bit
 * for bit, setters must keep the filter history, cuts above Nyquist are clamped, and bad arguments
 * throw or are ignored. Most checks send a sine through split and read amplitudes with measure.
 * measure correlates each band, and the sum of the bands, against the test tone over whole cycles.
 */
#include "filters/CrossoverSplitterNBands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace trisep;

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Uniform noise in [-1, 1) from a fixed seed: the same seed gives the same samples, which the
// bit-for-bit comparisons depend on.
std::vector<float> noise (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x ((size_t)n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

struct BandGains
{
    std::vector<double> band; // amplitude of each band
    double sum;               // amplitude of the sum of all bands
};

// Feeds a unit sine (frequency rounded to whole cycles in the window), lets the filters settle,
// and reads each band's and the sum's amplitude by correlation.
BandGains measure (CrossoverSplitterNBands& xo, double f, double fs)
{
    // Settling is at least 0.3 s and at least three periods; 5 Hz at 44.1 kHz gives max(13230,
    // 26460) = 26460 samples, so low tones get longer for the filters' transients to die away.
    const int settle = (int)std::max (0.3 * fs, 3.0 * fs / f);
    // The window is at least 0.4 s and two periods, e.g. 17640 samples for 1 kHz at 44.1 kHz.
    const int window = (int)std::max (0.4 * fs, 2.0 * fs / f);
    // The tone is moved to a whole number of cycles in the window, at least one, so the sine and
    // cosine sums have no leakage. 1000 Hz over 17640 samples at 44.1 kHz is exactly 400 cycles,
    // so it stays 1000 Hz.
    const double fw = std::max (1.0, std::round (f * window / fs)) * fs / window;
    std::vector<float> x ((size_t)(settle + window));
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = (float)std::sin (2.0 * kPi * fw * (double)n / fs);
    std::vector<std::vector<float>> bands;
    // The loops below index every band up to settle + window, so each band must come back with the
    // input's length.
    xo.split (x, bands);

    const int nb = xo.getNumBands();
    // Slot nb of s and c collects the sum of all bands, so cancellation between bands shows up in
    // the sum's amplitude.
    std::vector<double> s ((size_t)nb + 1, 0.0), c ((size_t)nb + 1, 0.0);
    for (int n = settle; n < settle + window; ++n)
    {
        const double ph = 2.0 * kPi * fw * n / fs, sn = std::sin (ph), cn = std::cos (ph);
        double total = 0.0;
        for (int k = 0; k < nb; ++k)
        {
            const double y = bands[(size_t)k][(size_t)n];
            total += y;
            s[(size_t)k] += y * sn;
            c[(size_t)k] += y * cn;
        }
        s[(size_t)nb] += total * sn;
        c[(size_t)nb] += total * cn;
    }
    BandGains g;
    for (int k = 0; k <= nb; ++k)
        g.band.push_back (2.0 * std::hypot (s[(size_t)k], c[(size_t)k]) / window);
    // The last slot is the sum's amplitude; it is moved out so that band holds exactly nb values.
    g.sum = g.band.back();
    g.band.pop_back();
    return g;
}

// count points, evenly spaced in log frequency with both ends included; 20 to 20000 Hz in 9 points
// steps by 10^(3/8), about 2.37.
std::vector<double> logFrequencies (double lo, double hi, int count)
{
    std::vector<double> f;
    for (int i = 0; i < count; ++i)
        f.push_back (lo * std::pow (hi / lo, (double)i / (count - 1)));
    return f;
}
} // namespace

struct FlatCase
{
    float cut, fs;
};

// GoogleTest finds this overload and uses it to print the parameter in failure messages.
void PrintTo (const FlatCase& c, std::ostream* os)
{
    *os << "cut " << c.cut << " Hz at " << c.fs << " Hz";
}

class CrossoverFlatness : public ::testing::TestWithParam<FlatCase>
{
};

TEST_P (CrossoverFlatness, LowPlusHighIsFlatFromFiveHzToNearNyquist)
{
    const auto p = GetParam();
    // Sixteen log-spaced tones from 5 Hz to 0.45·fs, plus the cut itself, where the low and high
    // bands overlap most.
    auto freqs = logFrequencies (5.0, 0.45 * p.fs, 16);
    freqs.push_back (p.cut);
    for (double f : freqs)
    {
        // A new splitter for each tone, so no filter state carries from one measurement to the
        // next.
        CrossoverSplitterNBands xo (2, {p.cut}, p.fs);
        const auto g = measure (xo, f, p.fs);
        // 0.01 dB; float coefficients miss this by 1 to 5 dB at 5 Hz for a 20 Hz cut at 96 kHz+.
        EXPECT_NEAR (20.0 * std::log10 (g.sum), 0.0, 0.01) << f << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (CutsAndRates, CrossoverFlatness,
                          ::testing::Values (FlatCase{20.0f, 44100.0f}, FlatCase{1000.0f, 44100.0f},
                                             FlatCase{15000.0f, 44100.0f},
                                             FlatCase{20.0f, 96000.0f}, FlatCase{1000.0f, 96000.0f},
                                             FlatCase{15000.0f, 96000.0f},
                                             FlatCase{20.0f, 192000.0f},
                                             FlatCase{1000.0f, 192000.0f},
                                             FlatCase{15000.0f, 192000.0f}),
                          [] (const auto& param)
                          {
                              // Gives names such as cut20Hz_at44100Hz; the listed values have no
                              // fractional part for the int casts to drop.
                              return "cut" + std::to_string ((int)param.param.cut) + "Hz_at" +
                                     std::to_string ((int)param.param.fs) + "Hz";
                          });

TEST (CrossoverSplitterNBands, TwoBandsSeparateLowAndHigh)
{
    // Separate splitters, so the 10 Hz run leaves no history for the 1 kHz run.
    CrossoverSplitterNBands lowTone (2, {20.0f}, 44100.0f), highTone (2, {20.0f}, 44100.0f);
    const auto g10 = measure (lowTone, 10.0, 44100.0);
    const auto g1k = measure (highTone, 1000.0, 44100.0);
    // LR4 at one octave below the cut: the low band keeps most, the high band about -24 dB.
    EXPECT_GT (g10.band[0], 0.9);
    EXPECT_LT (g10.band[1], 0.1);
    // 1 kHz is about 5.6 octaves above the cut; at 24 dB per octave that is around 135 dB down,
    // below this −120 dB bound.
    EXPECT_LT (g1k.band[0], 1e-6);
    EXPECT_NEAR (g1k.band[1], 1.0, 1e-4);
}

TEST (CrossoverSplitterNBands, MoreBandsSumFlatAndTakeTheirRange)
{
    const float fs = 48000.0f;
    const std::vector<float> cuts = {200.0f, 2000.0f, 8000.0f};
    for (int nb : {3, 4})
    {
        // The first nb − 1 cuts: three bands split at 200 and 2000 Hz, and four bands add 8000 Hz.
        const std::vector<float> c (cuts.begin(), cuts.begin() + nb - 1);
        for (double f : logFrequencies (20.0, 20000.0, 9))
        {
            CrossoverSplitterNBands xo (nb, c, fs);
            const auto g = measure (xo, f, fs);
            EXPECT_NEAR (20.0 * std::log10 (g.sum), 0.0, 0.01) << nb << " bands, " << f << " Hz";
        }
        // A tone in the middle of each band lands mostly there.
        for (int k = 0; k < nb; ++k)
        {
            // Band k runs from the cut below it (20 Hz for the lowest) to the cut above it (20 kHz
            // for the highest). The tone is their geometric mean, e.g. sqrt(200·2000) ≈ 632 Hz for
            // band 1.
            const double lo = k == 0 ? 20.0 : c[(size_t)k - 1];
            const double hi = k == nb - 1 ? 20000.0 : c[(size_t)k];
            CrossoverSplitterNBands xo (nb, c, fs);
            const auto g = measure (xo, std::sqrt (lo * hi), fs);
            EXPECT_GT (g.band[(size_t)k], 0.7) << nb << " bands, band " << k;
        }
    }
}

TEST (CrossoverSplitterNBands, ChunkedSplitEqualsOneCallBitForBit)
{
    const auto x = noise (5000, 3);
    for (int nb : {2, 3})
    {
        const std::vector<float> cuts =
            nb == 2 ? std::vector<float>{700.0f} : std::vector<float>{300.0f, 5000.0f};
        CrossoverSplitterNBands whole (nb, cuts, 44100.0f), halves (nb, cuts, 44100.0f),
            pieces (nb, cuts, 44100.0f);
        std::vector<std::vector<float>> ref;
        whole.split (x, ref);

        // Two calls through the vector overload must carry the state across the boundary at sample
        // 2500.
        const std::vector<float> first (x.begin(), x.begin() + 2500),
            second (x.begin() + 2500, x.end());
        std::vector<std::vector<float>> a, b;
        halves.split (first, a);
        halves.split (second, b);

        // Pointer API with odd chunk sizes down to one sample, input sharing band 0's buffer.
        std::vector<std::vector<float>> out ((size_t)nb, std::vector<float> (x.size()));
        std::mt19937 rng (11);
        size_t pos = 0;
        while (pos < x.size())
        {
            // Lengths from 1 to 700, clipped to what remains, with a fixed seed so a failure can
            // be reproduced.
            const size_t len = std::min (x.size() - pos, (size_t)(rng() % 700) + 1);
            std::vector<float*> ptrs;
            for (auto& band : out)
                ptrs.push_back (band.data() + pos);
            // The input is copied into band 0's output and also passed as the input, so split must
            // read each input sample before it writes band 0 over it.
            std::copy (x.begin() + (long)pos, x.begin() + (long)(pos + len), ptrs[0]);
            pieces.split (ptrs[0], (int)len, ptrs.data());
            pos += len;
        }

        for (int k = 0; k < nb; ++k)
        {
            ASSERT_EQ (ref[(size_t)k].size(), x.size());
            for (size_t i = 0; i < x.size(); ++i)
            {
                // Samples before 2500 come from the first call's output, the rest from the
                // second's.
                const float h = i < 2500 ? a[(size_t)k][i] : b[(size_t)k][i - 2500];
                ASSERT_EQ (h, ref[(size_t)k][i]) << "band " << k << " sample " << i;
                ASSERT_EQ (out[(size_t)k][i], ref[(size_t)k][i]) << "band " << k << " sample " << i;
            }
        }
    }
}

TEST (CrossoverSplitterNBands, EmptyInputGivesEmptyBands)
{
    CrossoverSplitterNBands xo (3, {100.0f, 1000.0f}, 44100.0f);
    // bands starts with one stale, non-empty vector, so split must both resize to three bands and
    // empty each one.
    std::vector<std::vector<float>> bands (1, std::vector<float> (7, 1.0f));
    xo.split (std::vector<float>(), bands);
    ASSERT_EQ (bands.size(), 3u);
    for (const auto& b : bands)
        EXPECT_TRUE (b.empty());
}

TEST (CrossoverSplitterNBands, SettersKeepHistory)
{
    CrossoverSplitterNBands xo (2, {500.0f}, 44100.0f);
    std::vector<float> dc (4000, 1.0f);
    std::vector<std::vector<float>> bands;
    xo.split (dc, bands);
    // After 4000 samples of DC the low band has settled near 1.
    ASSERT_NEAR (bands[0].back(), 1.0f, 1e-4f);
    // A cleared history would restart the low band from about b0 (far below 0.1).
    const std::vector<float> one (1, 1.0f);
    xo.setCutoffFreq (600.0f);
    xo.split (one, bands);
    EXPECT_GT (bands[0][0], 0.99f);
    xo.setSampleRate (48000.0f);
    xo.split (one, bands);
    EXPECT_GT (bands[0][0], 0.99f);
}

TEST (CrossoverSplitterNBands, CutAboveNyquistIsClampedAndRecovers)
{
    const auto x = noise (22050, 5);
    std::vector<std::vector<float>> bands;
    // Any sample beyond ±10 counts as a blow-up; noise in [-1, 1) through a stable splitter stays
    // far below that.
    auto allFinite = [&]
    {
        for (const auto& b : bands)
            for (float v : b)
                if (!std::isfinite (v) || std::abs (v) > 10.0f)
                    return false;
        return true;
    };

    // A 20 kHz wet limit at 22.05 kHz, set through the constructor and through the frequency
    // setter, and reached by lowering the sample rate under a 20 kHz cut.
    CrossoverSplitterNBands built (2, {20000.0f}, 22050.0f);
    CrossoverSplitterNBands moved (2, {20.0f}, 22050.0f);
    moved.setCutoffFreq (20000.0f);
    CrossoverSplitterNBands rateDrop (2, {20000.0f}, 44100.0f);
    EXPECT_DOUBLE_EQ (rateDrop.getEffectiveCutoffFreq (0), 20000.0); // untouched at 44.1 kHz
    rateDrop.setSampleRate (22050.0f);
    for (auto* xo : {&built, &moved, &rateDrop})
    {
        // All three end at the same effective cut, 0.49·22050 = 10804.5 Hz, while getCutoffFreq
        // still reports the requested 20 kHz.
        EXPECT_NEAR (xo->getEffectiveCutoffFreq (0), 0.49 * 22050.0, 1e-3);
        EXPECT_EQ (xo->getCutoffFreq (0), 20000.0f);
        xo->split (x, bands);
        EXPECT_TRUE (allFinite());
        xo->setCutoffFreq (1000.0f);
        xo->split (x, bands);
        EXPECT_TRUE (allFinite());
        // Back at a 1 kHz cut, the sum must be flat again at 3 kHz, so the clamped settings left
        // no unstable state behind.
        const auto g = measure (*xo, 3000.0, 22050.0);
        EXPECT_NEAR (20.0 * std::log10 (g.sum), 0.0, 0.01);
    }

    // Raising the rate again restores the requested cut.
    rateDrop.setCutoffFreq (20000.0f);
    // At 48 kHz the limit is 0.49·48000 = 23520 Hz, above 20 kHz, so the requested cut is used
    // unchanged.
    rateDrop.setSampleRate (48000.0f);
    EXPECT_DOUBLE_EQ (rateDrop.getEffectiveCutoffFreq (0), 20000.0);
}

TEST (CrossoverSplitterNBands, BadArgumentsGiveErrorsOrAreIgnored)
{
    // A single band, a number of cuts other than nb − 1, and a zero or NaN rate each throw.
    EXPECT_THROW (CrossoverSplitterNBands (1, {}, 44100.0f), std::invalid_argument);
    EXPECT_THROW (CrossoverSplitterNBands (3, {100.0f}, 44100.0f), std::invalid_argument);
    EXPECT_THROW (CrossoverSplitterNBands (2, {100.0f}, 0.0f), std::invalid_argument);
    EXPECT_THROW (CrossoverSplitterNBands (2, {100.0f}, NAN), std::invalid_argument);

    CrossoverSplitterNBands xo (2, {100.0f}, 44100.0f);
    // The setters do not throw: negative, infinite or NaN values leave the previous settings in
    // place, as the next two checks show.
    xo.setSampleRate (-1.0f);
    xo.setSampleRate (INFINITY);
    xo.setCutoffFreq (NAN);
    EXPECT_EQ (xo.getSampleRate(), 44100.0f);
    EXPECT_EQ (xo.getCutoffFreq (0), 100.0f);
    xo.setCutoffFreq (0.0f); // a zero or negative cut would put both poles on z = 1
    // A zero cut is stored as requested but takes effect as 1 Hz.
    EXPECT_DOUBLE_EQ (xo.getEffectiveCutoffFreq (0), 1.0);
    const auto x = noise (4096, 9);
    std::vector<std::vector<float>> bands;
    // Even with the 1 Hz cut, every output sample stays finite.
    xo.split (x, bands);
    for (const auto& b : bands)
        for (float v : b)
            ASSERT_TRUE (std::isfinite (v));
}
