#pragma once

#include "cli/CommandLine.h"
#include "cli/ProgressReporter.h"
#include "cli/RunSummary.h"

namespace trisep
{
/** `trisep split`: writes the sines, transients and noise stems of each input. */
class SplitCommand
{
public:
    /** Runs the command; returns the exit code (0, 1 when a file failed, 2 usage error). */
    static int run (const CommandLineOptions& options);

    /** The stem names of a component, in the order the files are written. */
    static const juce::StringArray& getStemNames();

    /** The stem files of `input` in `folder` with `extension` (".wav"), in the default layout. */
    static juce::Array<juce::File> getStemFiles (const juce::File& input, const juce::File& folder,
                                                 const juce::String& extension);

    /** Splits every input into `folder`, which must exist, writing all three stems in `format`
        under their default names, with the headroom of options.headroom (unset: automatic for
        integer formats). Records each file in `summary` and reports through `progress`. Returns
        true when every file succeeded. highQuality: the offline separator instead of the
        plug-in's. `range`: the part of each input split. */
    static bool splitFiles (const juce::Array<juce::File>& inputs, const juce::File& folder,
                            const OutputFormat& format, const CommonOptions& options,
                            ProgressReporter& progress, RunSummary& summary,
                            bool highQuality = false, const InputRange& range = {});
};
} // namespace trisep
