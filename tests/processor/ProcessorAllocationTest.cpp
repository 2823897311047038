#include "processor/VTTrisepAudioProcessor.h"

#include "ProcessorTestSignals.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <mutex>
#include <thread>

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
    bool resetFirst = false; // the host's reset, on the audio thread, ahead of the blocks
};

// Runs the steps, counting allocations only inside reset, processBlock and processBlockBypassed.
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
        // Room for every bus: the Stems variant writes its components beside the main output.
        const int numChannels =
            std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
        juce::AudioBuffer<float> block (numChannels, step.blockSize);
        if (step.resetFirst)
        {
            trisep::test::ScopedAllocationCounter counter;
            p.reset();
            count += counter.count();
        }
        for (int b = 0; b < step.numBlocks; ++b)
        {
            for (int c = 0; c < numChannels; ++c)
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
    using Variant = VTTrisepAudioProcessor::Variant;
    for (const auto variant : {Variant::trisep, Variant::stems})
    {
        SCOPED_TRACE (variant == Variant::stems ? "Stems" : "VT_Trisep");
        VTTrisepAudioProcessor p (variant);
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
            {{{"sinesMix", -3.0f}}, false, 512, 4, false, true},
            {{}, true, 512, 2, false, true},
            {{{"wetFreq", 700.0f}}, false, 333, 50, false, true},
        };
        EXPECT_EQ (allocationsWhileProcessing (p, steps), 0);

        // A later prepare at another rate must leave the path allocation-free as well.
        p.prepareToPlay (96000.0, 1024);
        EXPECT_EQ (allocationsWhileProcessing (p, {{{}, false, 1024, 40},
                                                   {{{"wetFreq", 500.0f}}, false, 1024, 8},
                                                   {{}, false, 1024, 8, false, true}}),
                   0);

        // The Stems variant in mono (4 x mono out) and with its auxiliary outputs disabled.
        if (variant == Variant::stems)
        {
            trisep::test::makeMono (p);
            p.prepareToPlay (48000.0, 512);
            EXPECT_EQ (allocationsWhileProcessing (
                           p, {{{}, false, 512, 40}, {{{"soloNoise", 1.0f}}, false, 700, 8}}),
                       0);
            ASSERT_TRUE (p.setBusesLayout (trisep::test::stemsLayout (
                juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled())));
            p.prepareToPlay (44100.0, 512);
            EXPECT_EQ (allocationsWhileProcessing (p, {{{}, false, 512, 40}}), 0);
        }
    }
}

// Following the host's timeline allocates nothing either: a transport start with audio flowing
// (the re-lock's fade-out tail and fade-in), a locate to a negative position, a loop, a position
// standing still, stops, and a LV2 host's blocks without news, in both plug-ins.
TEST (ProcessorAllocation, NoneWhileFollowingTheTimeline)
{
    using Variant = VTTrisepAudioProcessor::Variant;
    for (const auto variant : {Variant::trisep, Variant::stems})
    {
        SCOPED_TRACE (variant == Variant::stems ? "Stems" : "VT_Trisep");
        VTTrisepAudioProcessor p (variant);
        trisep::test::TestTransport transport;
        p.setPlayHead (&transport);
        p.prepareToPlay (44100.0, 512);
        const int numChannels =
            std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
        juce::AudioBuffer<float> block (numChannels, 512);
        juce::MidiBuffer midi;
        const auto source = trisep::test::noise (1 << 16, 0.5f, 13);
        // Per block: the position, or -1: stopped, -2: no news.
        std::vector<juce::int64> script;
        for (int b = 0; b < 40; ++b)
            script.push_back (-1);
        for (int b = 0; b < 40; ++b)
            script.push_back (1000000 + 512 * b);
        for (int b = 0; b < 40; ++b)
            script.push_back (-50000 + 700 * b); // a locate, then positions off the blocks
        script.push_back (-1);
        for (int b = 0; b < 40; ++b)
            script.push_back (b == 0 ? 300 : -2);
        for (int b = 0; b < 10; ++b)
            script.push_back (300);
        long count = 0;
        size_t pos = 0;
        int relocks = 0;
        for (const auto position : script)
        {
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < 512; ++i)
                    block.setSample (c, i, source[(pos + (size_t)i) % source.size()]);
            pos += 512;
            if (position == -1)
                transport.stopAt (0);
            else if (position == -2)
                transport.next.reset();
            else
                transport.playAt (position);
            trisep::test::ScopedAllocationCounter counter;
            p.processBlock (block, midi);
            count += counter.count();
            relocks = p.getNumRelocks();
        }
        EXPECT_EQ (count, 0);
        EXPECT_GE (relocks, 3);
    }
}

namespace
{
// Holds the display hand-off's lock the way the message thread does.
struct HandOffProbe : VTTrisepAudioProcessor
{
    std::mutex& spectraLock() { return spectraMutex; }
};
} // namespace

// The audio thread never waits for the message thread: a block completes while the lock is
// held (its spectra are simply not published), and once the message thread's vectors have been
// sized by a first call, neither side allocates for the hand-off, however the two interleave.
TEST (ProcessorAllocation, SpectraHandOffNeverBlocksTheAudioThreadNorAllocates)
{
    HandOffProbe p;
    p.prepareToPlay (44100.0, 512);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, 512);
    const auto source = trisep::test::noise (1 << 16, 0.5f, 12);
    size_t pos = 0;
    const auto processNextBlock = [&]
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                block.setSample (c, i, source[(pos + (size_t)i) % source.size()]);
        pos += 512;
        p.processBlock (block, midi);
    };

    // Past the first analysis frame, so that there are spectra to hand over.
    for (int b = 0; b < 8; ++b)
        processNextBlock();
    std::vector<float> noise, sines, out;
    ASSERT_TRUE (p.getSpectra (noise, sines, out));
    ASSERT_EQ (out.size(), 1025u);

    {
        std::unique_lock<std::mutex> held (p.spectraLock());
        auto audio = std::async (std::launch::async,
                                 [&]
                                 {
                                     trisep::test::ScopedAllocationCounter counter;
                                     processNextBlock();
                                     return counter.count();
                                 });
        const bool completed =
            audio.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
        held.unlock();
        EXPECT_TRUE (completed) << "the block waited for the message thread's lock";
        EXPECT_EQ (audio.get(), 0L);
    }
    // The skipped publish left nothing new to take.
    EXPECT_FALSE (p.getSpectra (noise, sines, out));

    std::atomic<bool> finished{false};
    long audioAllocations = -1;
    std::thread audio (
        [&]
        {
            trisep::test::ScopedAllocationCounter counter;
            for (int b = 0; b < 200; ++b)
                processNextBlock();
            audioAllocations = counter.count();
            finished = true;
        });
    long messageAllocations = 0;
    int taken = 0;
    {
        trisep::test::ScopedAllocationCounter counter;
        while (!finished.load())
        {
            taken += p.getSpectra (noise, sines, out) ? 1 : 0;
            std::this_thread::yield();
        }
        messageAllocations = counter.count();
    }
    audio.join();
    EXPECT_EQ (audioAllocations, 0L);
    EXPECT_EQ (messageAllocations, 0L);
    EXPECT_GT (taken, 0);
}
