#include "cli/PluginRenderer.h"

#include "processor/VTTrisepAudioProcessor.h"

#include <algorithm>

namespace trisep
{
namespace
{
void setParameter (VTTrisepAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

bool contains (const std::vector<std::string>& names, const char* name)
{
    return std::find (names.begin(), names.end(), name) != names.end();
}
} // namespace

bool PluginRenderer::render (const juce::AudioBuffer<float>& input, double sampleRate,
                             const RenderOptions& settings, juce::AudioBuffer<float>& output,
                             int& latencySamples, juce::String& error,
                             const ProgressCallback& progress)
{
    const int numChannels = input.getNumChannels();
    const int numSamples = input.getNumSamples();

    VTTrisepAudioProcessor processor;
    const auto channelSet = numChannels == 1 ? juce::AudioChannelSet::mono()
                            : numChannels == 2
                                ? juce::AudioChannelSet::stereo()
                                : juce::AudioChannelSet::discreteChannels (numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);
    if (!processor.setBusesLayout (layout))
    {
        error = "the plug-in takes mono or stereo audio, not " + juce::String (numChannels) +
                " channels";
        return false;
    }

    // Set before prepareToPlay, which starts every smoother at its target, as a host that
    // restores a session before playback does.
    setParameter (processor, "sinesMix", settings.sinesDb);
    setParameter (processor, "transientsMix", settings.transientsDb);
    setParameter (processor, "noiseMix", settings.noiseDb);
    setParameter (processor, "outGain", settings.outGainDb);
    setParameter (processor, "wetFreq", settings.wetFreqHz);
    setParameter (processor, "wetGain", settings.wetGainDb);
    setParameter (processor, "muteSines", contains (settings.mute, "sines") ? 1.0f : 0.0f);
    setParameter (processor, "muteTransients",
                  contains (settings.mute, "transients") ? 1.0f : 0.0f);
    setParameter (processor, "muteNoise", contains (settings.mute, "noise") ? 1.0f : 0.0f);
    setParameter (processor, "soloSines", contains (settings.solo, "sines") ? 1.0f : 0.0f);
    setParameter (processor, "soloTransients",
                  contains (settings.solo, "transients") ? 1.0f : 0.0f);
    setParameter (processor, "soloNoise", contains (settings.solo, "noise") ? 1.0f : 0.0f);

    const int blockSize = settings.blockSize;
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    const int latency = processor.getLatencySamples();
    latencySamples = latency;

    output.setSize (numChannels, numSamples);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    // A host's pre-roll: silence in blocks of its own, the input then starting a block as it
    // starts a host's cycle. Where the analysis frames fall relative to the music depends on
    // how many samples were processed since prepareToPlay, so this is what makes a bounce of a
    // host that pre-rolls reproducible.
    for (int done = 0; done < settings.preRoll; done += blockSize)
    {
        const int n = std::min (blockSize, settings.preRoll - done);
        block.setSize (numChannels, n, false, false, true);
        block.clear();
        if (settings.bypass)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
    }

    // The output is `latency` samples late: the input is followed by that many zeros and the
    // first `latency` output samples are dropped.
    const juce::int64 total = (juce::int64)numSamples + latency;
    for (juce::int64 start = 0; start < total; start += blockSize)
    {
        const int n = (int)std::min<juce::int64> (blockSize, total - start);
        block.setSize (numChannels, n, false, false, true);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* dest = block.getWritePointer (ch);
            for (int i = 0; i < n; ++i)
            {
                const auto k = start + i;
                dest[i] = k < numSamples ? input.getSample (ch, (int)k) : 0.0f;
            }
        }

        if (settings.bypass)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* src = block.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
            {
                const auto k = start + i - latency;
                if (k >= 0)
                    output.setSample (ch, (int)k, src[i]);
            }
        }
        if (progress != nullptr && start < numSamples)
            progress ((int)std::min<juce::int64> (n, numSamples - start));
    }
    processor.releaseResources();
    return true;
}
} // namespace trisep
