/*
 * Checks that a CrossoverSplitterNBands, once it is built, allocates nothing while its cut and
 * rate are set or while it splits blocks. The splitter and every buffer are created outside the
 * counting scope, so only those calls are counted.
 */
#include "filters/CrossoverSplitterNBands.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace trisep;

TEST (CrossoverSplitterNBands, AudioThreadPathDoesNotAllocate)
{
    for (int nb : {2, 4})
    {
        std::vector<float> cuts = {20.0f, 500.0f, 5000.0f};
        // Keeps nb − 1 cuts: two bands keep only 20 Hz, four keep all three.
        cuts.resize ((size_t)nb - 1);
        CrossoverSplitterNBands xo (nb, cuts, 44100.0f);
        std::vector<std::vector<float>> bands ((size_t)nb, std::vector<float> (4096));
        std::vector<float*> ptrs;
        for (auto& b : bands)
            ptrs.push_back (b.data());
        std::vector<float> input (4096, 0.25f);

        long allocations = 0;
        {
            trisep::test::ScopedAllocationCounter counter;
            // The block sizes include 1, 0 and the full 4096, and each one moves the cut first,
            // e.g. 20 + 441 = 461 Hz.
            for (int block : {1, 64, 441, 4096, 0, 3000})
            {
                xo.setCutoffFreq (20.0f + (float)block);
                xo.split (input.data(), block, ptrs.data());
            }
            xo.setSampleRate (48000.0f);
            xo.split (input.data(), 512, ptrs.data());
            allocations = counter.count();
        }
        EXPECT_EQ (allocations, 0) << nb << " bands";
    }
}
