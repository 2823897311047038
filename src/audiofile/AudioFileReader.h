#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace trisep
{
class WavStreamReader;

/** What a file's header says about its audio, learnt when it is opened. */
struct AudioFileInfo
{
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 numSamples = 0; // expected; never more than the file holds
    juce::String formatName;
    // What outputs that keep the input's format take over from it.
    int bitsPerSample = 0;
    bool floatingPoint = false;
    juce::AudioChannelSet channelLayout; // the WAV channel mask; discrete when the file has none
    juce::StringPairArray metadata;      // what JUCE's reader exposes (WAV chunks, Vorbis tags)
    juce::StringArray comments;          // Vorbis comments, "NAME=value": a FLAC's or an
                                         // Opus file's own, an MP3's ID3 tags as such
};

/** Reads one opened audio file block by block, to the real end of its data.

    The length a header gives is never trusted over the file's size: a WAV whose data length
    is unknown (0 or 0xFFFFFFFF, as programs writing to a pipe leave it) is read to the end of
    the file, and a WAV or AIFF whose header promises more than the file holds is read as far
    as it goes and reported truncated. FLAC is reported truncated when its data stops well
    before the decoder's read-ahead could explain (the samples the decoder could still deliver
    are kept); Ogg Vorbis when its last page is cut or lacks the end-of-stream mark.
    Created by AudioFileLoader::open, with what its header said (getInfo). Use from one thread
    at a time.
*/
class AudioFileReader
{
public:
    /** What the input stream beneath the decoder has seen; shared with that stream. */
    struct StreamState
    {
        bool shortRead = false;    // a read delivered fewer bytes than asked for
        juce::int64 lastSeek = -1; // the last position the decoder moved to
    };

    /** Takes over `reader`, whose input stream reports into `state`. `fileSize` in bytes. */
    AudioFileReader (std::unique_ptr<juce::AudioFormatReader> reader,
                     std::shared_ptr<StreamState> state, const juce::File& file,
                     juce::int64 fileSize);

    /** Takes over a WAV arriving on a pipe, read front to back; `name` names it in warnings.
        Its length is the header's, or unknown (getLength() then gives 0): the stream is read
        to its end. A stream ending before its header's length is reported truncated. */
    AudioFileReader (std::unique_ptr<WavStreamReader> stream, const juce::String& name);

    ~AudioFileReader();

    /** Samples per channel expected: the header's length, or what the file holds when that
        is less or unknown (0 for a stream of unknown length). The real count is known at the
        end (getSamplesRead). */
    juce::int64 getLength() const noexcept { return length; }

    /** What the header said, as the loader checked it. */
    const AudioFileInfo& getInfo() const noexcept { return info; }

    /** The header's own length in samples per channel. */
    juce::int64 getHeaderLength() const noexcept { return headerLength; }

    /** Fills `dest` (the file's channel count) from sample 0 up to its size with the next
        samples and returns how many it wrote; 0 at the end. A read error ends the
        file early and marks it truncated. */
    int read (juce::AudioBuffer<float>& dest);

    /** Samples per channel delivered so far. */
    juce::int64 getSamplesRead() const noexcept { return samplesRead - rangeStart; }

    /** The position in the file reached: the first sample not yet delivered. */
    juce::int64 getPosition() const noexcept { return samplesRead; }

    /** Delivers only samples `first` to `end` (exclusive) from now on; call before the first
        read. A file's reader seeks there without decoding what lies before; a stream reads and
        drops it. Reaching `end` is not a truncation. */
    void setRange (juce::int64 first, juce::int64 end);

    /** The file being read (for stdin, the copy or the redirected file it is read from); none
        for a stream read front to back. */
    const juce::File& getFile() const noexcept { return file; }

    /** Names the input in warnings instead of its path. */
    void setName (const juce::String& newName) { name = newName; }

    /** True when the length is not known before the end (a stream without one in its header). */
    bool isLengthUnknown() const noexcept { return stream != nullptr && length == 0; }

    /** True once the file proved to end before its header's length (final at the end). */
    bool isTruncated() const noexcept { return truncated; }

    /** A one-line warning naming the file once the end is reached: truncated, or of unknown
        length. Empty when there is nothing to say. */
    juce::String getWarning() const;

private:
    friend class AudioFileLoader;

    bool isFlac() const;

    /** After reading `n` samples from `position` into `block`: when the data ended among them,
        marks the end (and a truncation) and returns how many of them are audio; else `n`. */
    int samplesToKeep (const float* const* block, juce::int64 position, int n);

    /** True when the decoder ran out of bytes after `decoded` samples too far before the
        header's length for its read-ahead to explain. */
    bool isFlacCutBefore (juce::int64 decoded) const;

    AudioFileInfo info;

    std::unique_ptr<juce::AudioFormatReader> reader;
    std::shared_ptr<StreamState> state;
    WavStreamReader* stream = nullptr; // `reader`, when it is a stream
    juce::File file;
    juce::String name;
    juce::int64 rangeStart = 0;
    juce::int64 rangeEnd = -1; // -1: to the end
    juce::int64 fileSize = 0;
    juce::int64 headerLength = 0;
    juce::int64 length = 0;
    juce::int64 samplesRead = 0;
    juce::int64 dataStart = -1;    // WAV and AIFF: the byte where the samples start
    juce::int64 bytesPerFrame = 0; // WAV and AIFF
    bool unknownLength = false;
    bool truncated = false;
    bool oggUnfinished = false;
    bool flacCutSuspected = false;
    bool ended = false;
};
} // namespace trisep
