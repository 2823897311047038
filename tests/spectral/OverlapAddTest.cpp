/*
 * Tests the overlap-add analysis engine: how many frames a given amount of input produces, that
 * each frame equals an independently computed windowed FFT whatever the block sizes, the level a
 * full-scale sine reads at, that reset drops buffered input, and that processors run in the order
 * they were added. Recorder and Zeroer are processors attached with addProcessor. referenceFrame
 * rebuilds the expected spectrum with the test's own window and FFT.
 */
#include "spectral/OverlapAdd.h"
#include "spectral/RealFft.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using trisep::BufProcessor;
using trisep::OverlapAdd;
using trisep::OverlapAddProcessor;
using trisep::Spectrum;
using trisep::test::noise;

namespace
{
struct Recorder : OverlapAddProcessor
{
    void processSpectrum (std::vector<std::complex<float>>& spectrum) override
    {
        // Copies the spectrum, so later frames cannot change what was recorded.
        frames.push_back (spectrum);
    }
    std::vector<Spectrum> frames;
};

struct Zeroer : OverlapAddProcessor
{
    void processSpectrum (std::vector<std::complex<float>>& spectrum) override
    {
        for (auto& x : spectrum)
            x = {};
    }
};

// The last block is shorter when block does not divide the length.
void feedInBlocks (OverlapAdd& engine, const std::vector<float>& x, int block)
{
    for (size_t i = 0; i < x.size(); i += (size_t)block)
        engine.feed (x.data() + i, (int)std::min ((size_t)block, x.size() - i));
}

// Independent analysis of frame k: symmetric Hann scaled so that four overlapped copies peak at
// 1, a real FFT, and the 2/hop scale.
Spectrum referenceFrame (const std::vector<float>& x, int n, int k)
{
    const int hop = n / 4;
    std::vector<float> w ((size_t)n);
    for (int i = 0; i < n; ++i)
        w[(size_t)i] = (float)(0.5 * (1.0 - std::cos (i * 6.283185308 / (n - 1))));
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        float s = 0.0f;
        for (int j = 0; j < 4; ++j)
            s += w[(size_t)((i - j * hop + n) % n)];
        peak = std::max (peak, s);
    }
    const float factor = (float)(1.0 / peak);

    trisep::RealFft fft;
    fft.prepare (n);
    for (int i = 0; i < n; ++i)
        fft.getReal()[i] = x[(size_t)(k * hop + i)] * (w[(size_t)i] * factor);
    fft.forward();
    const float s = (float)(2.0 / hop);
    Spectrum out ((size_t)n / 2 + 1);
    for (size_t b = 0; b < out.size(); ++b)
        out[b] = fft.getComplex()[b] * s;
    return out;
}
} // namespace

TEST (OverlapAdd, FirstFrameNeedsNPlusOneSamplesThenOnePerHop)
{
    constexpr int n = 64, hop = 16;
    struct Case
    {
        std::vector<int> feeds;
        size_t frames;
    };
    // The first frame appears only once n + 1 samples have arrived, then one more per further hop,
    // however the feeds are split: for the last case, (10n + 1 - (n + 1)) / 16 + 1 = 37 frames.
    const Case cases[] = {
        {{n}, 0},
        {{n, 1}, 1},
        {{n + 1}, 1},
        {{n + 1 + 3 * hop}, 4},
        {{n + 1, hop - 1}, 1},
        {{n + 1, hop}, 2},
        {{n + 1, 0, 0}, 1},
        {{10 * n + 1}, (size_t)(9 * n / hop + 1)}, // one block far longer than the ring
    };
    for (const auto& c : cases)
    {
        OverlapAdd engine (n);
        Recorder rec;
        engine.addProcessor (&rec);
        for (int count : c.feeds)
            engine.feed (std::vector<float> ((size_t)count, 0.25f));
        EXPECT_EQ (rec.frames.size(), c.frames) << "first feed " << c.feeds.front();
    }
}

TEST (OverlapAdd, FramesMatchIndependentAnalysisForAnyBlocking)
{
    constexpr int n = 256;
    const auto x = noise (20 * n, 1.0f, 1);
    for (int block : {1, 7, 64, 100, 257, 3000, 20 * n})
    {
        OverlapAdd engine (n);
        Recorder rec;
        engine.addProcessor (&rec);
        feedInBlocks (engine, x, block);
        // The same count rule: with n = 256 and 5120 samples, (5120 - 257) / 64 + 1 = 76 frames.
        const size_t expected = (size_t)((x.size() - n - 1) / (n / 4) + 1);
        ASSERT_EQ (rec.frames.size(), expected) << "block " << block;
        for (int k : {0, 1, 5, (int)expected - 1})
            EXPECT_EQ (rec.frames[(size_t)k], referenceFrame (x, n, k)) << "block " << block;
    }
}

TEST (OverlapAdd, BinCentredFullScaleSineReadsAboutOne)
{
    for (int n : {512, 8192})
    {
        OverlapAdd engine (n);
        BufProcessor buf;
        engine.addProcessor (&buf);
        std::vector<float> out;
        buf.getBuffer (out);
        EXPECT_TRUE (out.empty());

        constexpr int bin = 20;
        std::vector<float> x (2 * (size_t)n);
        // Bin 20 of n is exactly 20 cycles per frame, so the sine sits at a bin centre.
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float)std::sin (2.0 * M_PI * bin * (double)i / n);
        engine.feed (x);
        buf.getBuffer (out);
        ASSERT_EQ (out.size(), (size_t)n / 2 + 1);
        // The normalised window peaks just above 0.5, so the reading is within a few tenths of a
        // percent of 1.
        EXPECT_NEAR (out[bin], 1.0f, 0.005f) << n;
        // Three bins away lies outside the Hann window's main lobe, which spans two bins on each
        // side.
        EXPECT_LT (out[bin + 3], 1e-3f);
    }
}

TEST (OverlapAdd, ResetDropsBufferedInputAndSilenceReadsZero)
{
    constexpr int n = 128;
    OverlapAdd engine (n);
    BufProcessor buf;
    engine.addProcessor (&buf);
    // These n samples are one short of a first frame, so nothing was analysed before the reset;
    // the n + 1 zeros after it make one frame.
    engine.feed (std::vector<float> (n, 1.0f));
    engine.reset();
    engine.feed (std::vector<float> (n + 1, 0.0f));
    ASSERT_EQ (buf.getMagnitudes().size(), (size_t)n / 2 + 1);
    for (float m : buf.getMagnitudes())
        EXPECT_EQ (m, 0.0f);
}

TEST (OverlapAdd, LaterProcessorSeesTheChangesOfEarlierOnes)
{
    OverlapAdd engine (64);
    Zeroer zeroer;
    BufProcessor buf;
    // Processors run in the order added, so buf sees the spectrum after zeroer has cleared it.
    engine.addProcessor (&zeroer);
    engine.addProcessor (&buf);
    engine.feed (noise (65, 1.0f, 2));
    for (float m : buf.getMagnitudes())
        EXPECT_EQ (m, 0.0f);
}
