// Renders a WAV file through a VST3 plug-in, hosted by JUCE as a host would, the way `trisep
// render` runs the plug-in's processor: parameters set by their displayed values before playback
// starts, offline, the transport playing the input from the timeline's zero in 512-sample
// blocks, the input followed by a latency of silence and the first latency samples dropped;
// 32-bit float WAV out. Comparing its output with the Linux tool's
// compares two builds of the same processor.
//
// Usage: trisep_vst3_render MODULE INPUT.wav OUTPUT.wav [PARAMETER=VALUE ...]
// e.g. "Sines=-6" or "Mute Noise=1" (the value as the parameter's text would show it).

#include "Vst3Host.h"

#include <iostream>
#include <memory>

namespace
{
constexpr int blockSize = 512;

int fail (const juce::String& message)
{
    std::cerr << "trisep_vst3_render: " << message << std::endl;
    return 1;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& p,
                                              const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName (100) == name)
            return param;
    return nullptr;
}

// Playing, the next block at `position`.
struct Transport final : juce::AudioPlayHead
{
    juce::int64 position = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (position);
        return info;
    }
};

void processSilence (juce::AudioPluginInstance& p, int numChannels)
{
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
        return fail ("usage: trisep_vst3_render MODULE INPUT.wav OUTPUT.wav [PARAMETER=VALUE ...]");
    juce::ScopedJuceInitialiser_GUI juceRunning;

    juce::VST3PluginFormat format;
    const auto description = vst3_host::findPlugin (format, argv[1]);
    if (description == nullptr)
        return fail ("no VST3 plug-in in " + juce::String (argv[1]));

    const auto reader = vst3_host::openWav (argv[2]);
    if (reader == nullptr)
        return fail ("cannot read " + juce::String (argv[2]));
    const int channels = (int)reader->numChannels;
    const int length = (int)reader->lengthInSamples;
    const double rate = reader->sampleRate;
    if (channels != 2)
        return fail ("the input must be stereo");
    const auto input = vst3_host::readAll (*reader);

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*description, rate, blockSize, error);
    if (plugin == nullptr)
        return fail ("cannot load the plug-in: " + error);

    // The values reach the plug-in's processor with the next block: one block of silence takes
    // them there, and the prepare after it starts from them as from a restored session.
    plugin->prepareToPlay (rate, blockSize);
    for (int i = 4; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        auto* param = findParameter (*plugin, arg.upToFirstOccurrenceOf ("=", false, false));
        if (param == nullptr || !arg.contains ("="))
            return fail ("no parameter for " + arg);
        param->setValueNotifyingHost (
            param->getValueForText (arg.fromFirstOccurrenceOf ("=", false, false)));
    }
    processSilence (*plugin, channels);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    plugin->releaseResources();
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (rate, blockSize);
    const int latency = plugin->getLatencySamples();

    const int total = length + latency;
    juce::AudioBuffer<float> output (channels, total);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    Transport transport;
    plugin->setPlayHead (&transport);
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, n);
        view.clear();
        const int fromInput = std::max (0, std::min (n, length - start));
        for (int c = 0; c < channels; ++c)
            if (fromInput > 0)
                view.copyFrom (c, 0, input, c, start, fromInput);
        // Where the block's output belongs once delay-compensated: a latency before its input.
        transport.position = start - latency;
        plugin->processBlock (view, midi);
        for (int c = 0; c < channels; ++c)
            output.copyFrom (c, start, view, c, 0, n);
    }
    plugin->setPlayHead (nullptr);
    plugin->releaseResources();

    const juce::File outFile (argv[3]);
    outFile.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        new juce::FileOutputStream (outFile), rate, (unsigned)channels, 32, {}, 0));
    if (writer == nullptr)
        return fail ("cannot write " + outFile.getFullPathName());
    if (!writer->writeFromAudioSampleBuffer (output, latency, length))
        return fail ("cannot write " + outFile.getFullPathName());
    std::cout << "latency " << latency << ", " << length << " samples" << std::endl;
    return 0;
}
