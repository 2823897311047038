#include "separation/ExactMedian.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using trisep::ExactMedian::Kernels;
using trisep::ExactMedian::maxNetworkLength;
using trisep::ExactMedian::Rank;

std::uint32_t bits (float x)
{
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

float fromBits (std::uint32_t b)
{
    float x;
    std::memcpy (&x, &b, sizeof x);
    return x;
}

// The plain way: the value a full sort puts at index length / 2, by float comparison (the test
// thread does not flush denormals, so they order as they are).
float referenceMedian (std::vector<float> window)
{
    std::nth_element (window.begin(), window.begin() + (long)(window.size() / 2), window.end());
    return window[window.size() / 2];
}

struct NamedKernels
{
    const char* name;
    const Kernels& kernels;
};

std::vector<NamedKernels> allKernels()
{
    return {{"fastest", trisep::ExactMedian::fastest()},
            {"portable", trisep::ExactMedian::portable()}};
}

// Value mixes that stress the comparisons and the rank bookkeeping: ties, long runs of one
// value, the zeros a silent input gives, denormals and +inf at the ends of the order.
struct Mix
{
    const char* name;
    float (*draw) (std::mt19937& rng);
};

const Mix mixes[] = {
    {"uniform",
     [] (std::mt19937& rng) { return std::uniform_real_distribution<float> (0, 1) (rng); }},
    {"ties",
     [] (std::mt19937& rng)
     {
         const float levels[] = {0.0f, 0.5f, 1.0f, 2.0f};
         return levels[rng() % 4];
     }},
    {"mostly zeros", [] (std::mt19937& rng)
     { return rng() % 10 == 0 ? std::uniform_real_distribution<float> (0, 1) (rng) : 0.0f; }},
    {"denormals",
     [] (std::mt19937& rng)
     {
         switch (rng() % 4)
         {
         case 0:
             return 0.0f;
         case 1:
             return std::numeric_limits<float>::min(); // the smallest normal
         default:
             return fromBits (1u + rng() % 0x007fffffu);
         }
     }},
    {"infinities",
     [] (std::mt19937& rng)
     {
         return rng() % 5 == 0 ? std::numeric_limits<float>::infinity()
                               : std::uniform_real_distribution<float> (0, 1e30f) (rng);
     }},
    {"every finite float", [] (std::mt19937& rng) { return fromBits (rng() % 0x7f800000u); }},
};

// Runs of one value, of random lengths up to a little past the longest window.
std::vector<float> draw (const Mix& mix, std::mt19937& rng, int n, bool runs)
{
    std::vector<float> v ((size_t)n);
    for (int i = 0; i < n;)
    {
        const float x = mix.draw (rng);
        const int run = runs ? 1 + (int)(rng() % 250) : 1;
        for (int r = 0; r < run && i < n; ++r, ++i)
            v[(size_t)i] = x;
    }
    return v;
}

// Window lengths: the short ones, both sides of every vector width and of the network limit,
// and the separator's own (9, 10, 6 by time and frequency, 93, 86, 138, 151, and 201 at 8 kHz).
const int lengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 16, 17, 24, 31, 86, 93, 138, 151, 201};

// A selection network picks the right rank for every input if it does for every input of zeros
// and ones: each length's network is checked on all 2^length of them.
TEST (ExactMedian, NetworksSelectTheMedianOfEveryZeroOneInput)
{
    for (const auto& k : allKernels())
        for (int length = 1; length <= maxNetworkLength; ++length)
        {
            SCOPED_TRACE (std::string (k.name) + ", length " + std::to_string (length));
            const int n = 1 << length;
            std::vector<std::vector<float>> rows ((size_t)length, std::vector<float> ((size_t)n));
            std::vector<const float*> pointers;
            for (int i = 0; i < length; ++i)
            {
                for (int j = 0; j < n; ++j)
                    rows[(size_t)i][(size_t)j] = (j >> i) & 1 ? 1.0f : 0.0f;
                pointers.push_back (rows[(size_t)i].data());
            }
            std::vector<float> medians ((size_t)n, -1.0f);
            k.kernels.network (pointers.data(), length, n, medians.data());
            int wrong = 0;
            for (int j = 0; j < n; ++j)
            {
                // Rank length / 2 is a one when at most length / 2 zeros lie below it.
                const int zeros = length - __builtin_popcount ((unsigned)j);
                wrong += medians[(size_t)j] != (zeros <= length / 2 ? 1.0f : 0.0f) ? 1 : 0;
            }
            EXPECT_EQ (wrong, 0);
        }
}

