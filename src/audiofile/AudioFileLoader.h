#pragma once

#include "audiofile/AudioFileReader.h"
#include "dsp/SampleRates.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace trisep
{
class ForwardInputStream;

/** Opens audio files with JUCE's readers (WAV, AIFF, FLAC, Ogg Vorbis) and libmpg123 and
    libopusfile (MP3, Opus), and refuses what the
    tool cannot process: unknown formats, sample rates outside 8 kHz to 384 kHz, files without
    channels. `openReader` streams a file block by block (see AudioFileReader for streamed and
    truncated files); `load` reads a whole file and refuses a truncated one.
    Every function may run on several threads at once.
*/
class AudioFileLoader
{
public:
    /** Registers JUCE's basic formats, then Opus and MP3. */
    AudioFileLoader();

    /** Opens `file` for reading block by block; its header travels with it (getInfo:
        numSamples is the length expected). Returns nothing and a one-line reason naming the
        file on failure.

        Standard input (StandardStreams) is read as it comes: a WAV on a pipe front to back
        without seeking (its length may be unknown: numSamples 0), anything else on a pipe
        copied to an unlinked temporary file first (memory stays bounded; the disk holds the
        copy while the process lives), and a redirected regular file directly. A pipe can be
        read once: a second call for it fails unless it was copied. */
    std::unique_ptr<AudioFileReader> open (const juce::File& file, juce::String& error) const;

    /** Reads all samples into `samples` (resized). Returns false and a reason on failure,
        truncation included. `chooseRange`, when given, is called once the header is read and
        sets the samples to read, `first` to `end` (exclusive, -1: to the end), or returns false
        with a reason; info.numSamples is then what was read. */
    bool
    load (const juce::File& file, juce::AudioBuffer<float>& samples, AudioFileInfo& info,
          juce::String& error,
          const std::function<bool (const AudioFileInfo& info, juce::int64& first, juce::int64& end,
                                    juce::String& error)>& chooseRange = nullptr) const;

    /** Replaces NaN and infinite samples by 0 and returns how many there were. */
    static juce::int64 replaceNonFinite (juce::AudioBuffer<float>& samples) noexcept;

    /** The same for the first `numSamples` samples of every channel. */
    static juce::int64 replaceNonFinite (juce::AudioBuffer<float>& samples,
                                         int numSamples) noexcept;

private:
    std::unique_ptr<AudioFileReader> openFile (const juce::File& file, const juce::String& name,
                                               juce::String& error) const;
    std::unique_ptr<AudioFileReader> openStandardInput (juce::String& error) const;
    std::unique_ptr<AudioFileReader> openWavStream (std::unique_ptr<juce::InputStream> stream,
                                                    juce::String& error) const;
    std::unique_ptr<AudioFileReader> copyStandardInput (ForwardInputStream& stream,
                                                        juce::String& error) const;
    static bool checkInfo (const juce::String& name, const AudioFileInfo& info,
                           juce::String& error);

    // createReaderFor is not const but changes nothing: the registered formats are stateless
    // factories, so concurrent calls are safe.
    mutable juce::AudioFormatManager formats;
};
} // namespace trisep
