#pragma once

#include "cli/CommandLine.h"
#include "cli/ProgressReporter.h"
#include "cli/RunSummary.h"

namespace trisep
{
/** `trisep plot`: spectrograms of audio files in one PNG picture. */
class PlotCommand
{
public:
    /** Runs the command; returns the exit code (0, 1 when a file failed, 2 usage error). */
    static int run (const CommandLineOptions& options);

    /** Draws the readable inputs into `picture` (stems of one input side by side). Unreadable
        inputs are reported and left out; they are recorded in `summary`, and so are the read
        ones when `recordReadInputs`. Returns true when every input was drawn and the picture
        was written. `range`: the part of each input drawn. */
    static bool plotFiles (const juce::Array<juce::File>& inputs, const juce::File& picture,
                           const CommonOptions& options, ProgressReporter& progress,
                           RunSummary& summary, bool recordReadInputs,
                           const PlotSettings& settings = {}, const InputRange& range = {});
};
} // namespace trisep
