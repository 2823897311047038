#pragma once

#include "processor/VTTrisepAudioProcessor.h"
#include "support/Signals.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace trisep::test
{
/** Channels of test audio, one vector per channel. */
using Signal = std::vector<std::vector<float>>;

/** Element-wise sum of two equally long vectors. */
std::vector<float> add (const std::vector<float>& a, const std::vector<float>& b);

/** Sets a parameter by ID in its own units (dB, Hz, 0/1). */
void setParameter (VTTrisepAudioProcessor& p, const char* id, float value);

/** A host's transport as a test drives it: what `getPosition` answers is set before each
    block. */
struct TestTransport final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> next;

    juce::Optional<PositionInfo> getPosition() const override { return next; }

    /** Rolling, the next block starting at `samples` on the timeline. */
    void playAt (juce::int64 samples);
    /** Stopped at `samples`, audio still flowing. */
    void stopAt (juce::int64 samples);
};

/** Runs the whole signal through processBlock (or processBlockBypassed) in blocks whose lengths
    cycle through blockSizes, and returns the output. With a transport, the input plays from
    timeline position timelineStart on: each block reported a latency earlier, where its output
    belongs once delay-compensated. */
Signal run (VTTrisepAudioProcessor& p, const Signal& input, const std::vector<int>& blockSizes,
            bool bypassed = false, TestTransport* transport = nullptr,
            juce::int64 timelineStart = 0);

/** Root-mean-square level in dB of x[start, end). */
double rmsDb (const std::vector<float>& x, size_t start, size_t end);

/** Magnitude in dB (full-scale sine = 0 dB) of the component at freqHz in x[start, end), by
    correlation with a sine and a cosine over a whole number of periods. */
double toneDb (const std::vector<float>& x, double freqHz, double sampleRate, size_t start,
               size_t end);

/** Largest absolute difference between a[i] and b[i] for i in [start, end). */
float maxAbsDiff (const std::vector<float>& a, const std::vector<float>& b, size_t start,
                  size_t end);

/** A mono-in/mono-out processor (the Stems variant: with three mono auxiliary outputs). */
void makeMono (VTTrisepAudioProcessor& p);

/** The Stems variant's layout: main input and output `main`, each auxiliary output `aux`. */
juce::AudioProcessor::BusesLayout stemsLayout (const juce::AudioChannelSet& main,
                                               const juce::AudioChannelSet& aux);
} // namespace trisep::test
