#include "DemoCommand.h"

#include "AudioFileSaver.h"
#include "DemoSynth.h"
#include "PlotCommand.h"
#include "ProgressReporter.h"
#include "RunSummary.h"
#include "SplitCommand.h"

#include <iostream>

namespace trisep
{
int DemoCommand::run (const CommandLineOptions& options)
{
    const auto& common = options.common;
    OutputFormat format;
    if (const auto reason =
            OutputFormat::resolve (common.format, common.encoding, FileFormat::wav, format);
        ! reason.empty())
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
        ok = output.open (error)
             && AudioFileSaver::save (output, mix, sampleRate, format, clipped, error);
        if (! ok)
        {
            progress.message ("trisep: error: " + error);
        }
        else
        {
            summary.addWritten (mixFile.getFullPathName());
            progress.fileDone ("demo: " + mixFile.getFullPathName() + " ("
                               + juce::String (lengthSeconds, 1) + " s synthesised)");
            ok = SplitCommand::splitFiles ({ mixFile }, folder, format, common, progress,
                                           summary);
            juce::Array<juce::File> plotted { mixFile };
            plotted.addArray (SplitCommand::getStemFiles (mixFile, folder, format.getExtension()));
            ok = ok && PlotCommand::plotFiles (plotted, picture, common, progress, summary);
        }
        wallSeconds = progress.getElapsedSeconds();
    }

    const int exitCode = ok ? 0 : 1;
    if (common.json)
    {
        std::cout << summary.toJson (exitCode, wallSeconds) << std::endl;
    }
    else if (ok && ! common.quiet)
    {
        const auto stems = SplitCommand::getStemFiles (mixFile, folder, format.getExtension());
        std::cout << "Demo written to " << folder.getFullPathName() << ":\n"
                  << "  " << mixFile.getFileName() << "  the mix: chords, drum hits, a noise bed\n"
                  << "  " << stems[0].getFileName() << "  its sines\n"
                  << "  " << stems[1].getFileName() << "  its transients\n"
                  << "  " << stems[2].getFileName() << "  its noise\n"
                  << "  " << picture.getFileName()
                  << "  spectrograms of the mix and the three stems\n";
    }
    return exitCode;
}
} // namespace trisep
