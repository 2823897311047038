#include "filters/CrossoverSplitterNBands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

using namespace trisep;

namespace
{
// Counts allocations while the flag is set, to prove the audio-thread path allocation-free.
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};
} // namespace

void* operator new (std::size_t size)
{
    if (counting)
        ++allocations;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete (void* p) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}

TEST (CrossoverSplitterNBands, AudioThreadPathDoesNotAllocate)
{
    for (int nb : {2, 4})
    {
        std::vector<float> cuts = {20.0f, 500.0f, 5000.0f};
        cuts.resize ((size_t)nb - 1);
        CrossoverSplitterNBands xo (nb, cuts, 44100.0f);
        std::vector<std::vector<float>> bands ((size_t)nb, std::vector<float> (4096));
        std::vector<float*> ptrs;
        for (auto& b : bands)
            ptrs.push_back (b.data());
        std::vector<float> input (4096, 0.25f);

        counting = true;
        for (int block : {1, 64, 441, 4096, 0, 3000})
        {
            xo.setCutoffFreq (20.0f + (float)block);
            xo.split (input.data(), block, ptrs.data());
        }
        xo.setSampleRate (48000.0f);
        xo.split (input.data(), 512, ptrs.data());
        counting = false;
        EXPECT_EQ (allocations.load(), 0) << nb << " bands";
    }
}
