/*
 * Provides the shared helpers for the processor tests: building and summing signals, setting
 * parameters in plain units, driving a processor block by block, and measuring the result. `run`
 * feeds a multichannel `Signal` through the processor in varying block lengths, copying each block
 * in and out of one reused `AudioBuffer`. A `TestTransport`, when given, becomes the processor's
 * play head, and its reported position is rewritten before every block. `rmsDb`, `toneDb` and
 * `maxAbsDiff` then measure the output over half-open sample ranges. `makeMono` and `stemsLayout`
 * build the bus layouts the tests ask for.
 */
#include "ProcessorTestSignals.h"

#include <algorithm>
#include <cmath>

namespace trisep::test
{
std::vector<float> add (const std::vector<float>& a, const std::vector<float>& b)
{
    // The result takes the length of `a`, so `b` must be at least that long.
    std::vector<float> y (a.size());
    for (size_t i = 0; i < a.size(); ++i)
        y[i] = a[i] + b[i];
    return y;
}

void setParameter (VTTrisepAudioProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter (id);
    // `convertTo0to1` maps the value from the parameter's own units into its normalised range, so
    // callers can write -3.5 for dB or 1234.56 for Hz directly.
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void TestTransport::playAt (juce::int64 samples)
{
    // A default `PositionInfo` is not playing, so only the flags set here differ from that.
    PositionInfo info;
    info.setIsPlaying (true);
    info.setTimeInSamples (samples);
    // Replaces the whole position, so nothing from the previous block carries over.
    next = info;
}

void TestTransport::stopAt (juce::int64 samples)
{
    // Leaving `isPlaying` at its default reports a stopped transport at this position.
    PositionInfo info;
    info.setTimeInSamples (samples);
    next = info;
}

Signal run (VTTrisepAudioProcessor& p, const Signal& input, const std::vector<int>& blockSizes,
            bool bypassed, TestTransport* transport, juce::int64 timelineStart)
{
    if (transport != nullptr)
        p.setPlayHead (transport);
    const int numChannels = (int)input.size();
    const int numSamples = (int)input[0].size();
    Signal output (input.size(), std::vector<float> ((size_t)numSamples));
    juce::MidiBuffer midi;
    // One buffer is reused for every block; `setSize` with avoidReallocating true only reallocates
    // when a block is wider than any before.
    juce::AudioBuffer<float> block;
    size_t which = 0;
    for (int start = 0; start < numSamples;)
    {
        // Block lengths cycle through `blockSizes`, and the last one is clipped to what is left;
        // with sizes {512, 333} and 1000 samples the blocks are 512, 333 and 155.
        const int n = std::min (blockSizes[which++ % blockSizes.size()], numSamples - start);
        block.setSize (numChannels, n, false, false, true);
        for (int c = 0; c < numChannels; ++c)
            std::copy_n (input[(size_t)c].data() + start, n, block.getWritePointer (c));
        if (transport != nullptr)
            transport->playAt (timelineStart + start - p.getLatencySamples());
        if (bypassed)
            p.processBlockBypassed (block, midi);
        else
            p.processBlock (block, midi);
        for (int c = 0; c < numChannels; ++c)
            std::copy_n (block.getReadPointer (c), n, output[(size_t)c].data() + start);
        start += n;
    }
    return output;
}

double rmsDb (const std::vector<float>& x, size_t start, size_t end)
{
    double sum = 0.0;
    for (size_t i = start; i < end; ++i)
        sum += (double)x[i] * x[i];
    // The 1e-30 floor keeps the logarithm finite on silence, so an all-zero range gives exactly 10
    // * log10(1e-30) = -300 dB.
    return 10.0 * std::log10 (sum / (double)(end - start) + 1e-30);
}

double toneDb (const std::vector<float>& x, double freqHz, double sampleRate, size_t start,
               size_t end)
{
    const auto period = sampleRate / freqHz;
    const auto periods = std::floor ((double)(end - start) / period);
    // Trims the range to a whole number of periods so the correlation has no leakage from a
    // partial cycle; at 44100 Hz and 440 Hz a period is about 100.23 samples, and a 1000-sample
    // range is cut to lround(9 * 100.23) = 902 samples.
    end = start + (size_t)std::lround (periods * period);
    double re = 0.0, im = 0.0;
    for (size_t i = start; i < end; ++i)
    {
        // Phase is taken from the absolute index `i`, not from `i - start`; this changes only the
        // phase of the result, and the magnitude from `hypot` is unaffected.
        const double phase = 2.0 * M_PI * freqHz * (double)i / sampleRate;
        re += x[i] * std::cos (phase);
        im += x[i] * std::sin (phase);
    }
    // The factor 2 / N turns the correlation sum into the sine's peak amplitude, so a sine of
    // amplitude 1.0 gives 0 dB and one of 0.5 gives about -6 dB.
    const double amplitude = 2.0 * std::hypot (re, im) / (double)(end - start);
    return 20.0 * std::log10 (amplitude + 1e-30);
}

float maxAbsDiff (const std::vector<float>& a, const std::vector<float>& b, size_t start,
                  size_t end)
{
    // Starts at zero, so an empty range reports no difference.
    float m = 0.0f;
    for (size_t i = start; i < end; ++i)
        m = std::max (m, std::abs (a[i] - b[i]));
    return m;
}

void makeMono (VTTrisepAudioProcessor& p)
{
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // The Stems variant needs its auxiliary buses in every layout, so for it the plain mono pair
    // is replaced by mono main buses and mono stems.
    if (p.hasStemOutputs())
        mono = stemsLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono());
    p.setBusesLayout (mono);
}

juce::AudioProcessor::BusesLayout stemsLayout (const juce::AudioChannelSet& main,
                                               const juce::AudioChannelSet& aux)
{
    // One input bus and one main output bus, followed by `numStemOutputs` auxiliary outputs that
    // all share the `aux` channel set.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (main);
    layout.outputBuses.add (main);
    for (int b = 0; b < VTTrisepAudioProcessor::numStemOutputs; ++b)
        layout.outputBuses.add (aux);
    return layout;
}
} // namespace trisep::test
