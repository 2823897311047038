/*
 * Tests FilterBank, which resamples a magnitude spectrum of N bins into a given number of bands
 * through triangular filters laid out on a frequency scale. Tests also cover Scale's per-kind
 * cache of banks. resample builds the filters on first use and rebuilds them only when the bin
 * count, rate or band count changes. Each bin's weight is a triangle area computed by
 * FilterBank::area. The tests read the built filters back through getFilterBankObj to check their
 * feet, widening, weights and support.
 */
#include "display/FilterBank.h"
#include "display/Scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

using namespace trisep;

namespace
{
// The sum of a filter's weights over every bin. For a filter lying wholly inside the bins it is 1,
// so a spectrum of ones reads 1 in that band.
float weightSum (const FilterBank::Filter& f)
{
    return std::accumulate (f.weights.begin(), f.weights.end(), 0.0f);
}
} // namespace

// area integrates a triangle rising from 0 at l to 1 at c and falling to 0 at r over x0..x1,
// clipped to its support. On the rising edge from 0.25 to 0.5, the heights go from 0.25 to 0.5,
// giving a mean of 0.375 × 0.25 = 0.09375. In the last case the height falls from 1 at 2 to 1/3 at
// 3, giving an area of 2/3.
TEST (FilterBank, TriangleAreaIsExact)
{
    struct Case
    {
        float l, c, r, x0, x1, expected;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 2.0f, 0.0f, 2.0f, 1.0f},      // whole triangle
        {0.0f, 1.0f, 2.0f, 0.0f, 1.0f, 0.5f},      // rising half
        {0.0f, 1.0f, 2.0f, 0.5f, 1.5f, 0.75f},     // across the apex
        {0.0f, 1.0f, 2.0f, 0.25f, 0.5f, 0.09375f}, // inside the rising edge
        {0.0f, 1.0f, 2.0f, -5.0f, 0.0f, 0.0f},     // left of the support
        {0.0f, 1.0f, 2.0f, 2.5f, 3.0f, 0.0f},      // right of the support
        {0.0f, 3.0f, 4.0f, 0.0f, 4.0f, 2.0f},      // asymmetric
        {0.0f, 3.0f, 4.0f, 3.0f, 4.0f, 0.5f},
        {1.5f, 2.0f, 3.5f, 2.0f, 3.0f, 2.0f / 3.0f}, // falling edge from 1 to 1/3
    };
    for (const auto& k : cases)
        EXPECT_NEAR (FilterBank::area (k.l, k.c, k.r, k.x0, k.x1), k.expected, 1e-6f)
            << k.l << " " << k.c << " " << k.r << " over " << k.x0 << ".." << k.x1;
}

// 1025 bins at 44100 Hz into 256 LogOffset bands: every filter narrower than two bins is widened
// to two, and those are exactly the lowest 123. The top filter's right foot is at 1026, past the
// last bin at 1024, so its weights sum to between 0.5 and 1. With an input of ones, its output
// equals that sum.
TEST (FilterBank, LogOffsetBandsOver1025BinsAreWidenedAndNormalised)
{
    FilterBank bank (ScaleKind::LogOffset);
    std::vector<float> out, ones (1025, 1.0f);
    bank.resample (out, ones, 44100.0f, 256);
    const auto& obj = bank.getFilterBankObj();
    ASSERT_EQ (obj.filters.size(), 256u);
    ASSERT_EQ (out.size(), 256u);

    int widened = 0;
    for (const auto& f : obj.filters)
    {
        widened += f.widened ? 1 : 0;
        // Two bins after widening, within single-precision rounding of the feet.
        EXPECT_GE (f.right - f.left, 2.0f - 1e-4f);
    }
    EXPECT_EQ (widened, 123);
    for (int i = 0; i < 123; ++i)
        EXPECT_TRUE (obj.filters[(size_t)i].widened) << "the lowest filters are the narrow ones";
    EXPECT_EQ (obj.filters.front().left, 0.0f);

    const auto& top = obj.filters.back();
    EXPECT_FALSE (top.widened);
    EXPECT_NEAR (top.right, 1026.0f, 1e-2f);
    EXPECT_EQ (top.lastBin, 1024);
    EXPECT_LT (weightSum (top), 1.0f);
    EXPECT_GT (weightSum (top), 0.5f);
    EXPECT_NEAR (out.back(), weightSum (top), 1e-6f);

    // Filters inside the bins have unit area, so a flat spectrum reads 1 in those bands.
    for (size_t i = 0; i + 2 < obj.filters.size(); ++i)
    {
        EXPECT_NEAR (weightSum (obj.filters[i]), 1.0f, 1e-4f) << i;
        EXPECT_NEAR (out[i], 1.0f, 1e-4f) << i;
    }
}

