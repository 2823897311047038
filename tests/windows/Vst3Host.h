#pragma once

// What the programs that host the Windows build's VST3s share: finding the plug-in in a module
// and reading the WAV file it plays.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vst3_host
{
// The first plug-in the VST3 module at `path` declares, or nullptr.
inline std::unique_ptr<juce::PluginDescription> findPlugin (juce::VST3PluginFormat& format,
                                                            const juce::String& path)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, path);
    return types.isEmpty() ? nullptr : std::make_unique<juce::PluginDescription> (*types[0]);
}

// A reader of the WAV file at `path`, or nullptr when it is not one.
inline std::unique_ptr<juce::AudioFormatReader> openWav (const juce::String& path)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (
        wav.createReaderFor (new juce::FileInputStream (juce::File (path)), true));
}

// Every sample `reader` has.
inline juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
{
    const int length = (int)reader.lengthInSamples;
    juce::AudioBuffer<float> audio ((int)reader.numChannels, length);
    reader.read (&audio, 0, length, 0, true, true);
    return audio;
}
} // namespace vst3_host
