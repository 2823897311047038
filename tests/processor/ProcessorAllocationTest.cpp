#include "processor/VTTrisepAudioProcessor.h"

#include "ProcessorTestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

// Every allocation of this program goes through these replacements; they count the ones made
// by a thread while its counter is armed.
namespace
{
thread_local bool countingArmed = false;
std::atomic<long> armedAllocations{0};

void* allocate (std::size_t size, std::size_t alignment = 0)
{
    if (countingArmed)
        armedAllocations.fetch_add (1);
    if (size == 0)
        size = 1;
    void* p = alignment > alignof (std::max_align_t)
                  ? std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc (size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

struct ArmedScope
{
    ArmedScope() { countingArmed = true; }
    ~ArmedScope() { countingArmed = false; }
};
} // namespace

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, std::align_val_t a)
{
    return allocate (size, (size_t)a);
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return allocate (size, (size_t)a);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t& t) noexcept
{
    return operator new (size, t);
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
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}

using trisep::VTTrisepAudioProcessor;
using trisep::test::setParameter;

namespace
{
struct Step
{
    std::vector<std::pair<const char*, float>> changes;
    bool bypassed;
    int blockSize;
    int numBlocks;
    bool nonFinite = false;
};

// Runs the steps, counting allocations only inside processBlock / processBlockBypassed.
long allocationsWhileProcessing (VTTrisepAudioProcessor& p, const std::vector<Step>& steps)
{
    juce::MidiBuffer midi;
    const auto source = trisep::test::noise (1 << 16, 0.5f, 11);
    long count = 0;
    size_t pos = 0;
    for (const auto& step : steps)
    {
        for (const auto& [id, value] : step.changes)
            setParameter (p, id, value);
        juce::AudioBuffer<float> block (2, step.blockSize);
        for (int b = 0; b < step.numBlocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < step.blockSize; ++i)
                    block.setSample (c, i, source[(pos + (size_t)i) % source.size()]);
            if (step.nonFinite && step.blockSize > 0)
                block.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
            pos += (size_t)step.blockSize;

            const long before = armedAllocations.load();
            {
                ArmedScope armed;
                if (step.bypassed)
                    p.processBlockBypassed (block, midi);
                else
                    p.processBlock (block, midi);
            }
            count += armedAllocations.load() - before;
        }
    }
    return count;
}
} // namespace

TEST (ProcessorAllocation, CounterSeesAllocations)
{
    const long before = armedAllocations.load();
    {
        ArmedScope armed;
        auto* v = new std::vector<float> (100);
        delete v;
    }
    EXPECT_EQ (armedAllocations.load() - before, 2);
}

TEST (ProcessorAllocation, NoneWhileProcessingAfterPrepare)
{
    VTTrisepAudioProcessor p;
    p.prepareToPlay (44100.0, 512);

    const std::vector<Step> steps = {
        {{}, false, 512, 40}, // past the latency, so every engine has produced frames
        {{{"sinesMix", 9.0f}, {"noiseMix", -12.0f}, {"outGain", 3.0f}}, false, 512, 8},
        {{{"wetFreq", 2000.0f}}, false, 256, 10}, // crossovers recomputed every block
        {{{"wetFreq", 20000.0f}, {"wetGain", -6.0f}}, false, 128, 10},
        {{{"muteTransients", 1.0f}}, false, 512, 4},
        {{{"soloSines", 1.0f}, {"soloNoise", 1.0f}}, false, 512, 4},
        {{{"soloSines", 0.0f}, {"soloNoise", 0.0f}, {"muteSines", 1.0f}}, true, 512, 6},
        {{}, true, 4096, 3, true},
        {{{"wetFreq", 20.0f}}, false, 1, 64, true},
        {{}, false, 0, 4},
        {{}, false, 20000, 3}, // longer than announced: still cut into preallocated runs
        {{}, true, 20000, 2},
    };
    EXPECT_EQ (allocationsWhileProcessing (p, steps), 0);

    // A later prepare at another rate must leave the path allocation-free as well.
    p.prepareToPlay (96000.0, 1024);
    EXPECT_EQ (allocationsWhileProcessing (
                   p, {{{}, false, 1024, 40}, {{{"wetFreq", 500.0f}}, false, 1024, 8}}),
               0);
}
