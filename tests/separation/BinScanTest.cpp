#include "separation/BinScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

using trisep::BinScan;

// Every length from empty to several vectors plus a ragged tail, against plain loops, with
// values drawn from a narrow range so that ties and absent neighbours are common, and with the
// extreme bins 0 and 8191.
TEST (BinScan, MatchesPlainSearchesForEveryLengthAndPivot)
{
    std::mt19937 rng (3);
    for (int n = 0; n <= 41; ++n)
    {
        for (int trial = 0; trial < 20; ++trial)
        {
            const int top = trial % 2 == 0 ? 6 : 8191;
            std::uniform_int_distribution<int> d (0, top);
            // Values in front of and behind the run must be ignored.
            std::vector<std::uint16_t> v ((size_t)n + 16, (std::uint16_t)d (rng));
            for (int i = 0; i < n; ++i)
                v[(size_t)i + 8] = (std::uint16_t)d (rng);
            const std::uint16_t* s = v.data() + 8;
            for (int m : {0, d (rng), d (rng), top, 8191})
            {
                int below = -1, above = BinScan::padding, equal = 0, under = 0;
                for (int i = 0; i < n; ++i)
                {
                    below = s[i] < m ? std::max (below, (int)s[i]) : below;
                    above = s[i] > m ? std::min (above, (int)s[i]) : above;
                    equal += s[i] == m ? 1 : 0;
                    under += s[i] < m ? 1 : 0;
                }
                EXPECT_EQ (BinScan::largestBelow (s, n, m), below) << n << " " << m;
                EXPECT_EQ (BinScan::smallestAbove (s, n, m), above) << n << " " << m;
                EXPECT_EQ (BinScan::countEqual (s, n, m), equal) << n << " " << m;
                EXPECT_EQ (BinScan::countBelow (s, n, m), under) << n << " " << m;
            }

            std::vector<std::uint16_t> sorted (s, s + n);
            std::sort (sorted.begin(), sorted.end());
            for (int r = 0; r < n; ++r)
                ASSERT_EQ (BinScan::valueOfRank (s, n, r), sorted[(size_t)r]) << n << " " << r;
        }
    }
}