TEST (FilterBank, WidenedTopFilterIsShiftedLeftKeepingItsWidth)
{
    // Identity over 3 bins with 4 bands: edges at 0, 0.8, 1.6, 2.4, 3.2, 4.0 bins; the top
    // filter (2.4, 3.2, 4.0) is widened to 2.2..4.2 and shifted back to 0..2.
    FilterBank bank (ScaleKind::Identity);
    std::vector<float> out;
    bank.resample (out, std::vector<float> (3, 1.0f), 2.0f, 4);
    const auto& top = bank.getFilterBankObj().filters.back();
    EXPECT_TRUE (top.widened);
    // After the shift, the right foot sits at 2, the last bin, and the width of 2 is kept. The
    // centre stays at 3.2, so only the feet move.
    EXPECT_NEAR (top.right, 2.0f, 1e-5f);
    EXPECT_NEAR (top.right - top.left, 2.0f, 1e-5f);
    EXPECT_NEAR (top.centre, 3.2f, 1e-5f);
}

// Each change of rate, bin count or band count triggers one rebuild, and a repeat with the same
// geometry reuses the filters. out is resized to the band count.
TEST (FilterBank, RebuildsOnlyWhenGeometryChanges)
{
    FilterBank bank (ScaleKind::LogOffset);
    std::vector<float> out, a (1025, 0.5f), b (2049, 0.5f);
    bank.resample (out, a, 44100.0f, 256);
    bank.resample (out, a, 44100.0f, 256);
    EXPECT_EQ (bank.getBuildCount(), 1);
    bank.resample (out, a, 48000.0f, 256);
    EXPECT_EQ (bank.getBuildCount(), 2);
    bank.resample (out, b, 48000.0f, 256);
    EXPECT_EQ (bank.getBuildCount(), 3);
    bank.resample (out, b, 48000.0f, 128);
    EXPECT_EQ (bank.getBuildCount(), 4);
    EXPECT_EQ (out.size(), 128u);
    bank.resample (out, b, 48000.0f, 128);
    EXPECT_EQ (bank.getBuildCount(), 4);
}

// resample sums each band only over its filter's stored support. Matching a full dot product over
// all 513 bins, computed in double, therefore requires every weight outside that support to be
// zero.
TEST (FilterBank, SupportOnlySumEqualsFullDotProduct)
{
    FilterBank bank (ScaleKind::Mel);
    std::vector<float> mags (513), out;
    for (size_t k = 0; k < mags.size(); ++k)
        mags[k] = 0.5f + 0.5f * std::sin (0.37f * (float)k);
    bank.resample (out, mags, 22050.0f, 64);
    const auto& filters = bank.getFilterBankObj().filters;
    for (size_t i = 0; i < filters.size(); ++i)
    {
        double full = 0.0;
        for (size_t k = 0; k < mags.size(); ++k)
            full += (double)mags[k] * filters[i].weights[k];
        EXPECT_NEAR (out[i], full, 1e-5) << i;
    }
}

// Cache slots by kind: MelAlias shares Mel's slot 4 and Decibel has none (-1). Identity has slot
// 0, but applying it copies the input and builds no bank. A bank built for MelAlias reports kind
// Mel, and a later Mel call reuses it, so the build count stays at 1.
TEST (Scale, FilterBankCacheAndIdentityShortcut)
{
    EXPECT_EQ (Scale::filterBankPosition (ScaleKind::Identity), 0);
    EXPECT_EQ (Scale::filterBankPosition (ScaleKind::LogOffset), 1);
    EXPECT_EQ (Scale::filterBankPosition (ScaleKind::LogPlusOne), 2);
    EXPECT_EQ (Scale::filterBankPosition (ScaleKind::LogWarp), 3);
    EXPECT_EQ (Scale::filterBankPosition (ScaleKind::Mel), 4);
    EXPECT_EQ (Scale::filterBankPosition (ScaleKind::MelAlias), 4);
    EXPECT_EQ (Scale::filterBankPosition (ScaleKind::MelCompressed), 5);
    EXPECT_EQ (Scale::filterBankPosition (ScaleKind::Decibel), -1);

    Scale scale;
    std::vector<float> in (256), out;
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (float)i * 0.25f;
    scale.applyFilterBank (ScaleKind::Identity, out, in, 44100.0f, 256);
    EXPECT_EQ (out, in);
    EXPECT_EQ (scale.getFilterBank (0), nullptr);

    scale.applyFilterBank (ScaleKind::MelAlias, out, std::vector<float> (1025, 1.0f), 44100.0f,
                           256);
    ASSERT_NE (scale.getFilterBank (4), nullptr);
    EXPECT_EQ (scale.getFilterBank (4)->getKind(), ScaleKind::Mel);
    scale.applyFilterBank (ScaleKind::Mel, out, std::vector<float> (1025, 1.0f), 44100.0f, 256);
    EXPECT_EQ (scale.getFilterBank (4)->getBuildCount(), 1);

    // Kinds without a bank, a bad rate or no input give silence instead of garbage.
    scale.applyFilterBank (ScaleKind::Decibel, out, std::vector<float> (1025, 1.0f), 44100.0f, 256);
    EXPECT_EQ (out, std::vector<float> (256, 0.0f));
    scale.applyFilterBank (ScaleKind::LogOffset, out, std::vector<float> (1025, 1.0f), 0.0f, 256);
    EXPECT_EQ (out, std::vector<float> (256, 0.0f));
    scale.applyFilterBank (ScaleKind::LogOffset, out, {}, 44100.0f, 256);
    EXPECT_EQ (out, std::vector<float> (256, 0.0f));
}
