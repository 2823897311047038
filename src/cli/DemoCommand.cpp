#include "cli/DemoCommand.h"

#include "cli/AudioFileSaver.h"
#include "cli/DemoSynth.h"
#include "cli/PlotCommand.h"
#include "cli/ProgressReporter.h"
#include "cli/RunSummary.h"
#include "cli/SplitCommand.h"

#include <iostream>
#include <utility>

namespace trisep
{
int DemoCommand::run (const CommandLineOptions& options)
{
    const auto& common = options.common;
    OutputFormat format;
    if (const auto reason =
            OutputFormat::resolve (common.format, common.encoding, FileFormat::wav, format);
        !reason.empty())
    {
        std::cerr << "trisep: error: " << reason << std::endl;
        return CommandLine::usageError;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto folder = cwd.getChildFile (common.output.empty() ? "trisep-demo" : common.output);
    if (const auto result = folder.createDirectory(); result.failed())
    {
        std::cerr << "trisep: error: " << folder.getFullPathName()
                  << ": cannot create the folder: " << result.getErrorMessage() << std::endl;
        return 1;
    }

    const auto mixFile = folder.getChildFile ("demo" + format.getExtension());
    const auto picture = folder.getChildFile ("demo.png");
    RunSummary summary ("demo");
    double wallSeconds = 0.0;
    bool ok = false;
    {
        ProgressReporter progress (ProgressReporter::detectMode (common.quiet), "demo");
        SafeOutputFile output (mixFile, common.force);
        juce::String error;
        juce::int64 clipped = 0;
        const auto mix = DemoSynth::synthesise (sampleRate, lengthSeconds);
        ok = output.open (error) &&
             AudioFileSaver::save (output, mix, sampleRate, format, clipped, error);
        if (!ok)
        {
            progress.message ("trisep: error: " + error);
        }
        else
        {
            summary.addWritten (mixFile.getFullPathName());
            progress.fileDone ("demo: " + mixFile.getFullPathName() + " (" +
                               juce::String (lengthSeconds, 1) + " s synthesised)");
            ok = SplitCommand::splitFiles ({mixFile}, folder, format, common, progress, summary);
            juce::Array<juce::File> plotted{mixFile};
            plotted.addArray (SplitCommand::getStemFiles (mixFile, folder, format.getExtension()));
            ok = ok && PlotCommand::plotFiles (plotted, picture, common, progress, summary, false);
        }
        wallSeconds = progress.getElapsedSeconds();
    }

    const int exitCode = ok ? 0 : 1;
    if (common.json)
    {
        std::cout << summary.toJson (exitCode, wallSeconds) << std::endl;
    }
    else if (ok && !common.quiet)
    {
        const auto stems = SplitCommand::getStemFiles (mixFile, folder, format.getExtension());
        const std::pair<juce::File, const char*> listing[] = {
            {mixFile, "the mix: chords, drum hits and a noise bed"},
            {stems[0], "its sines"},
            {stems[1], "its transients"},
            {stems[2], "its noise"},
            {picture, "spectrograms of the mix and its three stems"},
        };
        std::cout << "Demo written to " << folder.getFullPathName() << "/\n";
        for (const auto& [file, meaning] : listing)
            std::cout << "  " << file.getFileName().paddedRight (' ', 22) << meaning << "\n";
        std::cout << std::flush;
    }
    return exitCode;
}
} // namespace trisep
