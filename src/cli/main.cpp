/*
 * Entry point of the command-line tool. It installs interrupt cleanup and binary standard streams,
 * then parses the arguments. It sets up JUCE's GUI classes and returns the exit code of the
 * command chosen.
 */
#include "audiofile/InterruptCleanup.h"
#include "audiofile/StandardStreams.h"
#include "cli/CommandLine.h"
#include "cli/DemoCommand.h"
#include "cli/PlotCommand.h"
#include "cli/RenderCommand.h"
#include "cli/SplitCommand.h"

#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char* argv[])
{
    trisep::InterruptCleanup::install();
    trisep::StandardStreams::useBinaryMode();

    trisep::CommandLineOptions options;
    // A non-negative code means parsing already settled the run; a negative one lets a command go
    // ahead.
    if (const int exitCode = trisep::CommandLine::parse (argc, argv, options); exitCode >= 0)
        return exitCode;

    // Fonts and images need JUCE's GUI classes set up; no window or display is opened.
    juce::ScopedJuceInitialiser_GUI juce;

    switch (options.command)
    {
    case trisep::Command::split:
        return trisep::SplitCommand::run (options);
    case trisep::Command::render:
        return trisep::RenderCommand::run (options);
    case trisep::Command::demo:
        return trisep::DemoCommand::run (options);
    case trisep::Command::plot:
        return trisep::PlotCommand::run (options);
    }
    // Reached only for a command value no case handles.
    return 1;
}
