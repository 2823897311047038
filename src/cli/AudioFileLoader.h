#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace trisep
{
/** What a file's header says about its audio. */
struct AudioFileInfo
{
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 numSamples = 0;
    juce::String formatName;
};

/** Reads whole audio files with JUCE's readers (WAV, AIFF, FLAC, Ogg Vorbis) and refuses what
    the tool cannot process: unknown formats, sample rates outside 8 kHz to 384 kHz, files
    without channels and uncompressed files whose data stops before their header's length.
    `probe` and `load` may run on several threads at once.
*/
class AudioFileLoader
{
public:
    /** Lowest and highest sample rate accepted, in Hz. */
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 384000.0;

    AudioFileLoader();

    /** Reads the header only. Returns false and a one-line reason naming the file on failure. */
    bool probe (const juce::File& file, AudioFileInfo& info, juce::String& error) const;

    /** Reads all samples into `samples` (resized). Returns false and a reason on failure. */
    bool load (const juce::File& file, juce::AudioBuffer<float>& samples, AudioFileInfo& info,
               juce::String& error) const;

    /** Replaces NaN and infinite samples by 0 and returns how many there were. */
    static juce::int64 replaceNonFinite (juce::AudioBuffer<float>& samples) noexcept;

private:
    std::unique_ptr<juce::AudioFormatReader> open (const juce::File& file, AudioFileInfo& info,
                                                   juce::String& error,
                                                   std::shared_ptr<bool>& shortRead) const;

    juce::AudioFormatManager formats;
};
} // namespace trisep
