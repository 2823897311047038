#include "cli/RenderCommand.h"

#include "cli/AudioFileLoader.h"
#include "cli/AudioFileSaver.h"
#include "cli/CommandRun.h"
#include "cli/PluginRenderer.h"
#include "cli/ProgressReporter.h"
#include "cli/RunSummary.h"
#include "cli/StagingFile.h"
#include "cli/StandardStreams.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace trisep
{
namespace
{
/** Samples per channel read, processed and written at a time: large enough that the per-chunk
    work is negligible, small enough that memory stays a few MiB per channel. */
constexpr int chunkSamples = 65536;

/** Samples read back from the scratch file and written per unit of progress: that runs many
    times faster than rendering, whose unit is one sample. */
constexpr int convertedSamplesPerUnit = 8;
} // namespace

int RenderCommand::run (const CommandLineOptions& options)
{
    const auto& common = options.common;
    const juce::String outputPath (common.output);
    const auto extensionFormat = formatFromExtension (outputPath);
    const auto fileName = outputPath.fromLastOccurrenceOf ("/", false, false);
    const bool hasExtension = fileName.containsChar ('.');

    if (hasExtension && !extensionFormat.has_value())
        return CommandRun::usageError ("-o " + outputPath +
                                       ": cannot tell the format from the extension "
                                       "(use .wav, .flac, .aif or .aiff)");
    if (common.format.has_value() && extensionFormat.has_value() &&
        *common.format != *extensionFormat)
        return CommandRun::usageError ("-o " + outputPath +
                                       ": the extension does not match --format");

    const auto resolved = CommandRun::resolveFormat (
        common.format.has_value() ? common.format : extensionFormat, common.encoding);
    if (!resolved.has_value())
        return CommandLine::usageError;
    const auto& format = *resolved;

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto input = StandardStreams::resolveInput (options.inputs.front(), cwd);
    const auto target = StandardStreams::resolveOutput (common.output, cwd);
    const auto inputName = StandardStreams::describe (input);
    const auto targetName = StandardStreams::describe (target);
    if (target.isDirectory())
        return CommandRun::usageError ("-o " + outputPath +
                                       ": is a folder; render writes one file, give its name");

    return CommandRun::run (
        "render", common,
        [&] (ProgressReporter& progress, RunSummary& summary)
        {
            if (common.headroom.has_value())
                summary.setHeadroom (common.headroom->automatic ? juce::var ("auto")
                                                                : juce::var (common.headroom->db));
            FileRecord record;
            record.input = inputName;
            auto failWith = [&] (const juce::String& error)
            {
                record.error = error;
                progress.message ("trisep: error: " + error);
            };

            const AudioFileLoader loader;
            AudioFileInfo info;
            juce::String error;
            SafeOutputFile output (target, common.force);
            juce::int64 first = 0, last = -1;

            // The input is opened before the output is created: stdin can be read only once,
            // and a bad input must leave nothing behind.
            auto reader = loader.openReader (input, info, error);
            if (reader == nullptr)
            {
                failWith (error);
            }
            else if (info.numChannels > 2)
            {
                failWith (inputName + ": render takes mono or stereo files (the " +
                          "plug-in's layouts), this one has " + juce::String (info.numChannels) +
                          " channels");
            }
            else if (!options.range.resolve (info.sampleRate, info.numSamples, inputName, first,
                                             last, error))
            {
                failWith (error + CommandLine::helpHint());
            }
            else if (!output.open (error))
            {
                failWith (error);
            }
            else if (output.isForwardOnly() && format.format == FileFormat::aiff)
            {
                failWith (targetName + ": AIFF needs to seek back to its header, which a pipe " +
                          "cannot; write WAV or FLAC there");
            }
            else
            {
                record.sampleRate = info.sampleRate;
                record.numChannels = info.numChannels;
                if (options.render.wetFreqHz > info.sampleRate / 2.0)
                    progress.message (
                        "trisep: warning: --wet-freq " + juce::String (options.render.wetFreqHz) +
                        " Hz is above " + inputName + "'s Nyquist frequency (" +
                        juce::String (info.sampleRate / 2.0) + " Hz): the wet limit has no effect");
                const double start = progress.getElapsedSeconds();
                progress.setCurrentFile (
                    StandardStreams::isStandardInput (input) ? inputName : input.getFileName());
                const double secondsPerSample = 1.0 / info.sampleRate;

                PluginRenderer renderer (options.render);
                bool ok = renderer.prepare (info.numChannels, info.sampleRate, error);
                if (!ok)
                    error = inputName + ": " + error;

                // A range is read with context (see InputRange) and only its own output kept:
                // `skip` output samples before it, then at most `keep`.
                juce::int64 readFrom = 0, skip = 0, keep = -1;
                if (ok && !options.range.isWhole())
                {
                    const auto blocks = std::lcm ((juce::int64)InputRange::framePeriod,
                                                  (juce::int64)options.render.blockSize);
                    readFrom = InputRange::warmUpStart (
                        first, renderer.getLatency(), info.sampleRate,
                        blocks <= (1 << 22) ? blocks : InputRange::framePeriod);
                    skip = first - readFrom;
                    keep = last >= 0 ? last - first : -1;
                    reader->setRange (readFrom, last >= 0 ? last + renderer.getLatency() : -1);
                }
                const auto readEnd = last >= 0 ? std::min (last, info.numSamples) : info.numSamples;
                const auto expected =
                    info.numSamples > 0 ? std::max<juce::int64> (0, readEnd - readFrom) : 0;
                progress.addExpectedWork (expected);

                // Read, process and write a chunk at a time, so that memory does not grow
                // with the file. With automatic headroom the output waits in a scratch file
                // until its peak is known: only the kept part counts for that peak.
                const auto headroom = common.headroom.value_or (Headroom{});
                const juce::int64 conversionWork =
                    headroom.automatic && info.numSamples > 0
                        ? std::max<juce::int64> (0, readEnd - first) / convertedSamplesPerUnit
                        : 0;
                juce::int64 conversionDone = 0;
                progress.addExpectedWork (conversionWork);
                AudioFileSaver saver (output, format);
                StagingFile staging;
                juce::AudioBuffer<float> chunk (info.numChannels, chunkSamples);
                juce::AudioBuffer<float> rendered (info.numChannels,
                                                   chunkSamples + options.render.blockSize);
                float gain = Headroom::gainFor (headroom.db);
                juce::int64 kept = 0;
                auto writeKept = [&] (int n)
                {
                    const int from = (int)std::min<juce::int64> (skip, n);
                    skip -= from;
                    auto count = (juce::int64) (n - from);
                    if (keep >= 0)
                        count = std::min (count, keep - kept);
                    kept += std::max<juce::int64> (0, count);
                    if (count <= 0)
                        return true;
                    juce::AudioBuffer<float> view (rendered.getArrayOfWritePointers(),
                                                   rendered.getNumChannels(), from, (int)count);
                    if (headroom.automatic)
                        return staging.append (view, (int)count, error);
                    record.peak = std::max (record.peak, (double)view.getMagnitude (0, (int)count));
                    if (gain != 1.0f)
                        view.applyGain (gain);
                    return saver.write (view, (int)count, error);
                };
                // A pipe or a device (stdout too) has no folder of its own for the scratch file.
                const auto scratchFolder =
                    output.isStream() ? juce::File::getSpecialLocation (juce::File::tempDirectory)
                                      : juce::File (output.getTemporaryPath()).getParentDirectory();
                ok = ok &&
                     (headroom.automatic ? staging.open (scratchFolder, info.numChannels, error)
                                         : saver.start (info.sampleRate, info.numChannels, error,
                                                        info.channelLayout));
                while (ok)
                {
                    const int n = reader->read (chunk);
                    if (n == 0)
                        break;
                    record.nonFiniteSamples += AudioFileLoader::replaceNonFinite (chunk, n);
                    ok = writeKept (renderer.process (chunk, n, rendered));
                    progress.addDoneWork (n, n * secondsPerSample);
                }
                ok = ok && writeKept (renderer.finish (rendered));
                if (ok && first > 0 && reader->getPosition() <= first)
                {
                    ok = false;
                    error = inputName + ": --start " + options.range.start->describe() +
                            " is past the end of the stream" + CommandLine::helpHint();
                }
                if (ok && headroom.automatic)
                {
                    // Nothing has gone to the output yet, stdout included: it is written once,
                    // front to back, with the gain the whole kept output asks for.
                    record.peak = staging.getPeak();
                    record.headroomDb = Headroom::reductionForPeak (record.peak);
                    gain = Headroom::gainFor (record.headroomDb);
                    ok = saver.start (info.sampleRate, info.numChannels, error,
                                      info.channelLayout) &&
                         staging.rewind (error);
                    for (int n = 0; ok && (n = staging.read (chunk, error)) != 0;)
                    {
                        chunk.applyGain (0, std::max (n, 0), gain);
                        ok = n > 0 && saver.write (chunk, n, error);
                        const auto units = std::min<juce::int64> (conversionWork - conversionDone,
                                                                  n / convertedSamplesPerUnit);
                        progress.addDoneWork (units, 0.0);
                        conversionDone += units;
                    }
                }
                else
                {
                    record.headroomDb = headroom.db;
                }
                ok = ok && saver.finish (error);
                record.outputFormat = format.describe();
                record.numSamples = kept;
                // The expected length was only the header's: settle the progress with what was
                // read.
                progress.addDoneWork (
                    std::max<juce::int64> (0, expected - reader->getSamplesRead()) +
                        conversionWork - conversionDone,
                    0.0);
                record.clippedSamples = saver.getClippedSamples();
                if (record.nonFiniteSamples > 0)
                    progress.message ("trisep: warning: " + inputName + ": " +
                                      juce::String (record.nonFiniteSamples) +
                                      " non-finite samples (NaN or infinity) processed as 0");
                if (const auto warning = reader->getWarning(); ok && warning.isNotEmpty())
                    progress.message ("trisep: warning: " + warning);

                if (!ok)
                {
                    failWith (error);
                }
                else
                {
                    record.ok = true;
                    record.truncated = reader->isTruncated();
                    record.latencySamples = renderer.getLatency();
                    record.outputs.add (targetName);
                    record.processingSeconds = progress.getElapsedSeconds() - start;
                    if (headroom.automatic && record.headroomDb > 0.0)
                        progress.message ("trisep: warning: " + targetName +
                                          ": the output peaks at +" +
                                          juce::String (20.0 * std::log10 (record.peak), 2) +
                                          " dBFS; written " + juce::String (record.headroomDb, 2) +
                                          " dB down (gain " + juce::String (gain, 4) +
                                          ") so that " + format.describe() + " does not clip it");
                    if (record.clippedSamples > 0)
                        progress.message ("trisep: warning: " + targetName + ": " +
                                          juce::String (record.clippedSamples) +
                                          " samples beyond full scale were clipped (--headroom "
                                          "auto keeps them)");
                    const double duration = (double)record.numSamples / info.sampleRate;
                    progress.fileDone ("render: " + inputName + " -> " + targetName + " (" +
                                       juce::String (duration, 2) + " s, " +
                                       juce::String (record.processingSeconds, 2) + " s)");
                }
            }
            summary.add (record);
            return record.ok && !record.truncated;
        });
}
} // namespace trisep