// Every structure slides over the same kinds of data and must give the sort's value, bit for
// bit, at every step.
TEST (ExactMedian, EveryMedianIsTheSortedWindowsMiddle)
{
    std::mt19937 rng (20261214);
    for (const auto& k : allKernels())
        for (const auto& mix : mixes)
            for (const bool runs : {false, true})
                for (const int length : lengths)
                {
                    SCOPED_TRACE (std::string (k.name) + ", " + mix.name +
                                  (runs ? " in runs" : "") + ", length " + std::to_string (length));

                    // Along a row with zeros beyond both ends, as the frequency medians read a
                    // frame; 61 bins leave a partial vector.
                    const int n = 61;
                    std::vector<float> padded ((size_t)(n + 2 * length), 0.0f);
                    const auto row = draw (mix, rng, n, runs);
                    std::copy (row.begin(), row.end(), padded.begin() + length);
                    const float* const values = padded.data() + length;
                    std::vector<std::uint32_t> expected;
                    for (int b = 0; b < n; ++b)
                        expected.push_back (bits (referenceMedian (std::vector<float> (
                            values + b - length / 2, values + b - length / 2 + length))));

                    std::vector<float> along ((size_t)n, -1.0f);
                    k.kernels.slideAlong (values, length, n, along.data());
                    for (int b = 0; b < n; ++b)
                        ASSERT_EQ (bits (along[(size_t)b]), expected[(size_t)b]) << "bin " << b;
                    if (length <= maxNetworkLength)
                    {
                        // Overlapping rows, as a network reads a sliding window.
                        std::vector<const float*> pointers;
                        for (int i = 0; i < length; ++i)
                            pointers.push_back (values + i - length / 2);
                        std::vector<float> byNetwork ((size_t)n, -1.0f);
                        k.kernels.network (pointers.data(), length, n, byNetwork.data());
                        for (int b = 0; b < n; ++b)
                            ASSERT_EQ (bits (byNetwork[(size_t)b]), expected[(size_t)b])
                                << "bin " << b;
                    }

                    // Many windows at once, as the time medians keep one per bin: each step
                    // replaces the oldest value of every window, starting from zeros.
                    const int count = 37;
                    std::vector<float> windows ((size_t)(count * length), 0.0f);
                    std::vector<std::vector<float>> copies ((size_t)count,
                                                            std::vector<float> ((size_t)length));
                    std::vector<Rank> ranks ((size_t)count, Rank{0, 0, length});
                    std::vector<float> medians ((size_t)count);
                    const int steps = 3 * length + 20;
                    std::vector<std::vector<float>> streams;
                    for (int w = 0; w < count; ++w)
                        streams.push_back (draw (mix, rng, steps, runs));
                    std::vector<float> entering ((size_t)count);
                    for (int step = 0; step < steps; ++step)
                    {
                        const int slot = step % length;
                        for (int w = 0; w < count; ++w)
                        {
                            entering[(size_t)w] = streams[(size_t)w][(size_t)step];
                            copies[(size_t)w][(size_t)slot] = entering[(size_t)w];
                        }
                        k.kernels.replaceInWindows (windows.data(), length, slot, entering.data(),
                                                    ranks.data(), medians.data(), count);
                        for (int w = 0; w < count; ++w)
                            ASSERT_EQ (bits (medians[(size_t)w]),
                                       bits (referenceMedian (copies[(size_t)w])))
                                << "step " << step << ", window " << w;
                    }
                }
}
} // namespace
