#include "TestSignals.h"
#include "separation/TrisepProcessor.h"
#include "spectral/OverlapAdd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{
std::atomic<long> allocations{0};
}

void* operator new (std::size_t size)
{
    allocations.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void operator delete (void* p) noexcept
{
    std::free (p);
}

void operator delete[] (void* p) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}

void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}

using trisep::BufProcessor;
using trisep::OverlapAdd;
using trisep::TrisepProcessor;

// After reset, nothing on the audio path allocates: the separator over many blocks of several
// lengths with gain, mute and copy calls in between, and the analysis-only display tap.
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

        const long before = allocations.load();
        size_t pos = 0;
        for (int b = 0; pos + 8192 < x.size(); ++b)
        {
            const int n = lengths[b % (int)(sizeof lengths / sizeof lengths[0])];
            p.setSinesGain (b % 3 == 0 ? 0.5f : 1.0f);
            p.setNoiseMuted (b % 5 == 0);
            p.process (x.data() + pos, y.data() + pos, n);
            p.getSinesBuffer (copy);
            p.getNoiseBuffer (copy);
            p.getTransientsBuffer (copy);
            tap.feed (p.getSinesData(), n);
            buf.getBuffer (magnitudes);
            pos += (size_t)n;
        }
        EXPECT_EQ (allocations.load() - before, 0L) << fs;

        // The counter is live: preparing does allocate.
        const long beforeReset = allocations.load();
        p.reset (fs == 44100.0 ? 96000.0 : 44100.0);
        EXPECT_GT (allocations.load() - beforeReset, 0L);
    }
}
