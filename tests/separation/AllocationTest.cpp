#include "TestSignals.h"
#include "separation/HighQualitySeparator.h"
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

// The offline separator allocates only in prepare: streaming blocks of several lengths, the
// flush at the end and a reset for a second stream take no memory.
TEST (Allocation, OfflineSeparatorAllocatesNothingAfterPrepare)
{
    for (double fs : {22050.0, 44100.0, 96000.0})
    {
        trisep::HighQualitySeparator separator;
        separator.prepare (fs, 5000);
        const auto x = trisep::test::musicLike (150000, fs, 3);
        std::vector<float> s (5000), t (5000), z (5000);
        const int lengths[] = {512, 1, 441, 0, 3000, 2047, 5000, 64};

        long allocations = 0;
        long long produced = 0;
        for (int stream = 0; stream < 2; ++stream)
        {
            trisep::test::ScopedAllocationCounter counter;
            separator.reset();
            size_t pos = 0;
            for (int b = 0; pos + 5000 < x.size(); ++b)
            {
                const int n = lengths[b % (int)(sizeof lengths / sizeof lengths[0])];
                produced += separator.process (x.data() + pos, s.data(), t.data(), z.data(), n);
                pos += (size_t)n;
            }
            while (const int n = separator.finish (s.data(), t.data(), z.data(), 777))
                produced += n;
            allocations += counter.count();
        }
        EXPECT_EQ (allocations, 0L) << fs;
        EXPECT_GT (produced, 0LL);

        // The counter is live: preparing for longer frames does allocate.
        trisep::test::ScopedAllocationCounter counter;
        separator.prepare (2.0 * fs, 4096);
        EXPECT_GT (counter.count(), 0L);
    }
}
