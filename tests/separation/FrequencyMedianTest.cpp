#include "separation/FrequencyMedian.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using trisep::FrequencyMedian;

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
