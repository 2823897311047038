#include "cli/RenderCommand.h"

#include "cli/AudioFileLoader.h"
#include "cli/AudioFileSaver.h"
#include "cli/CommandRun.h"
#include "cli/PluginRenderer.h"
#include "cli/ProgressReporter.h"
#include "cli/RunSummary.h"

namespace trisep
{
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
    const auto input = cwd.getChildFile (options.inputs.front());
    const auto target = cwd.getChildFile (common.output);
    if (target.isDirectory())
        return CommandRun::usageError ("-o " + outputPath +
                                       ": is a folder; render writes one file, give its name");

    return CommandRun::run (
        "render", common,
        [&] (ProgressReporter& progress, RunSummary& summary)
        {
            FileRecord record;
            record.input = input.getFullPathName();
            auto failWith = [&] (const juce::String& error)
            {
                record.error = error;
                progress.message ("trisep: error: " + error);
            };

            const AudioFileLoader loader;
            AudioFileInfo info;
            juce::AudioBuffer<float> audio;
            juce::String error;
            SafeOutputFile output (target, common.force);

            if (!loader.probe (input, info, error))
            {
                failWith (error);
            }
            else if (info.numChannels > 2)
            {
                failWith (input.getFullPathName() + ": render takes mono or stereo files (the " +
                          "plug-in's layouts), this one has " + juce::String (info.numChannels) +
                          " channels");
            }
            else if (!output.open (error) || !loader.load (input, audio, info, error))
            {
                failWith (error);
            }
            else
            {
                record.sampleRate = info.sampleRate;
                record.numChannels = info.numChannels;
                record.numSamples = info.numSamples;
                if (options.render.wetFreqHz > info.sampleRate / 2.0)
                    progress.message (
                        "trisep: warning: --wet-freq " + juce::String (options.render.wetFreqHz) +
                        " Hz is above " + input.getFullPathName() + "'s Nyquist frequency (" +
                        juce::String (info.sampleRate / 2.0) + " Hz): the wet limit has no effect");
                record.nonFiniteSamples = AudioFileLoader::replaceNonFinite (audio);
                if (record.nonFiniteSamples > 0)
                    progress.message ("trisep: warning: " + input.getFullPathName() + ": " +
                                      juce::String (record.nonFiniteSamples) +
                                      " non-finite samples (NaN or infinity) processed as 0");

                const double start = progress.getElapsedSeconds();
                juce::AudioBuffer<float> rendered;
                int latency = 0;
                // Writing counts too, at its measured share of a run against rendering.
                const auto writeUnits =
                    (juce::int64) (0.1 * (double)info.numSamples * info.numChannels);
                progress.setCurrentFile (input.getFileName());
                progress.addExpectedWork (info.numSamples + writeUnits);
                const double secondsPerSample = 1.0 / info.sampleRate;
                if (!PluginRenderer::render (
                        audio, info.sampleRate, options.render, rendered, latency, error,
                        [&] (int n) { progress.addDoneWork (n, n * secondsPerSample); }))
                {
                    failWith (input.getFullPathName() + ": " + error);
                }
                else if (!AudioFileSaver::save (output, rendered, info.sampleRate, format,
                                                record.clippedSamples, error))
                {
                    failWith (error);
                }
                else
                {
                    progress.addDoneWork (writeUnits, 0.0);
                    record.ok = true;
                    record.latencySamples = latency;
                    record.outputs.add (target.getFullPathName());
                    record.processingSeconds = progress.getElapsedSeconds() - start;
                    if (record.clippedSamples > 0)
                        progress.message ("trisep: warning: " + target.getFullPathName() + ": " +
                                          juce::String (record.clippedSamples) +
                                          " samples beyond full scale were clipped");
                    const double duration = (double)info.numSamples / info.sampleRate;
                    progress.fileDone ("render: " + input.getFullPathName() + " -> " +
                                       target.getFullPathName() + " (" +
                                       juce::String (duration, 2) + " s, " +
                                       juce::String (record.processingSeconds, 2) + " s)");
                }
            }
            summary.add (record);
            return record.ok;
        });
}
} // namespace trisep
