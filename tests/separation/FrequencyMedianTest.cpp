#include "separation/FrequencyMedian.h"
#include "separation/HistogramMedian.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using trisep::FrequencyMedian;
using trisep::HistogramMedian;

namespace
{
// The definition, written plainly: the value of rank K / 2 among F[j + K/2 - K + 1] ...
// F[j + K/2], zeros outside the frame, quantised afterwards. Quantising is monotonic (NaN
// counting as 0), so it can come after taking the rank.
std::vector<float> plainMedians (const std::vector<float>& frame, int k)
{
    const int n = (int)frame.size();
    const int h = k / 2;
    std::vector<float> medians, window;
    for (int j = 0; j < n; ++j)
    {
        window.clear();
        for (int i = j + h - k + 1; i <= j + h; ++i)
        {
            const float v = i >= 0 && i < n ? frame[(size_t)i] : 0.0f;
            window.push_back (std::isnan (v) ? 0.0f : v);
        }
        std::nth_element (window.begin(), window.begin() + k / 2, window.end());
        medians.push_back (
            HistogramMedian::binCentre (HistogramMedian::binOf (window[(size_t)k / 2])));
    }
    return medians;
}

// Magnitudes with many ties (a repeated value, values clamped to either end) and NaN.
std::vector<float> randomFrame (std::mt19937& rng, int n)
{
    std::exponential_distribution<float> magnitude (60.0f);
    std::uniform_int_distribution<int> pick (0, 99);
    std::vector<float> frame ((size_t)n);
    for (auto& v : frame)
    {
        const int p = pick (rng);
        v = p == 0 ? 2.0f : p == 1 ? -0.1f : p == 2 ? NAN : p < 12 ? 0.25f : magnitude (rng);
    }
    return frame;
}
} // namespace

// Every way the median is found against the definition: selection networks (K up to 16), one
// followed run and eight runs in lanes (from 256 bins on, meeting exactly or overlapping),
// windows longer than the frame, and frames shorter and longer than prepared (the histogram).
TEST (FrequencyMedian, MatchesThePlainDefinitionBitForBit)
{
    for (const int preparedBins : {1, 7, 33, 255, 256, 257, 300, 4097})
        for (const int k : {1, 2, 5, 6, 15, 16, 17, 40, 93, 128})
        {
            std::mt19937 rng ((unsigned)(preparedBins * 131 + k));
            FrequencyMedian median;
            median.prepare (preparedBins, k);
            ASSERT_EQ (median.getWindowLength(), k);
            for (const int n : {preparedBins, preparedBins / 2, preparedBins + 37, preparedBins})
            {
                const std::vector<float> frame = randomFrame (rng, n);
                std::vector<float> p ((size_t)n, -1.0f);
                median.process (frame.data(), n, p.data());
                ASSERT_EQ (p, plainMedians (frame, k))
                    << "prepared " << preparedBins << " bins, frame " << n << ", K " << k;
            }
        }
}

TEST (FrequencyMedian, WindowEdgesAndEvenLengths)
{
    const auto centreOf = [] (float v) { return (std::floor (v * 8192.0f) + 0.5f) / 8192.0f; };
    std::vector<float> p (64);

    // A constant frame: every P is the centre of v's bin, ends included.
    FrequencyMedian odd;
    odd.prepare (64, 5);
    const std::vector<float> constant (64, 0.3f);
    odd.process (constant.data(), 64, p.data());
    for (float v : p)
        ASSERT_EQ (v, centreOf (0.3f));

    // K = 5: P[0] is the median of two zeros and F[0..2]; K = 6: of two zeros and F[0..3].
    std::vector<float> f (64, 0.0f);
    f[0] = 0.9f;
    f[1] = 0.8f;
    f[2] = 0.7f;
    f[3] = 0.6f;
    odd.process (f.data(), 64, p.data());
    EXPECT_EQ (p[0], centreOf (0.7f));
    FrequencyMedian even;
    even.prepare (64, 6);
    even.process (f.data(), 64, p.data());
    EXPECT_EQ (p[0], centreOf (0.7f)); // upper of 0.6 and 0.7
    f[3] = 0.75f;
    even.process (f.data(), 64, p.data());
    EXPECT_EQ (p[0], centreOf (0.75f));
}
