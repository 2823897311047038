#include "cli/PluginRenderer.h"

#include "cli/InputRange.h"
#include "processor/VTTrisepAudioProcessor.h"

#include <algorithm>
#include <numeric>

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

PluginRenderer::PluginRenderer (const RenderOptions& renderSettings) : settings (renderSettings) {}

PluginRenderer::~PluginRenderer()
{
    if (processor != nullptr)
        processor->releaseResources();
}

bool PluginRenderer::prepare (int numChannels, double sampleRate, int maximumBlockSize,
                              juce::String& error)
{
    processor = std::make_unique<VTTrisepAudioProcessor>();
    const auto channelSet = numChannels == 1 ? juce::AudioChannelSet::mono()
                            : numChannels == 2
                                ? juce::AudioChannelSet::stereo()
                                : juce::AudioChannelSet::discreteChannels (numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);
    if (!processor->setBusesLayout (layout))
    {
        error = "the plug-in takes mono or stereo audio, not " + juce::String (numChannels) +
                " channels";
        processor.reset();
        return false;
    }

    // Set before prepareToPlay, which starts every smoother at its target, as a host that
    // restores a session before playback does.
    auto& p = *processor;
    setParameter (p, "sinesMix", settings.sinesDb);
    setParameter (p, "transientsMix", settings.transientsDb);
    setParameter (p, "noiseMix", settings.noiseDb);
    setParameter (p, "outGain", settings.outGainDb);
    setParameter (p, "wetFreq", settings.wetFreqHz);
    setParameter (p, "wetGain", settings.wetGainDb);
    setParameter (p, "muteSines", contains (settings.mute, "sines") ? 1.0f : 0.0f);
    setParameter (p, "muteTransients", contains (settings.mute, "transients") ? 1.0f : 0.0f);
    setParameter (p, "muteNoise", contains (settings.mute, "noise") ? 1.0f : 0.0f);
    setParameter (p, "soloSines", contains (settings.solo, "sines") ? 1.0f : 0.0f);
    setParameter (p, "soloTransients", contains (settings.solo, "transients") ? 1.0f : 0.0f);
    setParameter (p, "soloNoise", contains (settings.solo, "noise") ? 1.0f : 0.0f);

    const int blockSize = settings.blockSize;
    p.setNonRealtime (true);
    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
    latency = p.getLatencySamples();

    // A host's pre-roll: silence in blocks of its own before timeline zero, the input then
    // starting a block as it starts a host's cycle. The frames follow the timeline, and silence
    // leaves the path as it stands after a reset, so the output does not change with it. A
    // host gives the position where a block's output belongs once delay-compensated, a latency
    // before its input's: the input's first sample, fed at -latency, plays at zero.
    p.setPlayHead (&transport);
    transport.position = -(juce::int64)settings.preRoll - latency;
    block.setSize (numChannels, blockSize);
    for (int done = 0; done < settings.preRoll; done += blockSize)
    {
        const int n = std::min (blockSize, settings.preRoll - done);
        block.clear();
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), numChannels, n);
        processBlock (view);
    }
    // The output is `latency` samples late: the input is followed by that many zeros and the
    // first `latency` output samples are dropped.
    toDrop = latency;
    block.setSize (numChannels, blockSize);
    // A call's output is at most its input and a block held back from the call before: sized
    // once, so that the output never moves while it grows.
    rendered.setSize (numChannels, maximumBlockSize + blockSize);
    filled = 0;
    drained = false;
    return true;
}

juce::int64 PluginRenderer::getFramePeriod() const noexcept
{
    // A range's warm-up starts where the frames and the host's blocks both line up as for the
    // whole file; past a few million samples that costs more than it is worth, and the frames
    // alone decide.
    const auto both =
        std::lcm ((juce::int64)InputRange::framePeriod, (juce::int64)settings.blockSize);
    return both <= (1 << 22) ? both : InputRange::framePeriod;
}

void PluginRenderer::processBlock (juce::AudioBuffer<float>& view)
{
    if (settings.bypass)
        processor->processBlockBypassed (view, midi);
    else
        processor->processBlock (view, midi);
    transport.position += view.getNumSamples();
}

void PluginRenderer::runBlock (int& written)
{
    const int n = filled;
    // A view of the first n samples: the last block may be short, and resizing would move
    // the channels' data.
    juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), block.getNumChannels(), n);
    processBlock (view);

    const int skip = std::min (toDrop, n);
    toDrop -= skip;
    const int keep = n - skip;
    if (written + keep > rendered.getNumSamples())
        rendered.setSize (block.getNumChannels(), written + keep + settings.blockSize, true, false,
                          true);
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        rendered.copyFrom (ch, written, block, ch, skip, keep);
    written += keep;
    filled = 0;
}

int PluginRenderer::process (const juce::AudioBuffer<float>& input, int numSamples)
{
    int written = 0;
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (settings.blockSize - filled, numSamples - done);
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            block.copyFrom (ch, filled, input, ch, done, n);
        filled += n;
        done += n;
        if (filled == settings.blockSize)
            runBlock (written);
    }
    return written;
}

int PluginRenderer::drain()
{
    if (drained)
        return 0;
    drained = true;
    int written = 0;
    for (int zeros = latency; zeros > 0;)
    {
        const int n = std::min (settings.blockSize - filled, zeros);
        block.clear (filled, n);
        filled += n;
        zeros -= n;
        if (filled == settings.blockSize)
            runBlock (written);
    }
    if (filled > 0)
        runBlock (written);
    return written;
}
} // namespace trisep
