/*
 * Writes a float buffer into the stream of a SafeOutputFile through a JUCE writer made for the
 * chosen format, then commits the file. The writer is created first, so a format that refuses the
 * channel count or rate fails before any sample is looked at. Clipped samples are counted next,
 * then the buffer is written. The writer is destroyed before the commit, so the header is complete
 * when the file is committed.
 */
#include "cli/AudioFileSaver.h"

#include <cmath>

namespace trisep
{
bool AudioFileSaver::save (SafeOutputFile& output, const juce::AudioBuffer<float>& audio,
                           double sampleRate, const OutputFormat& format,
                           juce::int64& clippedSamples, juce::String& error)
{
    const auto name = output.getTarget().getFullPathName();
    auto audioFormat = format.createAudioFormat();
    auto stream = output.createStream();
    const int numChannels = audio.getNumChannels();

    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (format.format == FileFormat::wav)
    {
        // A discrete layout lets WAV carry any channel count.
        writer.reset (audioFormat->createWriterFor (
            stream.get(), sampleRate, juce::AudioChannelSet::canonicalChannelSet (numChannels),
            format.getBitsPerSample(), {}, 0));
        // When the canonical set for this channel count is refused, a discrete set of the same
        // count is tried before giving up.
        if (writer == nullptr)
            writer.reset (audioFormat->createWriterFor (
                stream.get(), sampleRate, juce::AudioChannelSet::discreteChannels (numChannels),
                format.getBitsPerSample(), {}, 0));
    }
    else
    {
        writer.reset (audioFormat->createWriterFor (
            stream.get(), sampleRate, (unsigned int)numChannels, format.getBitsPerSample(), {}, 0));
    }
    if (writer == nullptr)
    {
        error = name + ": " + format.describe() + " cannot hold " + juce::String (numChannels) +
                " channels at " + juce::String (sampleRate) + " Hz";
        return false;
    }
    // Released only once a writer exists: on the failure path above, the unique_ptr still owns and
    // deletes the stream.
    stream.release(); // the writer owns the stream now

    // Float output keeps values beyond ±1, so only integer encodings count clips. A sample of
    // exactly 1.0 is not counted. The counter is added to, never reset, so it can total several
    // files.
    if (format.encoding != SampleEncoding::float32)
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                if (std::abs (audio.getSample (ch, i)) > 1.0f)
                    ++clippedSamples;

    // An empty buffer counts as written without calling the writer.
    const bool written = audio.getNumSamples() == 0 ||
                         writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    writer.reset(); // finishes the header and flushes into the temporary file
    if (!written)
    {
        const auto reason = output.getWriteError();
        error = name + ": write failed" + (reason.isEmpty() ? juce::String() : ": " + reason);
        return false;
    }
    return output.commit (error);
}
} // namespace trisep
