/*
 * Opens audio files through JUCE's registered formats and reads them whole into memory. openReader
 * checks the path and opens it, then wraps the file stream in WatchedStream, which records short
 * reads and the last seek in a StreamState shared with the AudioFileReader, and lets the format
 * manager pick a decoder. It copies the header's facts into AudioFileInfo and refuses bad sample
 * rates and channel counts. probe stops at that point, while load reads every block into one
 * buffer and fails when the reader reports truncation. replaceNonFinite afterwards zeroes NaN and
 * infinite samples.
 */
#include "cli/AudioFileLoader.h"

#include "cli/InputDiagnosis.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace trisep
{
namespace
{
/** Passes reads through and tells the AudioFileReader what the decoder did: a read that
    delivered fewer bytes than asked for (JUCE's WAV and AIFF readers fill such gaps with
    silence) and the last position it moved to. A RIFF size of 0, as some programs writing to a
    pipe leave it, is shown to the WAV parser as "up to the end of the file", which is what
    such a writer means. */
class WatchedStream : public juce::InputStream
{
public:
    WatchedStream (std::unique_ptr<juce::InputStream> source,
                   std::shared_ptr<AudioFileReader::StreamState> watch)
        : input (std::move (source)), state (std::move (watch))
    {
    }

    juce::int64 getTotalLength() override { return input->getTotalLength(); }
    bool isExhausted() override { return input->isExhausted(); }
    juce::int64 getPosition() override { return input->getPosition(); }
    bool setPosition (juce::int64 pos) override
    {
        // Recorded before forwarding, so the last target the decoder asked for is kept even when
        // the seek fails.
        state->lastSeek = pos;
        return input->setPosition (pos);
    }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        const auto start = input->getPosition();
        const int got = input->read (destBuffer, maxBytesToRead);
        // Any read that returns less than was asked sets the flag, the end of the file included,
        // and nothing clears it here.
        if (got < maxBytesToRead)
            state->shortRead = true;
        // Patched after the read, so the decoder sees the changed size in place of the zero bytes
        // the file holds.
        patchRiffSize (static_cast<char*> (destBuffer), start, got);
        return got;
    }

private:
    void patchRiffSize (char* data, juce::int64 start, int got)
    {
        // Whether the stream is RIFF is decided again on every read from position 0, so a reread
        // of the header is judged afresh.
        if (start == 0)
            isRiff = got >= 4 && std::memcmp (data, "RIFF", 4) == 0;
        // The size field occupies bytes 4 to 7, so only a read starting at or before 4 and
        // reaching byte 8 holds all of it. Example: a 12-byte read from 0 patches data[4..7], and
        // a 10-byte read from 2 patches data[2..5].
        if (!isRiff || start > 4 || start + got < 8)
            return;
        auto* size = data + (4 - start);
        // Only an all-zero size is changed, and it becomes the largest 32-bit value.
        if (size[0] == 0 && size[1] == 0 && size[2] == 0 && size[3] == 0)
            std::memset (size, 0xFF, 4);
    }

    std::unique_ptr<juce::InputStream> input;
    std::shared_ptr<AudioFileReader::StreamState> state;
    bool isRiff = false;
};

} // namespace

AudioFileLoader::AudioFileLoader()
{
    formats.registerBasicFormats();
}

