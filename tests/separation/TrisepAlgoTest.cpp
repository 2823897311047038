#include "separation/TrisepAlgo.h"
#include "ReferenceMedian.h"
#include "dsp/NumericHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using trisep::FrameHistory;
using trisep::TrisepAlgo;
using trisep::test::ReferenceMedian;

namespace
{
// Transientness exactly as first designed: time medians created lazily and primed from the
// whole history, a fresh frequency median per frame.
struct ReferenceAlgo
{
    std::vector<std::unique_ptr<ReferenceMedian>> time;

    std::vector<float> transientness (const FrameHistory<float>& history, int k)
    {
        const int l = history.size();
        const std::vector<float>& f = history.item (l / 2);
        const int n = (int)f.size();
        std::vector<float> p ((size_t)n), h ((size_t)n), r ((size_t)n);

        ReferenceMedian freq (k);
        const int half = k / 2;
        const auto at = [&] (int i) { return i >= 0 && i < n ? f[(size_t)i] : 0.0f; };
        for (int i = -half; i < half; ++i)
            freq.add (at (i));
        for (int j = 0; j < n; ++j)
        {
            freq.add (at (j + half));
            p[(size_t)j] = freq.median();
        }

        if (time.empty())
        {
            for (int j = 0; j < n; ++j)
            {
                time.push_back (std::make_unique<ReferenceMedian> (l));
                for (int i = 0; i < l; ++i)
                    time.back()->add (history.item (i)[(size_t)j]);
            }
        }
        else
        {
            for (int j = 0; j < n; ++j)
                time[(size_t)j]->add (history.item (l - 1)[(size_t)j]);
        }
        for (int j = 0; j < n; ++j)
            h[(size_t)j] = time[(size_t)j]->median();

        for (int j = 0; j < n; ++j)
        {
            const float s = p[(size_t)j] + h[(size_t)j];
            r[(size_t)j] = std::abs ((double)s) > 1e-15 ? p[(size_t)j] / s : 0.0f;
        }
        return r;
    }
};
} // namespace

TEST (TrisepAlgo, TransientnessMatchesHistogramReference)
{
    struct Case
    {
        int numBins, l, k;
    };
    // Stage 0 and stage 1 shapes at 44.1 and 48 kHz, odd/even K at small sizes, and the
    // frequency windows just past the networks, in eight runs that meet exactly or overlap.
    for (const Case c : {Case{4097, 4, 93}, Case{257, 70, 6}, Case{4097, 6, 85}, Case{257, 76, 5},
                         Case{33, 4, 128}, Case{40, 2, 1}, Case{7, 4, 6}, Case{12, 4, 16},
                         Case{256, 4, 17}, Case{300, 2, 40}})
    {
        std::mt19937 rng ((unsigned)c.numBins + (unsigned)c.l);
        std::exponential_distribution<float> mag (60.0f);
        std::uniform_int_distribution<int> pick (0, 99);

        FrameHistory<float> history;
        history.reset (c.l, c.numBins);
        TrisepAlgo algo;
        algo.prepare (c.numBins, c.l, c.k);
        ReferenceAlgo ref;

        std::vector<float> frame ((size_t)c.numBins), r;
        for (int f = 0; f < c.l + 12; ++f)
        {
            for (auto& v : frame)
            {
                const int p = pick (rng);
                v = p == 0 ? 2.0f : (p == 1 ? -0.1f : mag (rng));
            }
            history.push (frame);
            algo.computeTransientness (history, r);
            ASSERT_EQ (r, ref.transientness (history, c.k))
                << "bins " << c.numBins << " L " << c.l << " frame " << f;
        }

        // After a reset the medians prime again from the (new) history.
        algo.reset();
        ref.time.clear();
        history.reset (c.l, c.numBins);
        history.push (frame);
        algo.computeTransientness (history, r);
        ASSERT_EQ (r, ref.transientness (history, c.k));
    }
}

// One frame of v after three zero frames: the time median is still the zero bin.
TEST (TrisepAlgo, TimeMedianOfOneFrameAfterZeros)
{
    const float halfBin = 0.5f / 8192.0f;
    TrisepAlgo algo;
    algo.prepare (64, 4, 5);

    FrameHistory<float> history;
    history.reset (4, 64);
    history.push (std::vector<float> (64, 0.3f));
    std::vector<float> h;
    algo.timeMedian (history, h);
    for (float v : h)
        ASSERT_EQ (v, halfBin);
}

