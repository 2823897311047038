#include "separation/MedianNetwork.h"
#include "separation/HistogramMedian.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

using trisep::HistogramMedian;
using trisep::MedianNetwork;

// Every network against sorting, for runs shorter than a vector (the scalar form), of whole
// vectors and with an overlapping last vector, over bins that crowd into few values (ties), span
// the whole range, or include the bounds -1 and 0x7fff that stand for missing values.
TEST (MedianNetwork, SelectsTheUpperMiddleOfEveryWindow)
{
    std::mt19937 rng (5);
    for (int length = 1; length <= MedianNetwork::maxWindowLength; ++length)
    {
        const auto network = MedianNetwork::forLength (length);
        ASSERT_NE (network, nullptr) << length;
        for (int n : {1, 3, 7, 8, 9, 16, 23, 37})
            for (int kind = 0; kind < 3; ++kind)
                for (int trial = 0; trial < 20; ++trial)
                {
                    std::uniform_int_distribution<int> any (0, HistogramMedian::numBins - 1);
                    std::uniform_int_distribution<int> few (0, 3);
                    std::vector<std::vector<std::uint16_t>> data ((size_t)length);
                    const std::uint16_t* rows[MedianNetwork::maxWindowLength];
                    for (int i = 0; i < length; ++i)
                    {
                        for (int j = 0; j < n; ++j)
                        {
                            int v = kind == 1 ? few (rng) : any (rng);
                            if (kind == 2 && few (rng) == 0)
                                v = few (rng) < 2 ? 0xffff : 0x7fff;
                            data[(size_t)i].push_back ((std::uint16_t)v);
                        }
                        rows[i] = data[(size_t)i].data();
                    }
                    std::vector<float> out ((size_t)n, -1.0f);
                    network (rows, n, out.data());
                    for (int j = 0; j < n; ++j)
                    {
                        std::vector<int> w;
                        for (int i = 0; i < length; ++i)
                            w.push_back ((std::int16_t)rows[i][j]);
                        std::sort (w.begin(), w.end());
                        ASSERT_EQ (out[(size_t)j],
                                   HistogramMedian::binCentre (w[(size_t)length / 2]))
                            << "length " << length << " n " << n << " kind " << kind << " j " << j;
                    }
                }
    }
    EXPECT_EQ (MedianNetwork::forLength (0), nullptr);
    EXPECT_EQ (MedianNetwork::forLength (MedianNetwork::maxWindowLength + 1), nullptr);
}

// Pruning keeps only what reaches the median: fewer exchanges than Batcher's full sort.
TEST (MedianNetwork, PrunedToTheMedian)
{
    EXPECT_EQ (MedianNetwork::numExchanges (1), 0);
    EXPECT_EQ (MedianNetwork::numExchanges (2), 1);
    EXPECT_LT (MedianNetwork::numExchanges (8), 19);
    EXPECT_LT (MedianNetwork::numExchanges (16), 63);
}
