#include "dsp/NumericHelpers.h"

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstdint>
#include <cstring>

TEST (NumericHelpers, NearestPowerOfTwoTable)
{
    struct Case
    {
        int x, expected;
    };
    for (auto c : {Case{1, 1}, Case{3, 4}, Case{6, 8}, Case{5, 4}, Case{8820, 8192},
                   Case{9600, 8192}, Case{12288, 16384}, Case{512, 512}, Case{1917, 2048},
                   Case{512 + 255, 512}, Case{768, 1024}})
        EXPECT_EQ (trisep::nearestPowerOfTwo (c.x), c.expected) << c.x;
}

TEST (NumericHelpers, DbToAmp)
{
    EXPECT_EQ (trisep::dbToAmp (0.0f), 1.0f);
    EXPECT_NEAR (trisep::dbToAmp (-12.0f), 0.251189f, 1e-5f);
    EXPECT_NEAR (trisep::dbToAmp (12.0f), 3.981072f, 1e-5f);
}

// The masks' ramp must stay bit for bit what JUCE's approximation gave: every 997th float of
// either sign, which takes in the ramp's [0, pi/2], denormals, huge values, infinities and NaN.
TEST (NumericHelpers, FastSinEqualsJuceBitForBit)
{
    const auto floatOf = [] (std::uint32_t bits)
    {
        float x;
        std::memcpy (&x, &bits, sizeof x);
        return x;
    };
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 997)
    {
        const float x = floatOf ((std::uint32_t)bits);
        const float ours = trisep::fastSin (x);
        const float theirs = juce::dsp::FastMathApproximations::sin (x);
        const bool same = std::memcmp (&ours, &theirs, sizeof ours) == 0 ||
                          (std::isnan (ours) && std::isnan (theirs));
        ASSERT_TRUE (same) << "x " << x << ": " << ours << " against " << theirs;
    }
}
