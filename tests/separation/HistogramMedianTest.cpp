/*
 * Checks each running median against ReferenceMedian by comparing bit patterns. HistogramMedian is
 * tested as a single window, including after clear. TwoLevelHistogramMedian is one instance reused
 * across lengths and cleared passes. MedianBank is tested as 37 windows fed one frame per step.
 * The seeded inputs from stream cover five kinds: uniform, low magnitudes, exact bin edges, ties,
 * and infinities, NaN and huge values. The remaining tests check the quantisation of special
 * values directly, the frame-at-a-time binsOf against binOf, and that clamping keeps every bin the
 * plain conversion gives.
 */
#include "separation/HistogramMedian.h"
#include "ReferenceMedian.h"
#include "separation/MedianBank.h"
#include "separation/TwoLevelHistogramMedian.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using trisep::HistogramMedian;
using trisep::test::ReferenceMedian;

namespace
{
// Comparing bit patterns tells -0.0 from 0.0 and lets a NaN equal itself, neither of which holds
// with ==.
std::uint32_t bits (float x)
{
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

// An unknown kind leaves the values at zero. The seed fixes the data, so every failure can be
// reproduced.
std::vector<float> stream (const std::string& kind, size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> uni (-0.2f, 1.2f);
    // The upper bound is inclusive: 8192 / 8192 gives 1.0, the very top of the range.
    std::uniform_int_distribution<int> bin (0, 8192);
    std::uniform_int_distribution<int> few (0, 3);
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i)
    {
        // The "small" values lie below about 0.0127, i.e. 1.04^6 * 0.01, which is under bin 104 of
        // 8192, so they crowd the low bins.
        if (kind == "uniform")
            x[i] = uni (rng);
        else if (kind == "small") // spectral magnitudes: mostly tiny, crowded into low bins
            x[i] = std::pow (uni (rng) * 0.7f + 0.2f, 6.0f) * 0.01f;
        else if (kind == "binEdges")
            x[i] = (float)bin (rng) / 8192.0f;
        else if (kind == "ties") // long runs and few distinct values
            x[i] = (i / 37) % 2 == 0 ? 0.25f : (float)few (rng) * 0.125f;
        else if (kind == "extremes")
        {
            const float v[] = {0.0f,
                               -0.0f,
                               1.0f,
                               3.0f,
                               -1.0f,
                               1e30f,
                               -1e30f,
                               262144.0f,
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(),
                               0.5f,
                               1.0f / 8192.0f};
            // Picks one of the 13 listed values.
            x[i] = v[(size_t)rng() % (sizeof v / sizeof v[0])];
        }
    }
    return x;
}
} // namespace

TEST (HistogramMedian, MatchesFullHistogramBitForBit)
{
    for (const char* kind : {"uniform", "small", "binEdges", "ties", "extremes"})
        for (int length : {1, 2, 3, 4, 5, 6, 70, 76, 85, 93, 128})
        {
            const auto x = stream (kind, 3000, (unsigned)length);
            HistogramMedian fast (length);
            ReferenceMedian ref (length);
            // The empty window is compared too, before anything is added.
            EXPECT_EQ (bits (fast.getMedian()), bits (ref.median()));
            for (size_t i = 0; i < x.size(); ++i)
            {
                fast.add (x[i]);
                ref.add (x[i]);
                ASSERT_EQ (bits (fast.getMedian()), bits (ref.median()))
                    << kind << " window " << length << " value " << i;
            }
            // A cleared window starts again from empty, as a new one does.
            fast.clear();
            // A new reference of the same length. Fifty values leave the longer windows only
            // partly filled after the clear.
            ReferenceMedian fresh (length);
            for (size_t i = 0; i < 50; ++i)
            {
                fast.add (x[i]);
                fresh.add (x[i]);
                ASSERT_EQ (bits (fast.getMedian()), bits (fresh.median()));
            }
        }
}

TEST (HistogramMedian, QuantisationAndSpecialValues)
{
    // The centre of the top bin, 8191. Values at or above 1 and +infinity all land there.
    const float centreTop = 8191.5f / 8192.0f;
    struct Case
    {
        float x;
        float median;
    };
    // Negative values and NaN fall into bin 0. 100/8192 lies exactly on the lower edge of bin 100,
    // so its median is that bin's centre, 100.5/8192.
    const Case cases[] = {
        {0.0f, 0.5f / 8192.0f},
        {-0.5f, 0.5f / 8192.0f},
        {1.0f, centreTop},
        {3.0f, centreTop},
        {1e30f, centreTop}, // converted unclamped this lands in bin 0 on x86: "silence"
        {std::numeric_limits<float>::infinity(), centreTop},
        {std::numeric_limits<float>::quiet_NaN(), 0.5f / 8192.0f},
        {100.0f / 8192.0f, 100.5f / 8192.0f},
    };
    for (const auto& c : cases)
    {
        // With a window length of 1 the median is the centre of the single value's bin.
        HistogramMedian m (1);
        m.add (c.x);
        EXPECT_EQ (m.getMedian(), c.median) << c.x;
    }
    // With an empty window no count exceeds count / 2 = 0, so the reference returns maxValue, 1.0.
    EXPECT_EQ (HistogramMedian (4).getMedian(), 1.0f); // empty window
}

