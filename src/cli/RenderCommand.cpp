/*
 * Implements `trisep render`: the output name and format are checked before any work, the input
 * and output paths are resolved, and then, inside CommandRun::run, the input is opened, vetted by
 * checkRender and handed to renderOpened. renderOpened prepares a PluginRenderer and streams the
 * file through a StreamingJob into the single output. Every path, success or failure, ends with
 * one FileRecord added to the summary, and its error is printed through the progress reporter. The
 * command reports success only when the record is ok and the input was not truncated.
 */
#include "cli/RenderCommand.h"

#include "audiofile/AudioFileLoader.h"
#include "audiofile/AudioFormats.h"
#include "audiofile/StandardStreams.h"
#include "cli/CommandRun.h"
#include "cli/PluginRenderer.h"
#include "cli/ProgressReporter.h"
#include "cli/RunSummary.h"
#include "cli/StreamingJob.h"

#include <cmath>

namespace trisep
{
namespace
{
/** The input and output of a render, as the command line named them. */
struct RenderFiles
{
    // Resolved files; the names are the forms shown in messages and in the summary.
    juce::File input, target;
    juce::String inputName, targetName;
};

/** Why the opened input cannot be rendered into `output`, or an empty string. The input is
    opened before the output is created: stdin can be read only once, and a bad input must
    leave nothing behind. */
juce::String checkRender (const CommandLineOptions& options, const RenderFiles& files,
                          const AudioFileReader& reader, const OutputFormat& format,
                          SafeOutputFile& output, juce::int64& first, juce::int64& last)
{
    const auto& info = reader.getInfo();
    juce::String error;
    if (info.numChannels > 2)
        return files.inputName + ": render takes mono or stereo files (the " +
               "plug-in's layouts), this one has " + juce::String (info.numChannels) + " channels";
    // Turns the requested range into first and last sample indices from the header's rate and
    // length; a refusal gets the help hint appended.
    if (!options.range.resolve (info.sampleRate, info.numSamples, files.inputName, first, last,
                                error))
        return error + CommandLine::helpHint();
    // Reached only after the channel count and range pass, so a refused input creates no output
    // file.
    if (!output.open (error))
        return error;
    // A forward-only output, such as a pipe, cannot take AIFF, but WAV and FLAC can be written
    // there.
    if (output.isForwardOnly() && format.format == FileFormat::aiff)
        return files.targetName + ": AIFF needs to seek back to its header, which a pipe " +
               "cannot; write WAV or FLAC there";
    return {};
}

/** The warnings and the line of a rendered file. */
void reportRendered (const RenderFiles& files, const AudioFileInfo& info,
                     const StreamingJob::Settings& settings, const StreamingJob::Result& result,
                     const FileRecord& record, ProgressReporter& progress)
{
    // With automatic headroom, a positive headroomDb means the gain was lowered; the peak is shown
    // in dBFS as 20·log10(peak), so a peak of 2.0 prints +6.02.
    if (settings.headroom.automatic && result.headroomDb > 0.0)
        progress.message ("trisep: warning: " + files.targetName + ": the output peaks at +" +
                          juce::String (20.0 * std::log10 (result.peak), 2) + " dBFS; written " +
                          juce::String (result.headroomDb, 2) + " dB down (gain " +
                          juce::String (result.gain, 4) + ") so that " +
                          settings.format.describe() + " does not clip it");
    if (result.clipped > 0)
        progress.message ("trisep: warning: " + files.targetName + ": " +
                          juce::String (result.clipped) +
                          " samples beyond full scale were clipped (--headroom "
                          "auto keeps them)");
    // Duration comes from the kept samples and the input rate, e.g. 441000 samples at 44100 Hz
    // prints 10.00 s.
    const double duration = (double)record.numSamples / info.sampleRate;
    progress.fileDone ("render: " + files.inputName + " -> " + files.targetName + " (" +
                       juce::String (duration, 2) + " s, " +
                       juce::String (record.processingSeconds, 2) + " s)");
}

/** Renders the opened input into the opened output; fills `record`. */
bool renderOpened (const CommandLineOptions& options, const RenderFiles& files,
                   AudioFileReader& reader, StreamingJob::Settings& settings,
                   SafeOutputFile& output, FileRecord& record, ProgressReporter& progress)
{
    const auto& info = reader.getInfo();
    // Filled before anything can fail, so even a failed record carries a rate and the summary
    // lists the file's measurements.
    record.sampleRate = info.sampleRate;
    record.numChannels = info.numChannels;
    // Warns when the limit lies above Nyquist, e.g. 30000 Hz on a 44100 Hz file whose Nyquist is
    // 22050 Hz.
    if (options.render.wetFreqHz > info.sampleRate / 2.0)
        progress.message ("trisep: warning: --wet-freq " + juce::String (options.render.wetFreqHz) +
                          " Hz is above " + files.inputName + "'s Nyquist frequency (" +
                          juce::String (info.sampleRate / 2.0) +
                          " Hz): the wet limit has no effect");
    // Taken before prepare, so processingSeconds includes creating the processor and running its
    // pre-roll.
    const double start = progress.getElapsedSeconds();
    PluginRenderer renderer (options.render);
    juce::String error;
    // The job's chunk size is the largest block process will receive.
    if (!renderer.prepare (info.numChannels, info.sampleRate, StreamingJob::chunkSamples, error))
    {
        record.error = files.inputName + ": " + error;
        return false;
    }
    // Added only after prepare, because the planned work depends on the renderer's latency and
    // frame period; the final 1 is the single output.
    progress.addExpectedWork (StreamingJob::plannedWork (info, settings, renderer.getLatency(),
                                                         renderer.getFramePeriod(), 1));
    StreamingJob job (reader, renderer, settings, progress);
    StreamingJob::Result result;
    // One output, fed from the renderer's only output index, 0.
    const bool ok = job.run ({{&output, 0, {}}}, result);
    // These results are copied even on failure, so the summary shows how far the job got.
    record.outputFormat = settings.format.describe();
    record.numSamples = result.kept;
    record.clippedSamples = result.clipped;
    record.peak = result.peak;
    record.headroomDb = result.headroomDb;
    record.nonFiniteSamples = result.nonFinite;
    if (!ok)
    {
        // A start past the end of a stream only shows up while reading, so it gets its own message
        // with the help hint; other failures keep the job's error.
        record.error = result.startPastEnd
                           ? files.inputName + ": --start " + options.range.start->describe() +
                                 " is past the end of the stream" + CommandLine::helpHint()
                           : result.error;
        return false;
    }
    record.ok = true;
    // Truncation is recorded only on success: the readable part was rendered, but the run still
    // counts as failed.
    record.truncated = reader.isTruncated();
    record.latencySamples = renderer.getLatency();
    record.outputs.add (files.targetName);
    record.processingSeconds = progress.getElapsedSeconds() - start;
    reportRendered (files, info, settings, result, record, progress);
    return true;
}
} // namespace

// Usage errors are all found before CommandRun::run, so they create no output and record no file.
int RenderCommand::run (const CommandLineOptions& options)
{
    const auto& common = options.common;
    const juce::String outputPath (common.output);
    const auto extensionFormat = formatFromExtension (outputPath);
    // The extension is judged from the name after the last '/', e.g. "out/mix.flac" gives
    // "mix.flac"; a name with no dot leaves the format to --format.
    const auto fileName = outputPath.fromLastOccurrenceOf ("/", false, false);
    const bool hasExtension = fileName.containsChar ('.');

    if (hasExtension && !extensionFormat.has_value())
        return CommandRun::usageError ("-o " + outputPath +
                                       ": cannot tell the format from the extension (use " +
                                       AudioFormats::writtenExtensionsListed() + ")");
    // Both an explicit format and a recognized extension are given, and they disagree.
    if (common.format.has_value() && extensionFormat.has_value() &&
        *common.format != *extensionFormat)
        return CommandRun::usageError ("-o " + outputPath +
                                       ": the extension does not match --format");

    const auto resolved = CommandRun::resolveFormat (
        common.format.has_value() ? common.format : extensionFormat, common.encoding);
    // resolveFormat refuses the combination of format and encoding; the command exits with the
    // usage-error code.
    if (!resolved.has_value())
        return CommandLine::usageError;
    const auto& format = *resolved;

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    RenderFiles files;
    files.input = StandardStreams::resolveInput (options.inputs.front(), cwd);
    files.target = StandardStreams::resolveOutput (common.output, cwd);
    files.inputName = StandardStreams::describe (files.input);
    files.targetName = StandardStreams::describe (files.target);
    if (files.target.isDirectory())
        return CommandRun::usageError ("-o " + outputPath +
                                       ": is a folder; render writes one file, give its name");

    return CommandRun::run (
        "render", common,
        [&] (ProgressReporter& progress, RunSummary& summary)
        {
            // The headroom setting appears in the summary only when it was given on the command
            // line.
            if (common.headroom.has_value())
                summary.setHeadroom (common.headroom->automatic ? juce::var ("auto")
                                                                : juce::var (common.headroom->db));
            FileRecord record;
            record.input = files.inputName;
            juce::String error;
            SafeOutputFile output (files.target, common.force);
            StreamingJob::Settings settings;
            settings.format = format;
            settings.headroom = common.headroom.value_or (Headroom{});
            settings.inputName = files.inputName;
            // Standard input keeps its description, while a file shows only its name in the
            // progress bar.
            settings.progressName = StandardStreams::isStandardInput (files.input)
                                        ? files.inputName
                                        : files.input.getFileName();
            const AudioFileLoader loader;
            auto reader = loader.open (files.input, error);
            if (reader == nullptr)
                record.error = error;
            else if (const auto refusal = checkRender (options, files, *reader, format, output,
                                                       settings.first, settings.last);
                     refusal.isNotEmpty())
                record.error = refusal;
            else
                renderOpened (options, files, *reader, settings, output, record, progress);
            // Printed through message, so the error is shown in every mode, quiet included.
            if (record.error.isNotEmpty())
                progress.message ("trisep: error: " + record.error);
            summary.add (record);
            // A truncated input fails the run even though its output was written.
            return record.ok && !record.truncated;
        });
}
} // namespace trisep