std::unique_ptr<AudioFileReader>
AudioFileLoader::openReader (const juce::File& file, AudioFileInfo& info, juce::String& error) const
{
    const auto name = file.getFullPathName();
    if (!file.exists())
    {
        error = name + ": no such file";
        return {};
    }
    if (file.isDirectory())
    {
        error = name + ": is a folder, not an audio file";
        return {};
    }

    // Refuses an input before any attempt to open it whenever describeNonRegularInput gives a
    // reason.
    if (error = describeNonRegularInput (file); error.isNotEmpty())
        return {};

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (!stream->openedOk())
    {
        error = name + ": cannot open: " + stream->getStatus().getErrorMessage();
        return {};
    }
    // Taken here, before the stream is moved into WatchedStream.
    const auto fileSize = stream->getTotalLength();

    auto state = std::make_shared<AudioFileReader::StreamState>();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<WatchedStream> (std::move (stream), state)));
    if (reader == nullptr)
    {
        error = describeUnreadableInput (file);
        return {};
    }

    info.sampleRate = reader->sampleRate;
    info.numChannels = (int)reader->numChannels;
    info.formatName = reader->getFormatName();
    info.bitsPerSample = (int)reader->bitsPerSample;
    info.floatingPoint = reader->usesFloatingPointData;
    info.channelLayout = reader->getChannelLayout();
    info.metadata = reader->metadataValues;

    // Written as a negated range test, so a NaN rate also fails.
    if (!(info.sampleRate >= minSampleRateHz && info.sampleRate <= maxSampleRateHz))
    {
        error = name + ": unsupported sample rate " + juce::String (info.sampleRate) + " Hz (" +
                juce::String (minSampleRateHz) + " to " + juce::String (maxSampleRateHz) +
                " Hz are supported)";
        return {};
    }
    if (info.numChannels < 1)
    {
        error = name + ": the file has no audio channels";
        return {};
    }
    auto result = std::make_unique<AudioFileReader> (std::move (reader), state, file, fileSize);
    // The length comes from the AudioFileReader wrapper rather than straight from the JUCE reader.
    info.numSamples = result->getLength();
    return result;
}

bool AudioFileLoader::probe (const juce::File& file, AudioFileInfo& info, juce::String& error) const
{
    return openReader (file, info, error) != nullptr;
}

bool AudioFileLoader::load (const juce::File& file, juce::AudioBuffer<float>& samples,
                            AudioFileInfo& info, juce::String& error) const
{
    auto reader = openReader (file, info, error);
    if (reader == nullptr)
        return false;
    // AudioBuffer counts samples in int, so a longer file cannot be held.
    if (info.numSamples > std::numeric_limits<int>::max())
    {
        error = file.getFullPathName() + ": too long to hold in memory (at most " +
                juce::String (std::numeric_limits<int>::max()) + " samples per channel)";
        return false;
    }

    // Sized to the header's length up front; the setSize after the loop trims the buffer to what
    // actually arrived.
    samples.setSize (info.numChannels, (int)info.numSamples, false, false, false);
    juce::AudioBuffer<float> block (info.numChannels, 65536);
    int filled = 0;
    // read returns how many frames it delivered, and 0 ends the loop.
    for (int n = reader->read (block); n > 0; n = reader->read (block))
    {
        for (int ch = 0; ch < info.numChannels; ++ch)
            samples.copyFrom (ch, filled, block, ch, 0, n);
        filled += n;
    }
    // Checked only after reading, since truncation shows only once the data runs out.
    if (reader->isTruncated())
    {
        error = reader->getWarning();
        return false;
    }
    // Keeps the existing samples and avoids reallocating, so shrinking to the filled length costs
    // no copy.
    samples.setSize (info.numChannels, filled, true, false, true);
    info.numSamples = filled;
    return true;
}

juce::int64 AudioFileLoader::replaceNonFinite (juce::AudioBuffer<float>& samples) noexcept
{
    return replaceNonFinite (samples, samples.getNumSamples());
}

// Scans only the first numSamples of each channel and replaces samples in place. The count sums
// over all channels, so one bad stereo frame can count 2.
juce::int64 AudioFileLoader::replaceNonFinite (juce::AudioBuffer<float>& samples,
                                               int numSamples) noexcept
{
    juce::int64 count = 0;
    for (int ch = 0; ch < samples.getNumChannels(); ++ch)
    {
        auto* data = samples.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            if (!std::isfinite (data[i]))
            {
                data[i] = 0.0f;
                ++count;
            }
        }
    }
    return count;
}
} // namespace trisep