TEST (TrisepAlgo, MaskThresholdPoints)
{
    struct Case
    {
        float r, sines, transients, noise;
    };
    const Case cases[] = {
        {0.0f, 1, 0, 0},        {0.2f, 1, 0, 0}, {0.25f, 0.5f, 0, 0.5f},
        {0.3f, 0, 0, 1},        {0.5f, 0, 0, 1}, {0.7f, 0, 0, 1},
        {0.75f, 0, 0.5f, 0.5f}, {0.8f, 0, 1, 0}, {1.0f, 0, 1, 0},
    };
    std::vector<float> r;
    for (const auto& c : cases)
        r.push_back (c.r);
    std::vector<float> s, t, n;
    TrisepAlgo::computeMasks (r, 0.7f, 0.8f, s, t, n);
    for (size_t i = 0; i < r.size(); ++i)
    {
        // The fast sine approximation is good to about 1e-4 near pi/4.
        EXPECT_NEAR (s[i], cases[i].sines, 2e-4) << r[i];
        EXPECT_NEAR (t[i], cases[i].transients, 2e-4) << r[i];
        EXPECT_NEAR (n[i], cases[i].noise, 2e-4) << r[i];
    }
    EXPECT_EQ (t[5], 0.0f); // R = 0.7 exactly: the ramp starts at 0
    EXPECT_EQ (t[7], 1.0f);

    // Sweep: the masks are non-negative, sum to 1 and never overlap (both thresholds > 0.5).
    r.clear();
    for (int i = 0; i <= 1000; ++i)
        r.push_back ((float)i / 1000.0f);
    for (auto [g1, g2] : {std::pair{0.7f, 0.8f}, std::pair{0.75f, 0.85f}})
    {
        TrisepAlgo::computeMasks (r, g1, g2, s, t, n);
        for (size_t i = 0; i < r.size(); ++i)
        {
            EXPECT_GE (n[i], 0.0f);
            EXPECT_NEAR (s[i] + t[i] + n[i], 1.0f, 1e-6f);
            EXPECT_TRUE (s[i] == 0.0f || t[i] == 0.0f);
        }
    }
}

// The masks are computed four bins at a time with the rest one by one: every bin must get what
// the plain formula gives, bit for bit, wherever it falls in the vector and whatever its value
// (thresholds, the ramp, values outside [0, 1], infinities and NaN).
TEST (TrisepAlgo, MasksEqualThePlainFormulaBitForBit)
{
    const auto plain = [] (float x, float g1, float g2)
    {
        if (x >= g2)
            return 1.0f;
        if (x < g1)
            return 0.0f;
        const float slope = (float)(3.141592654 / (2.0 * (double)(g2 - g1)));
        const float s = trisep::fastSin ((x - g1) * slope);
        return s * s;
    };
    const auto same = [] (float a, float b)
    { return std::memcmp (&a, &b, sizeof a) == 0 || (std::isnan (a) && std::isnan (b)); };

    std::vector<float> r;
    for (int i = -2000; i <= 3001; ++i)
        r.push_back ((float)i / 1000.0f);
    for (float v : {0.7f, 0.8f, 0.75f, 0.85f, std::nextafter (0.7f, 0.0f),
                    std::nextafter (0.8f, 0.0f), 0.2f, 0.3f, -0.0f, 1e-40f, INFINITY, -INFINITY,
                    NAN, 0.5f, std::nextafter (0.5f, 0.0f), std::nextafter (0.5f, 1.0f)})
        r.push_back (v);

    std::vector<float> s, t, n;
    // The last two pairs overlap 1/2, where a bin can be in both ramps at once.
    for (auto [g1, g2] : {std::pair{0.7f, 0.8f}, std::pair{0.75f, 0.85f}, std::pair{0.3f, 0.6f},
                          std::pair{0.55f, 0.5f}})
    {
        TrisepAlgo::computeMasks (r, g1, g2, s, t, n);
        ASSERT_EQ (n.size(), r.size());
        for (size_t i = 0; i < r.size(); ++i)
        {
            const float es = plain ((float)(1.0 - (double)r[i]), g1, g2);
            const float et = plain (r[i], g1, g2);
            const float en = (float)(1.0 - (double)es - (double)et);
            EXPECT_TRUE (same (s[i], es) && same (t[i], et) && same (n[i], en))
                << "R " << r[i] << " at " << i << ": " << s[i] << " " << t[i] << " " << n[i];
        }
    }
}
