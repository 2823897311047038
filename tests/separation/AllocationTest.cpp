#include "TestSignals.h"
#include "separation/BestQualitySeparator.h"
#include "separation/HighQualitySeparator.h"
#include "separation/PipelinedSeparator.h"
#include "separation/TrisepProcessor.h"
#include "spectral/OverlapAdd.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

using trisep::BufProcessor;
using trisep::OverlapAdd;
using trisep::TrisepProcessor;

// After reset, nothing on the audio path allocates: the separator over many blocks of several
// lengths with gain, mute and copy calls and the real-time resets (free-running and onto the
// timeline) in between, and the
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
            if (b % 11 == 5)
                p.resetAt ((std::int64_t)pos * 7919 - 1000000);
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

// The file tool's separators allocate only in prepare: streaming blocks of several lengths, the
// flush at the end and a reset for a second stream take no memory, with their worker threads or
// without.
TEST (Allocation, StemSeparatorsAllocateNothingAfterPrepare)
{
    using Make = std::unique_ptr<trisep::StemSeparator> (*)();
    const std::pair<const char*, Make> separators[] = {
        {"realtime",
         []() -> std::unique_ptr<trisep::StemSeparator>
         { return std::make_unique<trisep::PipelinedSeparator> (true); }},
        {"high",
         []() -> std::unique_ptr<trisep::StemSeparator>
         { return std::make_unique<trisep::HighQualitySeparator> (false); }},
        {"high on two threads",
         []() -> std::unique_ptr<trisep::StemSeparator>
         { return std::make_unique<trisep::HighQualitySeparator> (true); }},
        {"best",
         []() -> std::unique_ptr<trisep::StemSeparator>
         { return std::make_unique<trisep::BestQualitySeparator> (false); }},
        {"best on two threads", []() -> std::unique_ptr<trisep::StemSeparator> {
             return std::make_unique<trisep::BestQualitySeparator> (true);
         }}};
    for (const auto& [name, make] : separators)
        for (double fs : {22050.0, 44100.0, 96000.0})
        {
            SCOPED_TRACE (name);
            SCOPED_TRACE (fs);
            auto separator = make();
            separator->prepare (fs, 5000);
            const auto x = trisep::test::musicLike (150000, fs, 3);
            std::vector<float> s (5000), t (5000), z (5000);
            float* const stems[] = {s.data(), t.data(), z.data()};
            const int lengths[] = {512, 1, 441, 0, 3000, 2047, 5000, 64};

            long allocations = 0;
            long long produced = 0, fed = 0;
            for (int stream = 0; stream < 2; ++stream)
            {
                trisep::test::ScopedAllocationCounter counter;
                separator->reset();
                size_t pos = 0;
                for (int b = 0; pos + 5000 < x.size(); ++b)
                {
                    const int n = lengths[b % (int)(sizeof lengths / sizeof lengths[0])];
                    produced += separator->process (x.data() + pos, n, stems);
                    pos += (size_t)n;
                    fed += n;
                }
                separator->endInput();
                while (const int n = separator->drain (stems, 777))
                    produced += n;
                allocations += counter.count();
            }
            EXPECT_EQ (allocations, 0L);
            // Aligned stems: exactly as many samples out as went in, in each stream.
            EXPECT_EQ (produced, fed);

            // The counter is live: preparing for another rate does allocate.
            trisep::test::ScopedAllocationCounter counter;
            separator->prepare (2.0 * fs, 4096);
            EXPECT_GT (counter.count(), 0L);
        }
}
