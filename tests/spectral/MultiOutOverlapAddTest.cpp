#include "spectral/MultiOutOverlapAdd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using trisep::MultiOutOverlapAdd;
using trisep::MultiOutOverlapAddProcessor;
using trisep::Spectrum;

namespace
{
struct SilenceOutput1 : MultiOutOverlapAddProcessor
{
    void processSpectrum (const Spectrum&, std::vector<Spectrum>& outputs) override
    {
        for (auto& x : outputs[1])
            x = {};
    }
};

std::vector<float> noise (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> d (0.0f, 0.3f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = d (rng);
    return x;
}

// Block lengths as hosts deliver them: fixed, not dividing the hop, and varying at random.
std::vector<int> blockPattern (const std::string& name, size_t total)
{
    std::vector<int> sizes;
    std::mt19937 rng (7);
    std::uniform_int_distribution<int> d (0, 5000);
    size_t sum = 0;
    while (sum < total)
    {
        int s = 0;
        if (name == "random")
            s = d (rng);
        else if (name == "alternating")
            s = sizes.size() % 2 == 0 ? 1 : 4095;
        else
            s = std::stoi (name);
        s = (int)std::min ((size_t)s, total - sum);
        sizes.push_back (s);
        sum += (size_t)s;
    }
    return sizes;
}

struct Streams
{
    std::vector<float> out0, out1;
};

Streams run (MultiOutOverlapAdd& engine, const std::vector<float>& x,
             const std::vector<int>& blocks)
{
    Streams s;
    std::vector<std::vector<float>> outs;
    size_t pos = 0;
    for (int b : blocks)
    {
        engine.feed (x.data() + pos, b);
        const int k = engine.getOutputs (outs, b);
        engine.consumeOutputs (k);
        s.out0.insert (s.out0.end(), outs[0].begin(), outs[0].end());
        s.out1.insert (s.out1.end(), outs[1].begin(), outs[1].end());
        pos += (size_t)b;
    }
    return s;
}
} // namespace

// Every output is the input at a lag of exactly N with a gain of about 0.990, from the first
// fully overlapped frame on, whatever the block sizes; and nothing comes out before the lag.
TEST (MultiOutOverlapAdd, LagIsExactlyNFromTheStartForAnyBlocking)
{
    for (int n : {512, 8192})
    {
        const size_t total = 12 * (size_t)n + 5000;
        const auto x = noise (total, 3);
        for (const char* pattern :
             {"512", "441", "3000", "2047", "1", "alternating", "random", "100000"})
        {
            MultiOutOverlapAdd engine (n);
            const auto s = run (engine, x, blockPattern (pattern, total));
            ASSERT_EQ (s.out0.size(), total);

            for (int m = 0; m < n; ++m)
                ASSERT_EQ (s.out0[(size_t)m], 0.0f) << pattern << " at " << m;

            // Least-squares gain and residual against the input delayed by N, after the first
            // output samples that lack overlapping frames.
            double xy = 0, xx = 0, yy = 0;
            for (size_t m = 2 * (size_t)n; m < total; ++m)
            {
                const double a = x[m - (size_t)n], b = s.out0[m];
                xy += a * b;
                xx += a * a;
                yy += b * b;
                ASSERT_EQ (s.out0[m], s.out1[m]);
            }
            const double gain = xy / xx;
            const double residual = (yy - xy * xy / xx) / yy;
            EXPECT_NEAR (gain, n == 512 ? 0.99103 : 0.99006, 1e-4) << pattern;
            // The symmetric window's overlap ripple is of order 1/N.
            EXPECT_LT (residual, 1e-5) << pattern;
        }
    }
}

TEST (MultiOutOverlapAdd, ProcessorOutputsAreIndependent)
{
    constexpr int n = 2048;
    const auto x = noise (8 * n, 4);
    MultiOutOverlapAdd engine (n);
    SilenceOutput1 proc;
    engine.addProcessor (&proc);
    const auto s = run (engine, x, blockPattern ("512", x.size()));
    double e0 = 0;
    for (size_t m = 0; m < x.size(); ++m)
    {
        ASSERT_EQ (s.out1[m], 0.0f);
        e0 += (double)s.out0[m] * s.out0[m];
    }
    EXPECT_GT (e0, 0.0);
}

TEST (MultiOutOverlapAdd, PullPadsAtTheStartWhenTooFewAreQueued)
{
    MultiOutOverlapAdd engine (64);
    const auto x = noise (300, 5);
    engine.feed (x.data(), (int)x.size());
    const int queued = engine.getNumQueued();
    std::vector<std::vector<float>> exact, padded;
    EXPECT_EQ (engine.getOutputs (exact, queued), queued);
    EXPECT_EQ (engine.getOutputs (padded, queued + 212), queued);
    for (int j = 0; j < 2; ++j)
    {
        ASSERT_EQ (padded[(size_t)j].size(), (size_t)queued + 212);
        for (int i = 0; i < 212; ++i)
            EXPECT_EQ (padded[(size_t)j][(size_t)i], 0.0f);
        EXPECT_TRUE (std::equal (exact[(size_t)j].begin(), exact[(size_t)j].end(),
                                 padded[(size_t)j].begin() + 212));
    }
}

TEST (MultiOutOverlapAdd, ResetDiscardsQueuedAudio)
{
    constexpr int n = 1024;
    MultiOutOverlapAdd engine (n);
    const auto x = noise (5 * n, 6);
    engine.feed (x.data(), (int)x.size());
    engine.reset();
    const auto s = run (engine, std::vector<float> (4 * n, 0.0f), blockPattern ("441", 4 * n));
    for (size_t m = 0; m < s.out0.size(); ++m)
        ASSERT_EQ (s.out0[m], 0.0f) << m;
}

// A reset after s samples of silence stands exactly where a cold engine stands once it has been
// fed s zeros and pulled as many samples: the same frames, at the same places, from the first
// new sample on. With silence before it, the first frames are whole and the output does not fade
// in. The counts sit on each side of the frame and hop boundaries.
TEST (MultiOutOverlapAdd, ResetAfterSilenceEqualsFeedingThatSilence)
{
    constexpr int n = 1024;
    constexpr int hop = n / 4;
    SilenceOutput1 processor;
    const auto x = noise (6 * n, 9);
    for (int silence : {0, 1, hop, n - 1, n, n + 1, n + hop, n + hop + 1, 5 * n + 77})
        for (const char* pattern : {"441", "random"})
        {
            MultiOutOverlapAdd cold (n), primed (n);
            cold.addProcessor (&processor);
            primed.addProcessor (&processor);
            // Both were used before, so the reset must clear whatever they held.
            run (cold, noise (3 * n, 1), blockPattern ("300", 3 * n));
            run (primed, noise (3 * n, 2), blockPattern ("300", 3 * n));
            cold.reset();
            primed.reset (silence);

            std::vector<float> padded ((size_t)silence, 0.0f);
            padded.insert (padded.end(), x.begin(), x.end());
            auto expected = run (cold, padded, blockPattern (pattern, padded.size()));
            expected.out0.erase (expected.out0.begin(), expected.out0.begin() + silence);
            expected.out1.erase (expected.out1.begin(), expected.out1.begin() + silence);

            const auto s = run (primed, x, blockPattern (pattern, x.size()));
            EXPECT_EQ (s.out0, expected.out0) << silence << " " << pattern;
            EXPECT_EQ (s.out1, expected.out1) << silence << " " << pattern;
            EXPECT_EQ (primed.getNumQueued(), cold.getNumQueued()) << silence << " " << pattern;
        }

    // After a frame's worth of silence the first sample comes out at its full level, N late;
    // from a cold start the first window's rising edge weighs it down to almost nothing.
    std::vector<float> impulse (4 * n, 0.0f);
    impulse[0] = 1.0f;
    MultiOutOverlapAdd cold (n), primed (n);
    primed.reset (n);
    const auto fromCold = run (cold, impulse, blockPattern ("512", impulse.size()));
    const auto fromSilence = run (primed, impulse, blockPattern ("512", impulse.size()));
    EXPECT_NEAR (fromSilence.out0[n], 0.99f, 0.02f);
    EXPECT_LT (std::abs (fromCold.out0[n]), 1e-3f);
}
