#pragma once

#include "dsp/SampleRates.h"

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
    without channels, and truncated files (data that stops before the length the header gives;
    for FLAC and Ogg Vorbis only when more is missing than the decoders read ahead).
    `probe` and `load` may run on several threads at once.
*/
class AudioFileLoader
{
public:
    /** Registers JUCE's basic formats. */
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

    // createReaderFor is not const but changes nothing: the registered formats are stateless
    // factories, so concurrent calls are safe.
    mutable juce::AudioFormatManager formats;
};
} // namespace trisep