// Clamping before the conversion changes nothing where the unclamped conversion is defined.
// The frame-at-a-time quantiser against the one-value form, for runs of every length up to a few
// vectors, special and boundary values at every lane position.
TEST (HistogramMedian, BinsOfMatchesBinOf)
{
    const float special[] = {0.0f,
                             -0.0f,
                             -1.0f,
                             1.0f,
                             std::nextafter (1.0f, 0.0f),
                             std::nextafter (1.0f, 2.0f),
                             1e30f,
                             -1e30f,
                             1e-40f,
                             8191.0f / 8192.0f,
                             std::nextafter (8191.0f / 8192.0f, 0.0f),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN()};
    auto x = stream ("uniform", 40, 9);
    // Run lengths from 0 to 40 cover the empty run, runs shorter than a vector, whole vectors and
    // a partial last one.
    for (int n = 0; n <= 40; ++n)
        for (size_t k = 0; k < sizeof special / sizeof special[0]; ++k)
        {
            std::vector<float> v (x.begin(), x.begin() + n);
            // The specials start at a different offset for each k and go into every third slot,
            // with the index rotating so each special meets many positions.
            for (int i = (int)k % 8; i < n; i += 3)
                v[(size_t)i] = special[(k + (size_t)i) % (sizeof special / sizeof special[0])];
            // One extra slot holds the sentinel 0xabcd, which must survive the call.
            std::vector<std::uint16_t> bins ((size_t)n + 1, 0xabcd);
            HistogramMedian::binsOf (v.data(), n, bins.data());
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (bins[(size_t)i], HistogramMedian::binOf (v[(size_t)i]))
                    << "n " << n << " i " << i << " x " << v[(size_t)i];
            ASSERT_EQ (bins[(size_t)n], 0xabcd) << "written past the end, n " << n;
        }
}

TEST (HistogramMedian, ClampKeepsEveryInRangeBin)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> d (-1e5f, 1e5f);
    for (int i = 0; i < 200000; ++i)
    {
        // Odd steps scale into [-1, 1), where most values are in range. Even steps reach ±1e5,
        // where most are clamped.
        const float x = i % 2 == 0 ? d (rng) : d (rng) * 1e-5f;
        // Here |x * 8192| stays below about 8.2e8 < 2^31, so the plain conversion is defined and
        // clamping its integer result gives the expected bin.
        int b = (int)((x - 0.0f) * 8192.0f);
        b = b < 0 ? 0 : (b > 8191 ? 8191 : b);
        ASSERT_EQ (HistogramMedian::binOf (x), b) << x;
    }
}

TEST (TwoLevelHistogramMedian, MatchesFullHistogramBitForBit)
{
    // One instance serves every kind and length, so state left over from an earlier length or pass
    // would show up as a mismatch.
    trisep::TwoLevelHistogramMedian fast;
    for (const char* kind : {"uniform", "small", "binEdges", "ties", "extremes"})
        for (int length : {1, 2, 5, 6, 64, 85, 93, 128, 700})
        {
            const auto x = stream (kind, 4000, (unsigned)length + 1000);
            fast.setWindowLength (length);
            // Several passes through one instance, cleared between them, as per frame.
            for (size_t start : {(size_t)0, (size_t)1500, (size_t)2500})
            {
                // Each pass starts from a cleared instance at a different offset, as at the start
                // of a new frame.
                fast.clear();
                ReferenceMedian ref (length);
                EXPECT_EQ (bits (fast.getMedian()), bits (ref.median()));
                for (size_t i = start; i < x.size(); ++i)
                {
                    fast.add (x[i]);
                    ref.add (x[i]);
                    ASSERT_EQ (bits (fast.getMedian()), bits (ref.median()))
                        << kind << " window " << length << " value " << i;
                }
            }
        }
}

TEST (MedianBank, EveryWindowMatchesFullHistogramBitForBit)
{
    constexpr int numMedians = 37;
    for (const char* kind : {"uniform", "small", "binEdges", "ties", "extremes"})
        for (int length : {1, 2, 3, 4, 5, 6, 15, 16, 17, 70, 76, 100})
        {
            // 300 consecutive frames of 37 values each.
            const auto x = stream (kind, (size_t)numMedians * 300, (unsigned)length + 77);
            trisep::MedianBank bank;
            bank.prepare (numMedians, length);
            // Window j of the bank must match its own reference, which is fed the j-th value of
            // every frame.
            std::vector<ReferenceMedian> refs ((size_t)numMedians, ReferenceMedian (length));
            std::vector<float> medians ((size_t)numMedians);
            for (int step = 0; step < 300; ++step)
            {
                const float* frame = x.data() + (size_t)step * numMedians;
                bank.add (frame);
                bank.getMedians (medians.data());
                for (int j = 0; j < numMedians; ++j)
                {
                    refs[(size_t)j].add (frame[j]);
                    ASSERT_EQ (bits (medians[(size_t)j]), bits (refs[(size_t)j].median()))
                        << kind << " window " << length << " step " << step << " median " << j;
                }
            }
        }
}
