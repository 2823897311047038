// Drives the processor from the threads a host and an open editor use, at once and for a given
// time, so that ThreadSanitizer can see every shared access:
// - the message thread (this program's main thread, running JUCE's message loop) does what the
//   editor and the host's state handling do: getSpectra as the display timer, setting and
//   clearing onSampleRateChanged as the editor opens and closes (the handler posts to the message
//   thread, as the editor's does), parameter changes with gestures as the controls make them,
//   state save and load;
// - the audio thread runs blocks of varying length, bypassed now and then, and between blocks
//   calls prepareToPlay with a new rate, as hosts do when the rate changes.
// A watchdog ends the run with a failure if either loop stops making progress (a deadlock).
//
// Usage: trisep_thread_stress [SECONDS] [SEED]     (defaults: 10 s, seed 1)
#include "processor/VTTrisepAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
using trisep::VTTrisepAudioProcessor;
using Clock = std::chrono::steady_clock;

/** What the editor's display keeps: its size follows the sample rate. Message thread only. */
struct FakeDisplay
{
    int numBins = 0;
    int resets = 0;
};

struct Counters
{
    std::atomic<long> blocks{0};
    std::atomic<long> prepares{0};
    std::atomic<long> nonFinite{0};
    std::atomic<long> guiSteps{0};
    std::atomic<long> spectra{0};
    std::atomic<long> callbacks{0};
    std::atomic<long> stateLoads{0};
    std::atomic<double> longestBlockMs{0.0};
};

void audioLoop (VTTrisepAudioProcessor& p, Counters& counters, const std::atomic<bool>& stop,
                unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    std::uniform_int_distribution<int> blockLength (1, 2048);
    const double rates[] = {44100.0, 48000.0, 88200.0, 96000.0, 44100.0, 32000.0, 4000.0};
    juce::AudioBuffer<float> buffer (2, 2048);
    juce::MidiBuffer midi;
    long untilPrepare = 0;

    while (!stop.load())
    {
        if (untilPrepare-- <= 0)
        {
            // An unsupported rate now and then: the processor must stay silent and safe.
            p.prepareToPlay (rates[rng() % std::size (rates)], 512);
            counters.prepares.fetch_add (1);
            untilPrepare = 5 + (long)(rng() % 50);
        }

        const int n = blockLength (rng);
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < n; ++k)
                buffer.setSample (c, k, 0.5f * sample (rng));

        const auto start = Clock::now();
        if (rng() % 16 == 0)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);
        const double ms = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
        if (ms > counters.longestBlockMs.load())
            counters.longestBlockMs.store (ms);

        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < n; ++k)
                if (!std::isfinite (buffer.getSample (c, k)))
                    counters.nonFinite.fetch_add (1);
        counters.blocks.fetch_add (1);
    }
}

void guiStep (VTTrisepAudioProcessor& p, Counters& counters,
              const std::shared_ptr<FakeDisplay>& display, std::mt19937& rng, bool& editorOpen)
{
    std::vector<float> noise, sines, out;
    switch (rng() % 8)
    {
    case 0:
    {
        editorOpen = !editorOpen;
        if (editorOpen)
        {
            // As the editor does: the handler may run on the host's thread, so it only posts.
            std::weak_ptr<FakeDisplay> weak = display;
            p.setOnSampleRateChanged (
                [weak, &counters] (double, int numBins)
                {
                    counters.callbacks.fetch_add (1);
                    juce::MessageManager::callAsync (
                        [weak, numBins]
                        {
                            if (auto d = weak.lock())
                            {
                                d->numBins = numBins;
                                ++d->resets;
                            }
                        });
                });
        }
        else
        {
            p.setOnSampleRateChanged ({});
        }
        break;
    }
    case 1:
    case 2:
    {
        auto& params = p.getParameters();
        auto* param = params[(int)(rng() % (unsigned)params.size())];
        param->beginChangeGesture();
        param->setValueNotifyingHost ((float)(rng() % 1000) / 999.0f);
        param->endChangeGesture();
        break;
    }
    case 3:
    {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        p.setStateInformation (state.getData(), (int)state.getSize());
        counters.stateLoads.fetch_add (1);
        break;
    }
    default:
        if (p.getSpectra (noise, sines, out))
            counters.spectra.fetch_add (1);
        break;
    }
    counters.guiSteps.fetch_add (1);
}
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof (argv[1]) : 10.0;
    const unsigned seed = argc > 2 ? (unsigned)std::strtoul (argv[2], nullptr, 10) : 1u;
    if (!(seconds > 0.0))
    {
        std::fprintf (stderr, "usage: trisep_thread_stress [SECONDS] [SEED]\n");
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInit;
    auto processor = std::make_unique<VTTrisepAudioProcessor>();
    auto& p = *processor;
    p.prepareToPlay (44100.0, 512);

    Counters counters;
    std::atomic<bool> stop{false};
    std::thread audio (audioLoop, std::ref (p), std::ref (counters), std::cref (stop), seed);

    // A loop that stops moving for this long is taken as a deadlock. Generous: sanitizer builds
    // run the signal path many times slower, and a prepareToPlay at a new rate is heavy.
    const auto stallLimit = std::chrono::seconds (60);
    std::thread watchdog (
        [&]
        {
            long lastBlocks = -1, lastGui = -1;
            auto lastMove = Clock::now();
            while (!stop.load())
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (200));
                const long b = counters.blocks.load(), g = counters.guiSteps.load();
                if (b != lastBlocks || g != lastGui)
                {
                    // Both must move: a frozen loop beside a busy one is still a hang.
                    if (b != lastBlocks && g != lastGui)
                        lastMove = Clock::now();
                    lastBlocks = b;
                    lastGui = g;
                }
                if (Clock::now() - lastMove > stallLimit)
                {
                    std::fprintf (stderr,
                                  "thread stress: no progress for %lld s (blocks %ld, gui %ld)\n",
                                  (long long)stallLimit.count(), b, g);
                    std::fflush (stderr);
                    std::_Exit (3);
                }
            }
        });

    auto display = std::make_shared<FakeDisplay>();
    std::mt19937 rng (seed * 7919u + 1u);
    bool editorOpen = false;
    const auto end = Clock::now() + std::chrono::duration<double> (seconds);
    while (Clock::now() < end)
    {
        for (int i = 0; i < 8; ++i)
            guiStep (p, counters, display, rng, editorOpen);
        // Runs the posted handlers and the parameter container's own timer, like a real host.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    stop.store (true);
    audio.join();
    watchdog.join();
    p.setOnSampleRateChanged ({});
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    processor.reset();

    std::printf ("thread stress: %.1f s, %ld blocks, %ld prepares, %ld gui steps, %ld spectra, "
                 "%ld rate callbacks, %ld display resets, %ld state loads, longest block %.2f ms\n",
                 seconds, counters.blocks.load(), counters.prepares.load(),
                 counters.guiSteps.load(), counters.spectra.load(), counters.callbacks.load(),
                 (long)display->resets, counters.stateLoads.load(), counters.longestBlockMs.load());

    bool ok = true;
    if (counters.nonFinite.load() != 0)
    {
        std::fprintf (stderr, "thread stress: %ld non-finite output samples\n",
                      counters.nonFinite.load());
        ok = false;
    }
    if (counters.blocks.load() == 0 || counters.spectra.load() == 0 ||
        counters.stateLoads.load() == 0 || counters.prepares.load() < 2)
    {
        std::fprintf (stderr, "thread stress: a loop did too little to count as a test\n");
        ok = false;
    }
    return ok ? 0 : 1;
}
