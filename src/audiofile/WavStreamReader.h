#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace trisep
{
/** A juce::InputStream over a file descriptor that cannot seek (a pipe, a terminal), read
    forward in blocks of 64 KiB. It moves forward by reading and dropping bytes, and back only
    within the block it holds, which lets a reader look at a header's first bytes and start
    again. Does not own the descriptor. One thread at a time. */
class ForwardInputStream : public juce::InputStream
{
public:
    explicit ForwardInputStream (int fileDescriptor);

    juce::int64 getTotalLength() override { return -1; }
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return bufferStart + (juce::int64)offset; }
    bool setPosition (juce::int64 newPosition) override;

    /** The errno of a failed read, or 0. */
    int getError() const noexcept { return error; }

private:
    bool refill();

    int fd;
    std::vector<char> buffer;
    size_t offset = 0;
    juce::int64 bufferStart = 0;
    bool endOfStream = false;
    int error = 0;
};

/** Reads a WAV stream front to back without seeking: what arrives on a pipe from a program
    that writes WAV there.

    The header is read up to the data chunk; chunks before it are skipped by reading them, but
    for the first INFO list, whose tags (see WavInfo) become the metadata values. The
    data length is taken as unknown when it is 0, 0xFFFFFFFF or 0x7FFFF000 (the values writers
    leave when they cannot come back to fill it in), and the samples are then read to the end of
    the stream. PCM of 8, 16, 24 and 32 bits and 32-bit float are read, plain or
    WAVE_FORMAT_EXTENSIBLE, RIFF or RF64. Samples must be asked for in order; a later start
    skips the samples in between by reading them. One thread at a time.
*/
class WavStreamReader : public juce::AudioFormatReader
{
public:
    /** Reads the header from `stream` (taken over). Returns nothing and a reason (without the
        input's name) when it is not a WAV stream that can be read. */
    static std::unique_ptr<WavStreamReader> open (std::unique_ptr<juce::InputStream> stream,
                                                  juce::String& error);

    /** True when `header` (at least 12 bytes) starts a RIFF or RF64 WAVE file. */
    static bool looksLikeWav (const void* header, size_t size) noexcept;

    ~WavStreamReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** The data length in samples per channel that the header gives, or -1 when unknown. */
    juce::int64 getDeclaredLength() const noexcept { return declaredLength; }

    /** Where the stream ended, in samples per channel, once it has; else -1. */
    juce::int64 getEndOfStream() const noexcept { return endOfStream; }

    /** True when a read of the stream failed (not its plain end). */
    bool hadReadError() const noexcept { return readError; }

    /** True when the stream holds 32-bit float samples. (usesFloatingPointData is always set:
        every encoding is handed out as floats.) */
    bool isFloatEncoded() const noexcept { return formatTag == 3; }

    /** The speakers of WAVE_FORMAT_EXTENSIBLE's channel mask, as JUCE's WAV reader gives them
        for a file; else the usual layout for the channel count. */
    juce::AudioChannelSet getChannelLayout() override;

private:
    explicit WavStreamReader (juce::InputStream* stream);

    /** Parses a "fmt " chunk of `size` bytes, the stream standing at its body; false with a
        reason when the chunk is broken or its encoding is not read. */
    bool readFormatChunk (juce::uint32 size, juce::String& error);

    /** Takes the length from a data chunk of `bytes` (the ds64 size for RF64's marker). */
    void takeDataLength (juce::uint64 bytes, bool rf64);

    /** Reads and drops the frames up to `sample`; false when the stream ends among them. */
    bool skipTo (juce::int64 sample);

    /** Reads up to `numFrames` frames into `frames` and returns how many arrived whole; fewer
        mark the end of the stream. */
    int readFrames (int numFrames);

    /** Converts one channel of `numFrames` frames, its first sample at `p`, to floats. */
    void decodeChannel (const unsigned char* p, float* out, int numFrames) const;

    int formatTag = 1;            // 1 PCM, 3 IEEE float
    juce::uint32 channelMask = 0; // WAVE_FORMAT_EXTENSIBLE's speakers, 0 when not given
    int bytesPerSample = 2;
    int bytesPerFrame = 0;
    juce::int64 declaredLength = -1;
    juce::int64 position = 0; // samples per channel consumed from the stream
    juce::int64 endOfStream = -1;
    bool readError = false;
    juce::HeapBlock<char> frames;
    int frameCapacity = 0;
};
} // namespace trisep
