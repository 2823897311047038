#pragma once

#include "audiofile/AudioFileLoader.h"
#include "audiofile/FileSystem.h"
#include "audiofile/OutputFormat.h"
#include "cli/CommandLine.h"
#include "cli/RunSummary.h"
#include "cli/StreamingJob.h"
#include "separation/StemSeparator.h"

#include <memory>
#include <optional>
#include <vector>

namespace trisep
{
/** What a split writes, the same for every input. */
struct SplitSettings
{
    std::vector<int> stems{0, 1, 2}; // indexes into getStemNames(), in that order
    std::optional<Headroom> headroom;
    SeparatorQuality quality = SeparatorQuality::realtime;
    bool defaultNames = true;
};

/** One input of a split on its way through. */
struct SplitInput
{
    juce::File input;
    std::unique_ptr<AudioFileReader> reader; // open from its probe until it is split
    AudioFileInfo info;
    juce::String probeError; // the header could not be read: nothing more is done
    OutputFormat format;
    juce::Array<juce::File> targets; // one per written stem
    juce::Array<juce::File> others;  // the names of the stems not written this time
    FileRecord record;
    StreamingJob::Settings job;
    CarriedTags tags; // for every stem, before its title is marked
    bool failed = false;
};

/** How `split` turns its inputs and options into stem files, before any audio is read: each
    input opened once, its stems named, and what cannot work refused as a usage error. Main
    thread. */
namespace SplitPlan
{
/** Inputs kept open between reading their header and splitting them. Beyond that, an input is
    opened again when its turn comes, so that a run over a whole library holds a bounded number
    of files and decoders open. */
constexpr int maxOpenInputs = 32;

/** A job for `input` with its header read and `range` placed in it (or the reason it cannot
    be). The reader stays open for the split, so that stdin, which can be read once, costs
    nothing of the stream; other inputs are closed again unless `keepOpen`. */
std::unique_ptr<SplitInput> probe (const juce::File& input, const AudioFileLoader& loader,
                                   const InputRange& range, bool keepOpen);

/** The checks of --name against the stems and inputs; nothing when they pass, else the exit
    code. May set `format` from the template's literal extension. */
std::optional<int> checkNameTemplate (const CommandLineOptions& options,
                                      const SplitSettings& settings,
                                      const std::string& nameTemplate,
                                      std::optional<FileFormat>& format);

/** Opens every input, which decides its outputs' format and with it their names, and names its
    stems in `folder`. Nothing on success, else the exit code of a usage error: two outputs with
    one name, an output that is an input, a name outside the folder. */
std::optional<int> planTargets (const CommandLineOptions& options, const SplitSettings& settings,
                                const std::string& nameTemplate,
                                const std::optional<FileFormat>& format, const juce::File& folder,
                                std::vector<std::unique_ptr<SplitInput>>& jobs);

/** Holds every folder that `job`'s stems go into, for as long as `holds` lives, creating it
    again where a concurrent run that had created it too failed and removed it. False with the
    reason when one cannot be created. */
bool holdFolders (const SplitInput& job, std::vector<file_system::FolderHold>& holds,
                  juce::String& error);

/** The folders the outputs go into that did not exist, created before the run and removed
    again after it when nothing was written into them. */
class CreatedFolders
{
public:
    /** Creates the folder of every target; false (with the reason printed) when one fails. */
    bool create (const juce::File& folder, const std::vector<std::unique_ptr<SplitInput>>& jobs);

    /** Removes those left empty. */
    void removeEmpty();

private:
    juce::Array<juce::File> created;
};
} // namespace SplitPlan
} // namespace trisep
