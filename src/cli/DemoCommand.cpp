/*
 * Runs the demo sub-command. It resolves the output format and creates the output folder. Then,
 * inside CommandRun::run, it synthesises a mix and saves it. SplitCommand splits the mix into
 * stems, and PlotCommand plots the mix and its stems into one picture. Errors and progress go
 * through the reporter. After a successful run without --json or --quiet, it lists the written
 * files on stdout.
 */
#include "cli/DemoCommand.h"

#include "audiofile/AudioFileSaver.h"
#include "cli/CommandRun.h"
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
    // resolveFormat has already printed the reason when it returns nothing.
    const auto resolved = CommandRun::resolveFormat (common.format, common.encoding);
    if (!resolved.has_value())
        return CommandLine::usageError;
    const auto& format = *resolved;

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // The folder defaults to trisep-demo under the working directory.
    const auto folder = cwd.getChildFile (common.output.empty() ? "trisep-demo" : common.output);
    if (!CommandRun::createFolder (folder))
        return 1;

    const auto mixFile = folder.getChildFile ("demo" + format.getExtension());
    const auto picture = folder.getChildFile ("demo.png");
    const int exitCode = CommandRun::run (
        "demo", common,
        [&] (ProgressReporter& progress, RunSummary& summary)
        {
            SafeOutputFile output (mixFile, common.force);
            juce::String error;
            juce::int64 clipped = 0;
            const auto mix = DemoSynth::synthesise (sampleRate, lengthSeconds);
            // A failure to open or to save is reported through the progress reporter and makes the
            // run exit 1.
            if (!output.open (error) ||
                !AudioFileSaver::save (output, mix, sampleRate, format, clipped, error))
            {
                progress.message ("trisep: error: " + error);
                return false;
            }
            summary.addWritten (mixFile.getFullPathName());
            progress.fileDone ("demo: " + mixFile.getFullPathName() + " (" +
                               juce::String (lengthSeconds, 1) + " s synthesised)");
            const bool split =
                SplitCommand::splitFiles ({mixFile}, folder, format, common, progress, summary);
            juce::Array<juce::File> plotted{mixFile};
            plotted.addArray (SplitCommand::getStemFiles (mixFile, folder, format.getExtension()));
            // The plot runs only when the split succeeded, since && short-circuits; the plotted
            // list is the mix followed by its stem files.
            return split &&
                   PlotCommand::plotFiles (plotted, picture, common, progress, summary, false);
        });

    if (exitCode == 0 && !common.json && !common.quiet)
    {
        // The stems are indexed 0 to 2 and labelled in that order: sines, transients, noise.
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
