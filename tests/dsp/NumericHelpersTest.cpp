#include "dsp/NumericHelpers.h"

#include <gtest/gtest.h>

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
