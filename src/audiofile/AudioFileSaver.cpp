/*
 * Writes audio through a JUCE format writer into the stream that the SafeOutputFile creates, and
 * commits the file at the end. start builds the writer over that stream, first passing it through
 * FlacTags::withComments when a FLAC gets comments, and through WavHeader::tidied for every WAV.
 * write appends blocks and counts out-of-range samples, and finish destroys the writer before
 * committing. The calls must come in the order start, then any number of writes, then finish; save
 * runs all three on one whole buffer.
 */
#include "audiofile/AudioFileSaver.h"

#include "audiofile/FlacTags.h"
#include "audiofile/WavHeader.h"

#include <cmath>

namespace trisep
{
AudioFileSaver::AudioFileSaver (SafeOutputFile& file, const OutputFormat& outputFormat)
    : output (file), format (outputFormat)
{
}

bool AudioFileSaver::start (double sampleRate, int numChannels, juce::String& error,
                            const juce::AudioChannelSet& layout,
                            const juce::StringPairArray& metadata,
                            const juce::StringArray& comments)
{
    const auto name = output.getTarget().getFullPathName();
    auto audioFormat = format.createAudioFormat();
    auto stream = output.createStream();
    if (format.format == FileFormat::flac && !comments.isEmpty())
        stream = FlacTags::withComments (std::move (stream), comments);
    // JUCE's reader gives these keys for a sampler chunk and no other.
    if (format.format == FileFormat::wav)
        stream = WavHeader::tidied (std::move (stream), metadata.containsKey ("NumSampleLoops"));

    if (format.format == FileFormat::wav)
    {
        // The input's speakers first, then the usual ones for the count; a discrete layout lets
        // WAV carry any channel count.
        const juce::AudioChannelSet layouts[] = {
            layout, juce::AudioChannelSet::canonicalChannelSet (numChannels),
            juce::AudioChannelSet::discreteChannels (numChannels)};
        // The first candidate with exactly numChannels channels for which JUCE creates a writer
        // wins, and later candidates are skipped once `writer` is set. For example, 6 channels
        // with an empty `layout` skip that layout because its size is 0, and then try the
        // canonical 6-channel set.
        for (const auto& candidate : layouts)
            if (writer == nullptr && candidate.size() == numChannels)
                writer.reset (audioFormat->createWriterFor (
                    stream.get(), sampleRate, candidate, format.getBitsPerSample(), metadata, 0));
    }
    else
    {
        // Other formats take only a channel count, with no speaker layout.
        writer.reset (audioFormat->createWriterFor (stream.get(), sampleRate,
                                                    (unsigned int)numChannels,
                                                    format.getBitsPerSample(), metadata, 0));
    }
    // Reached when every candidate failed. For example, the message could read "/out/a.flac: FLAC
    // cannot hold 12 channels at 48000 Hz".
    if (writer == nullptr)
    {
        error = name + ": " + format.describe() + " cannot hold " + juce::String (numChannels) +
                " channels at " + juce::String (sampleRate) + " Hz";
        return false;
    }
    // Released only after success, so after a failed start the stream stays with `stream`.
    stream.release(); // the writer owns the stream now
    return true;
}

juce::String AudioFileSaver::writeFailure() const
{
    const auto reason = output.getWriteError();
    return output.getTarget().getFullPathName() + ": write failed" +
           (reason.isEmpty() ? juce::String() : ": " + reason);
}

bool AudioFileSaver::write (const juce::AudioBuffer<float>& audio, int numSamples,
                            juce::String& error)
{
    jassert (writer != nullptr);
    if (numSamples <= 0)
        return true;
    // Clipping is counted only for encodings other than float32.
    if (format.encoding != SampleEncoding::float32)
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        {
            // Counted in a local of the samples' width, so that the loop vectorises.
            const auto* data = audio.getReadPointer (ch);
            // Counts per channel, so a frame over full scale on both stereo channels adds 2. The
            // test is strict: for {0.5, -1.2, 1.0} only -1.2 counts, giving 1.
            int over = 0;
            for (int i = 0; i < numSamples; ++i)
                over += std::abs (data[i]) > 1.0f ? 1 : 0;
            clipped += over;
        }
    if (writer->writeFromAudioSampleBuffer (audio, 0, numSamples))
        return true;
    error = writeFailure();
    return false;
}

bool AudioFileSaver::finish (juce::String& error)
{
    writer.reset(); // finishes the header and flushes into the temporary file
    // A failure while flushing shows up only as the output's write error, so it is checked here
    // and the function returns before commit is reached.
    if (output.getWriteError().isNotEmpty())
    {
        error = writeFailure();
        return false;
    }
    return output.commit (error);
}

bool AudioFileSaver::save (SafeOutputFile& output, const juce::AudioBuffer<float>& audio,
                           double sampleRate, const OutputFormat& format,
                           juce::int64& clippedSamples, juce::String& error)
{
    AudioFileSaver saver (output, format);
    // The && chain stops at the first failure, so a failed start skips write and finish. The
    // clipped count is still added, and it is 0 when start failed.
    const bool ok = saver.start (sampleRate, audio.getNumChannels(), error) &&
                    saver.write (audio, audio.getNumSamples(), error) && saver.finish (error);
    clippedSamples += saver.getClippedSamples();
    return ok;
}
} // namespace trisep
