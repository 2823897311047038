#include "audiofile/AudioFileReader.h"

#include "audiofile/WavStreamReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace trisep
{
namespace
{
constexpr int subBlock = 4096;

bool nameHas (const juce::AudioFormatReader& reader, const char* name)
{
    return reader.getFormatName().containsIgnoreCase (name);
}

/** True when the file's last Ogg page is whole and carries the end-of-stream mark. */
bool oggEndsCleanly (const juce::File& file, juce::int64 fileSize)
{
    // A page holds at most 27 + 255 + 255 * 255 bytes, so the last page starts in this tail.
    const juce::int64 tailSize = std::min<juce::int64> (fileSize, 27 + 255 + 255 * 255 + 4);
    juce::FileInputStream in (file);
    if (!in.openedOk() || !in.setPosition (fileSize - tailSize))
        return false;
    juce::MemoryBlock tail;
    if (in.readIntoMemoryBlock (tail, (ssize_t)tailSize) != (size_t)tailSize)
        return false;

    const auto* bytes = static_cast<const unsigned char*> (tail.getData());
    for (juce::int64 pos = tailSize - 4; pos >= 0; --pos)
    {
        if (std::memcmp (bytes + pos, "OggS", 4) != 0)
            continue;
        if (pos + 27 > tailSize)
            return false;
        const int segments = bytes[pos + 26];
        if (pos + 27 + segments > tailSize)
            return false;
        juce::int64 body = 0;
        for (int s = 0; s < segments; ++s)
            body += bytes[pos + 27 + s];
        const bool whole = pos + 27 + segments + body <= tailSize;
        const bool endOfStream = (bytes[pos + 5] & 0x04) != 0;
        return whole && endOfStream;
    }
    return false;
}
} // namespace

AudioFileReader::AudioFileReader (std::unique_ptr<juce::AudioFormatReader> source,
                                  std::shared_ptr<StreamState> streamState,
                                  const juce::File& audioFile, juce::int64 sizeInBytes)
    : reader (std::move (source)), state (std::move (streamState)), file (audioFile),
      name (audioFile.getFullPathName()), fileSize (sizeInBytes)
{
    headerLength = std::max<juce::int64> (0, reader->lengthInSamples);
    length = headerLength;

    const bool wav = nameHas (*reader, "wav");
    if (wav || nameHas (*reader, "aiff"))
    {
        // Where the sample data starts: the position the reader seeks to for sample 0. The
        // reader clips reads to its length, so it must believe in one sample for this read.
        reader->lengthInSamples = 1;
        state->lastSeek = -1;
        juce::AudioBuffer<float> one ((int)reader->numChannels, 1);
        reader->read (&one, 0, 1, 0, true, true);
        dataStart = state->lastSeek;
        bytesPerFrame =
            (juce::int64)reader->numChannels * (juce::int64) (reader->bitsPerSample / 8);
        const juce::int64 available =
            (dataStart >= 0 && bytesPerFrame > 0)
                ? std::max<juce::int64> (0, fileSize - dataStart) / bytesPerFrame
                : headerLength;

        // Programs writing WAV to a pipe cannot come back to fill in the length: they leave
        // 0, the largest 32-bit value or (sox) 0x7FFFF000 there.
        unknownLength = wav && bytesPerFrame > 0 &&
                        (headerLength == 0 || headerLength == 0xFFFFFFFFLL / bytesPerFrame ||
                         headerLength == 0x7FFFF000LL / bytesPerFrame);
        if (unknownLength)
            length = available;
        else if (available < headerLength)
        {
            length = available;
            truncated = true;
        }
        reader->lengthInSamples = length;
    }
    else if (nameHas (*reader, "ogg"))
    {
        oggUnfinished = !oggEndsCleanly (file, fileSize);
        truncated = oggUnfinished;
    }
    state->shortRead = false;
}

AudioFileReader::AudioFileReader (std::unique_ptr<WavStreamReader> source,
                                  const juce::String& streamName)
    : state (std::make_shared<StreamState>()), stream (source.get()), name (streamName)
{
    headerLength = std::max<juce::int64> (0, source->getDeclaredLength());
    unknownLength = source->getDeclaredLength() < 0;
    length = headerLength;
    reader = std::move (source);
}

AudioFileReader::~AudioFileReader() = default;

void AudioFileReader::setRange (juce::int64 first, juce::int64 end)
{
    jassert (samplesRead == 0 && first >= 0);
    rangeStart = first;
    samplesRead = first;
    rangeEnd = end;
}

bool AudioFileReader::isFlac() const
{
    return nameHas (*reader, "flac");
}

int AudioFileReader::read (juce::AudioBuffer<float>& dest)
{
    const int capacity = dest.getNumSamples();
    const int channels = (int)reader->numChannels;
    jassert (dest.getNumChannels() >= channels);
    int out = 0;
    juce::HeapBlock<float*> pointers ((size_t)channels);

    auto limit =
        (stream != nullptr && unknownLength) ? std::numeric_limits<juce::int64>::max() : length;
    if (rangeEnd >= 0)
        limit = std::min (limit, rangeEnd);
    while (!ended && out < capacity && samplesRead + out < limit)
    {
        const int n = (int)std::min<juce::int64> (
            {(juce::int64)subBlock, (juce::int64) (capacity - out), limit - samplesRead - out});
        for (int ch = 0; ch < channels; ++ch)
            pointers[ch] = dest.getWritePointer (ch, out);
        const auto position = samplesRead + out;
        if (!reader->read (pointers.get(), channels, position, n))
        {
            truncated = true;
            ended = true;
            break;
        }

        if (stream != nullptr && stream->getEndOfStream() >= 0)
        {
            // The stream ended within this read: keep what it delivered. Short of the length
            // its header gave, or after a failed read, it was cut.
            out += (int)juce::jlimit<juce::int64> (0, n, stream->getEndOfStream() - position);
            truncated = stream->hadReadError() || (!unknownLength && samplesRead + out < length);
            ended = true;
            break;
        }
        if (state->shortRead && dataStart >= 0 && bytesPerFrame > 0)
        {
            // The file shrank while being read: keep the frames it still holds, not the
            // silence the reader filled in for the rest.
            const auto held = std::max<juce::int64> (0, file.getSize() - dataStart) / bytesPerFrame;
            out += (int)juce::jlimit<juce::int64> (0, n, held - position);
            truncated = true;
            ended = true;
            break;
        }
        if (state->shortRead && isFlac() && !flacCutSuspected)
        {
            // The decoder reads ahead (at most 64 KiB at a time), so running out of bytes
            // near the end is normal. Well before the end, at this file's bytes per sample,
            // it means the file was cut.
            const juce::int64 decoded = position + n;
            const double bytesPerSample = (double)fileSize / (double)decoded;
            const auto allowance =
                (juce::int64) (2.0 * 65536.0 / std::max (bytesPerSample, 1.0e-3)) + subBlock;
            flacCutSuspected = length - decoded > allowance;
        }
        if (flacCutSuspected)
        {
            // Past the cut the decoder delivers exact zeros: keep what it still decoded from
            // its buffer, up to the last sample that is not silence.
            int last = -1;
            for (int ch = 0; ch < channels; ++ch)
                for (int i = n - 1; i > last; --i)
                    if (pointers[ch][i] != 0.0f)
                    {
                        last = i;
                        break;
                    }
            if (last < n - 1)
            {
                out += last + 1;
                truncated = true;
                ended = true;
                break;
            }
        }
        out += n;
    }
    samplesRead += out;
    return out;
}

juce::String AudioFileReader::getWarning() const
{
    const auto read = juce::String (samplesRead);
    if (oggUnfinished)
        return name + ": truncated (the last Ogg page is cut or lacks the end-of-stream mark); " +
               read + " samples per channel read";
    if (truncated && stream != nullptr && unknownLength)
        return name + ": the stream failed after " + read + " samples per channel";
    if (truncated)
        return name + ": truncated: " + read + " samples per channel read of the " +
               juce::String (headerLength) + " its header gives";
    // A stream has no end to find before it ends: an unknown length is normal there.
    if (unknownLength && stream == nullptr)
        return name + ": the header gives no data length (as when written to a pipe); read to " +
               "the end of the file: " + read + " samples per channel";
    return {};
}
} // namespace trisep
