#include "TestSignals.h"
#include "separation/TrisepProcessor.h"
#include "spectral/OverlapAdd.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

using trisep::BufProcessor;
using trisep::OverlapAdd;
using trisep::TrisepProcessor;

// After reset, nothing on the audio path allocates: the separator over many blocks of several
// lengths with gain, mute and copy calls and the real-time reset in between, and the
// analysis-only display tap.
TEST (Allocation, AudioPathAllocatesNothingAfterReset)
{
    for (double fs : {44100.0, 96000.0})
    {
        TrisepProcessor p;
        p.reset (fs);
        OverlapAdd tap (8192);
        BufProcessor buf;
        tap.addProcessor (&buf);
        tap.reset();

        const auto x = trisep::test::musicLike (200000, fs, 2);
        std::vector<float> y (x.size()), copy, magnitudes;
        copy.reserve (8192);
        magnitudes.reserve (4097);
        const int lengths[] = {512, 1, 441, 0, 3000, 2047, 8192, 64, 4096, 5000};

        long allocations = 0;
        size_t pos = 0;
        for (int b = 0; pos + 8192 < x.size(); ++b)
        {
            const int n = lengths[b % (int)(sizeof lengths / sizeof lengths[0])];
            trisep::test::ScopedAllocationCounter counter;
            p.setSinesGain (b % 3 == 0 ? 0.5f : 1.0f);
            p.setNoiseMuted (b % 5 == 0);
            if (b % 7 == 3)
                p.reset();
            p.process (x.data() + pos, y.data() + pos, n);
            p.getSinesBuffer (copy);
            p.getNoiseBuffer (copy);
            p.getTransientsBuffer (copy);
            tap.feed (p.getSinesData(), n);
            buf.getBuffer (magnitudes);
            pos += (size_t)n;
            allocations += counter.count();
        }
        EXPECT_EQ (allocations, 0L) << fs;

        // The counter is live: preparing does allocate.
        trisep::test::ScopedAllocationCounter counter;
        p.reset (fs == 44100.0 ? 96000.0 : 44100.0);
        EXPECT_GT (counter.count(), 0L);
    }
}
