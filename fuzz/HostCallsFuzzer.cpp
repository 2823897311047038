// Decodes its input into the calls a host makes, in any order: prepareToPlay at any rate from
// 1 Hz to 1 MHz (and NaN, 0, negative), blocks of 0 to 300000 samples through processBlock and
// processBlockBypassed, parameter changes with out-of-range, infinite and NaN normalised values,
// mono/stereo layout switches, state save and load,
// getSpectra. The audio holds NaN, infinities, denormals and full-scale noise.
//
// Checked besides the sanitizers: after no valid prepareToPlay the output is silent; an output
// sample is finite whenever the input of that channel was finite for longer than the reported
// latency; published spectra are finite, non-negative and as long as the analysis frame allows.
//
// Work per input is capped (samples and calls) so that each input runs in milliseconds: longer
// blocks are cut to what is left of the budget.
#include "FuzzInput.h"
#include "processor/VTTrisepAudioProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace
{
using trisep::VTTrisepAudioProcessor;
using trisep::fuzz::FuzzInput;

constexpr int maxCalls = 64;
constexpr int maxPrepares = 2;
constexpr int64_t maxSamplesPerInput = 1 << 14;
constexpr int maxBlockSize = 300000;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

[[noreturn]] void fail (const char* what, double a = 0.0, double b = 0.0)
{
    std::fprintf (stderr, "host calls fuzzer: %s (%.9g, %.9g)\n", what, a, b);
    std::abort();
}

/** A host with one processor, driven call by call from the fuzzer's bytes. */
class FuzzHost
{
public:
    FuzzHost() { processor.enableAllBuses(); }

    void run (FuzzInput& in)
    {
        for (int call = 0; call < maxCalls && in.remaining() > 0 && samplesLeft > 0; ++call)
        {
            switch (in.range (0, 9))
            {
            case 0:
            case 1:
                prepare (in);
                break;
            case 2:
            case 3:
            case 4:
                process (in, false);
                break;
            case 5:
                process (in, true);
                break;
            case 6:
                changeParameter (in);
                break;
            case 7:
                switchLayout (in);
                break;
            case 8:
                roundTripState (in);
                break;
            default:
                takeSpectra();
                break;
            }
        }
    }

private:
    void prepare (FuzzInput& in)
    {
        if (prepares >= maxPrepares)
            return;
        ++prepares;
        static const double rates[] = {44100.0, 48000.0,  8000.0,      384000.0,   96000.0,
                                       22050.0, 7999.0,   384001.0,    1.0,        1.0e6,
                                       0.0,     -44100.0, (double)nan, (double)inf};
        const double rate = in.flag() ? in.pick (rates) : in.between (1.0, 1.0e6);
        const int blockSize = (int)in.range (0, maxBlockSize);
        processor.prepareToPlay (rate, blockSize);

        validSetup = VTTrisepAudioProcessor::isSupportedSampleRate (rate);
        preparedChannels = processor.getTotalNumInputChannels();
        // Preparing clears every delay line and engine: nothing non-finite is left inside.
        for (auto& run : finiteRun)
            run = std::numeric_limits<int64_t>::max() / 2;
    }

    void process (FuzzInput& in, bool bypassed)
    {
        // Hosts prepare again after a layout change before the next block. Blocks before the
        // first prepareToPlay are allowed: they must come out silent.
        if (preparedChannels >= 0 && processor.getTotalNumInputChannels() != preparedChannels)
            return;

        const int wanted = (int)in.range (0, maxBlockSize);
        const int n = (int)std::min<int64_t> (wanted, samplesLeft);
        samplesLeft -= std::max (n, 1);
        const int numChannels =
            std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());

        juce::AudioBuffer<float> buffer (numChannels, n);
        std::vector<std::vector<float>> input ((size_t)numChannels);
        for (int c = 0; c < numChannels; ++c)
        {
            fillAudio (in, buffer.getWritePointer (c), n);
            input[(size_t)c].assign (buffer.getReadPointer (c), buffer.getReadPointer (c) + n);
        }

        juce::MidiBuffer midi;
        if (bypassed)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);

        const int64_t latency = processor.getLatencySamples();
        for (int c = 0; c < numChannels; ++c)
        {
            auto& run = finiteRun[(size_t)c];
            const float* out = buffer.getReadPointer (c);
            for (int k = 0; k < n; ++k)
            {
                run = std::isfinite (input[(size_t)c][(size_t)k]) ? run + 1 : 0;
                if (!validSetup && out[k] != 0.0f)
                    fail ("sound without a valid prepareToPlay", c, out[k]);
                if (run > latency && !std::isfinite (out[k]))
                    fail ("non-finite output after finite input", c, k);
            }
        }
    }

    void fillAudio (FuzzInput& in, float* x, int n)
    {
        uint32_t seed = in.u32() | 1u;
        const auto next = [&seed]
        {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            return (float)seed / 4294967296.0f;
        };
        const int kind = (int)in.range (0, 4);
        const float freq = (float)in.between (0.0, 0.5);
        for (int k = 0; k < n; ++k)
        {
            switch (kind)
            {
            case 0:
                x[k] = 0.0f;
                break;
            case 1:
                x[k] = 2.0f * next() - 1.0f;
                break;
            case 2:
                x[k] = std::sin (6.2831853f * freq * (float)k);
                break;
            case 3:
                x[k] = (next() < 0.5f ? -1.0f : 1.0f) * 1.0e-39f * next();
                break;
            default:
                x[k] = next() < 0.5f ? 1.0f : -1.0f;
                break;
            }
        }
        static const float specials[] = {nan, inf, -inf, 1.0e-45f, -1.0f, 1.0f};
        const int numSpecials = n > 0 ? (int)in.range (0, 3) : 0;
        for (int i = 0; i < numSpecials; ++i)
            x[in.range (0, n - 1)] = in.pick (specials);
    }

    void changeParameter (FuzzInput& in)
    {
        auto& params = processor.getParameters();
        auto* param = params[(int)in.range (0, params.size() - 1)];
        static const float values[] = {0.0f,    1.0f,   0.5f, -1.0f, 2.0f,
                                       -1.0e9f, 1.0e9f, inf,  -inf,  nan};
        // JUCE's parameter ranges pass a NaN through unclamped: the processor must cope.
        const float value = in.flag() ? (float)in.between (0.0, 1.0) : in.pick (values);
        param->setValueNotifyingHost (value);
    }

    void switchLayout (FuzzInput& in)
    {
        const auto set =
            in.flag() ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor.releaseResources();
        if (!processor.setBusesLayout (layout))
            fail ("mono or stereo layout refused");
    }

    void roundTripState (FuzzInput& in)
    {
        if (in.flag())
        {
            const auto bytes = in.take (512);
            processor.setStateInformation (bytes.data(), (int)bytes.size());
        }
        else
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            processor.setStateInformation (state.getData(), (int)state.getSize());
        }
    }

    void takeSpectra()
    {
        std::vector<float> noise, sines, out;
        if (!processor.getSpectra (noise, sines, out))
            return;
        const size_t maxBins =
            (size_t)VTTrisepAudioProcessor::analysisFrameSize (trisep::maxSampleRateHz) / 2 + 1;
        for (const auto* spectrum : {&noise, &sines, &out})
        {
            if (spectrum->size() > maxBins)
                fail ("spectrum longer than any frame", (double)spectrum->size());
            for (float m : *spectrum)
                if (!(m >= 0.0f) || !std::isfinite (m))
                    fail ("spectrum value not finite and non-negative", m);
        }
    }

    VTTrisepAudioProcessor processor;
    int prepares = 0;
    int preparedChannels = -1;
    bool validSetup = false;
    int64_t samplesLeft = maxSamplesPerInput;
    std::array<int64_t, 2> finiteRun{};
};
} // namespace

// libFuzzer's entry point, declared here because no header of ours declares it.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzInput in (data, size);
    FuzzHost host;
    host.run (in);
    return 0;
}
