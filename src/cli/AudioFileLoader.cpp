#include "cli/AudioFileLoader.h"

#include "cli/InputDiagnosis.h"

#include <cmath>
#include <limits>

namespace trisep
{
namespace
{
/** Passes reads through and notes when one delivers fewer bytes than asked for. JUCE's WAV and
    AIFF readers fill such gaps with silence; for them a short read means a truncated file. */
class ShortReadDetector : public juce::InputStream
{
public:
    ShortReadDetector (std::unique_ptr<juce::InputStream> source, std::shared_ptr<bool> flag)
        : input (std::move (source)), shortRead (std::move (flag))
    {
    }

    juce::int64 getTotalLength() override { return input->getTotalLength(); }
    bool isExhausted() override { return input->isExhausted(); }
    juce::int64 getPosition() override { return input->getPosition(); }
    bool setPosition (juce::int64 pos) override { return input->setPosition (pos); }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        const int got = input->read (destBuffer, maxBytesToRead);
        if (got < maxBytesToRead)
            *shortRead = true;
        return got;
    }

private:
    std::unique_ptr<juce::InputStream> input;
    std::shared_ptr<bool> shortRead;
};

bool isUncompressed (const juce::String& formatName)
{
    return formatName.containsIgnoreCase ("wav") || formatName.containsIgnoreCase ("aiff");
}
} // namespace

AudioFileLoader::AudioFileLoader()
{
    formats.registerBasicFormats();
}

std::unique_ptr<juce::AudioFormatReader>
AudioFileLoader::open (const juce::File& file, AudioFileInfo& info, juce::String& error,
                       std::shared_ptr<bool>& shortRead) const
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

    if (error = describeNonRegularInput (file); error.isNotEmpty())
        return {};

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (!stream->openedOk())
    {
        error = name + ": cannot open: " + stream->getStatus().getErrorMessage();
        return {};
    }

    shortRead = std::make_shared<bool> (false);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (
        std::make_unique<ShortReadDetector> (std::move (stream), shortRead)));
    if (reader == nullptr)
    {
        error = describeUnreadableInput (file);
        return {};
    }

    info.sampleRate = reader->sampleRate;
    info.numChannels = (int)reader->numChannels;
    info.numSamples = reader->lengthInSamples;
    info.formatName = reader->getFormatName();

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
    if (info.numSamples < 0 || info.numSamples > std::numeric_limits<int>::max())
    {
        error = name + ": too long (at most " + juce::String (std::numeric_limits<int>::max()) +
                " samples per channel)";
        return {};
    }
    *shortRead = false;
    return reader;
}

bool AudioFileLoader::probe (const juce::File& file, AudioFileInfo& info, juce::String& error) const
{
    std::shared_ptr<bool> shortRead;
    return open (file, info, error, shortRead) != nullptr;
}

bool AudioFileLoader::load (const juce::File& file, juce::AudioBuffer<float>& samples,
                            AudioFileInfo& info, juce::String& error) const
{
    std::shared_ptr<bool> shortRead;
    auto reader = open (file, info, error, shortRead);
    if (reader == nullptr)
        return false;

    const int length = (int)info.numSamples;
    samples.setSize (info.numChannels, length, false, false, false);
    const auto truncated = [&]
    {
        error = file.getFullPathName() +
                ": truncated (the file ends before the length its header gives)";
        return false;
    };

    // Decoders read ahead (at most 64 KiB at a time for FLAC and Vorbis), so for compressed
    // files a short read proves truncation only when it comes well before the end: more
    // samples missing than two read-ahead buffers hold at the file's rate of bytes per sample.
    const bool compressed = !isUncompressed (info.formatName);
    constexpr double readAheadBytes = 65536.0;

    constexpr int chunk = 4096;
    juce::HeapBlock<float*> pointers ((size_t)info.numChannels);
    for (int start = 0; start < length; start += chunk)
    {
        const int n = juce::jmin (chunk, length - start);
        for (int ch = 0; ch < info.numChannels; ++ch)
            pointers[ch] = samples.getWritePointer (ch, start);
        if (!reader->read (pointers.get(), info.numChannels, start, n))
        {
            error = file.getFullPathName() + ": read error";
            return false;
        }
        if (*shortRead && compressed)
        {
            const int decoded = start + n;
            const double bytesPerSample = (double)file.getSize() / (double)decoded;
            const auto allowance =
                (juce::int64) (2.0 * readAheadBytes / juce::jmax (bytesPerSample, 1.0e-3)) + chunk;
            if ((juce::int64) (length - decoded) > allowance)
                return truncated();
        }
    }
    if (*shortRead && !compressed)
        return truncated();
    return true;
}

juce::int64 AudioFileLoader::replaceNonFinite (juce::AudioBuffer<float>& samples) noexcept
{
    juce::int64 count = 0;
    for (int ch = 0; ch < samples.getNumChannels(); ++ch)
    {
        auto* data = samples.getWritePointer (ch);
        for (int i = 0; i < samples.getNumSamples(); ++i)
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
