#include "processor/VTTrisepAudioProcessor.h"

#include "ProcessorTestSignals.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <limits>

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

            trisep::test::ScopedAllocationCounter counter;
            if (step.bypassed)
                p.processBlockBypassed (block, midi);
            else
                p.processBlock (block, midi);
            count += counter.count();
        }
    }
    return count;
}
} // namespace

TEST (ProcessorAllocation, CounterSeesAllocations)
{
    trisep::test::ScopedAllocationCounter counter;
    auto* v = new std::vector<float> (100);
    delete v;
    EXPECT_EQ (counter.count(), 2);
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
