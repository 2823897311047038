#include "cli/RenderCommand.h"

#include "cli/AudioFileLoader.h"
#include "cli/AudioFileSaver.h"
#include "cli/PluginRenderer.h"
#include "cli/ProgressReporter.h"
#include "cli/RunSummary.h"

#include <iostream>

namespace trisep
{
namespace
{
int usage (const juce::String& message)
{
    std::cerr << "trisep: error: " << message << std::endl;
    return CommandLine::usageError;
}
} // namespace

int RenderCommand::run (const CommandLineOptions& options)
{
    const auto& common = options.common;
    const juce::String outputPath (common.output);
    const auto extensionFormat = formatFromExtension (outputPath);
    const auto fileName = outputPath.fromLastOccurrenceOf ("/", false, false);
    const bool hasExtension = fileName.containsChar ('.');

    if (hasExtension && !extensionFormat.has_value())
        return usage ("-o " + outputPath +
                      ": cannot tell the format from the extension "
                      "(use .wav, .flac, .aif or .aiff)");
    if (common.format.has_value() && extensionFormat.has_value() &&
        *common.format != *extensionFormat)
        return usage ("-o " + outputPath + ": the extension does not match --format");

    OutputFormat format;
    if (const auto reason =
            OutputFormat::resolve (common.format.has_value() ? common.format : extensionFormat,
                                   common.encoding, FileFormat::wav, format);
        !reason.empty())
        return usage (reason);

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto input = cwd.getChildFile (options.inputs.front());
    const auto target = cwd.getChildFile (common.output);

    RunSummary summary ("render");
    FileRecord record;
    record.input = input.getFullPathName();
    double wallSeconds = 0.0;
    {
        ProgressReporter progress (ProgressReporter::detectMode (common.quiet), "render");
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
            record.nonFiniteSamples = AudioFileLoader::replaceNonFinite (audio);
            if (record.nonFiniteSamples > 0)
                progress.message ("trisep: warning: " + input.getFullPathName() + ": " +
                                  juce::String (record.nonFiniteSamples) +
                                  " non-finite samples (NaN or infinity) processed as 0");

            const double start = progress.getElapsedSeconds();
            juce::AudioBuffer<float> rendered;
            int latency = 0;
            progress.addExpectedWork (info.numSamples);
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
                                   target.getFullPathName() + " (" + juce::String (duration, 2) +
                                   " s, " + juce::String (record.processingSeconds, 2) + " s)");
            }
        }
        wallSeconds = progress.getElapsedSeconds();
    }
    summary.add (record);

    const int exitCode = record.ok ? 0 : 1;
    if (common.json)
        std::cout << summary.toJson (exitCode, wallSeconds) << std::endl;
    return exitCode;
}
} // namespace trisep
