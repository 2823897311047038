#pragma once

#include "audiofile/OutputFormat.h"
#include "audiofile/SafeOutputFile.h"

namespace trisep
{
/** Writes audio block by block into an opened SafeOutputFile and commits it at the end. Use
    from one thread at a time. */
class AudioFileSaver
{
public:
    /** Prepares to write into `output` (already opened) in `format`. */
    AudioFileSaver (SafeOutputFile& output, const OutputFormat& format);

    /** Starts the file for `numChannels` channels at `sampleRate` Hz. Returns false with a
        one-line reason when the format cannot hold that. A WAV takes the speakers of `layout`
        (its channel mask) when it has that many channels; WAV and AIFF take the chunks of
        `metadata` that JUCE's writer of the format knows (as its reader of the same format
        gives them), a WAV a sampler chunk only when `metadata` holds one. A FLAC gets
        `comments` as its tags ("NAME=value"). */
    bool start (double sampleRate, int numChannels, juce::String& error,
                const juce::AudioChannelSet& layout = {},
                const juce::StringPairArray& metadata = {}, const juce::StringArray& comments = {});

    /** Appends the first `numSamples` samples of every channel of `audio`. Integer formats
        clip at full scale; clipped samples are counted. Returns false with a reason when the
        write fails. */
    bool write (const juce::AudioBuffer<float>& audio, int numSamples, juce::String& error);

    /** Finishes the header and commits the file. Returns false with a reason on failure. */
    bool finish (juce::String& error);

    /** Samples clipped so far. */
    juce::int64 getClippedSamples() const noexcept { return clipped; }

    /** Writes all of `audio` at `sampleRate` in `format` and commits the file; adds the clipped
        samples to `clippedSamples`. Returns false with a one-line reason on failure. */
    static bool save (SafeOutputFile& output, const juce::AudioBuffer<float>& audio,
                      double sampleRate, const OutputFormat& format, juce::int64& clippedSamples,
                      juce::String& error);

private:
    juce::String writeFailure() const;

    SafeOutputFile& output;
    OutputFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::int64 clipped = 0;
};
} // namespace trisep
