/*
 * Plans a split before any audio is read. probe opens an input, reads its header and places the
 * requested range in it. checkNameTemplate tests --name against the number of stems and inputs and
 * may fix the format from a literal extension. planTargets then probes the inputs in order,
 * resolves each one's output format and expands the template for each stem, refusing collisions,
 * names outside the folder and outputs that would overwrite an input. holdFolders keeps a job's
 * target folders in place while it writes, and CreatedFolders records the folders the run had to
 * make so that removeEmpty can remove the empty ones afterwards.
 */
#include "cli/SplitPlan.h"

#include "audiofile/AudioFormats.h"

#include "audiofile/StandardStreams.h"
#include "cli/CommandRun.h"
#include "cli/SplitCommand.h"
#include "cli/StemNaming.h"

#include <algorithm>
#include <map>
#include <set>

namespace trisep
{
std::unique_ptr<SplitInput> SplitPlan::probe (const juce::File& input,
                                              const AudioFileLoader& loader,
                                              const InputRange& range, bool keepOpen)
{
    auto job = std::make_unique<SplitInput>();
    job->input = input;
    // The description is taken before opening, so every error below can name the input.
    job->record.input = StandardStreams::describe (input);
    juce::String error;
    job->reader = loader.open (input, error);
    // An unreadable input is not a usage error: the job still comes back, with probeError set, and
    // planTargets gives it no targets.
    if (job->reader == nullptr)
    {
        // Falls back to a generic reason when the loader gave none.
        job->probeError = error.isNotEmpty() ? error : job->record.input + ": unreadable";
        return job;
    }
    job->info = job->reader->getInfo();
    // Places the range against this file's sample rate and length, writing its bounds into
    // job.first and job.last; a failure keeps the reader and appends the help hint.
    if (!range.resolve (job->info.sampleRate, job->info.numSamples, job->record.input,
                        job->job.first, job->job.last, error))
        job->probeError = error + juce::String (CommandLine::helpHint());
    // Standard input is never closed, since it can be read only once; other inputs are closed
    // unless keepOpen and are opened again at their turn.
    if (!keepOpen && !StandardStreams::isStandardInput (input))
        job->reader.reset();
    return job;
}

// The checks run in order: syntax, then {stem} when more than one stem is written, then {name}
// when more than one input is given, then a literal extension. With the default three stems,
// "{name}.wav" fails on the second check and the message says "the 3 stems".
std::optional<int> SplitPlan::checkNameTemplate (const CommandLineOptions& options,
                                                 const SplitSettings& settings,
                                                 const std::string& nameTemplate,
                                                 std::optional<FileFormat>& format)
{
    const auto quoted = "--name '" + juce::String (nameTemplate) + "'";
    if (const auto reason = StemNaming::check (nameTemplate); !reason.empty())
        return CommandRun::usageError ("--name: " + juce::String (reason));
    if (settings.stems.size() > 1 && !StemNaming::uses (nameTemplate, "{stem}"))
        return CommandRun::usageError (quoted + " has no {stem}: the " +
                                       juce::String ((int)settings.stems.size()) +
                                       " stems of an input would all get the same name");
    if (options.inputs.size() > 1 && !StemNaming::uses (nameTemplate, "{name}"))
        return CommandRun::usageError (quoted + " has no {name}: the stems of the " +
                                       juce::String ((int)options.inputs.size()) +
                                       " inputs could not be told apart");
    // A literal extension fixes the format: a different --format is refused, the same one passes,
    // and an unset one is filled in for planTargets.
    if (const auto literal = StemNaming::literalFormat (nameTemplate); literal.has_value())
    {
        if (format.has_value() && *format != *literal)
            return CommandRun::usageError (quoted + ": its extension does not match --format");
        format = literal;
    }
    return std::nullopt;
}

std::optional<int>
SplitPlan::planTargets (const CommandLineOptions& options, const SplitSettings& settings,
                        const std::string& nameTemplate, const std::optional<FileFormat>& format,
                        const juce::File& folder, std::vector<std::unique_ptr<SplitInput>>& jobs)
{
    // Relative input paths are resolved against the working directory.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto quoted = "--name '" + juce::String (nameTemplate) + "'";
    const AudioFileLoader loader;
    // Maps each written output's full path to the input and stem that claimed it first, so that a
    // collision can name both sides.
    std::map<juce::String, juce::String> owners; // output path -> "input (stem)"
    std::set<juce::String> inputPaths;
    for (const auto& path : options.inputs)
    {
        // Readers stay open only while fewer than maxOpenInputs jobs are in `jobs`; later inputs
        // are closed by probe unless they are standard input.
        auto job = probe (StandardStreams::resolveInput (path, cwd), loader, options.range,
                          (int)jobs.size() < maxOpenInputs);
        inputPaths.insert (job->input.getFullPathName());
        // The input's own format, bit depth and float flag are passed to resolveFor together with
        // --format and the encoding; the resolved format decides the {ext} of every stem.
        const OutputFormat::Source source{AudioFormats::fromReaderName (job->info.formatName),
                                          job->info.bitsPerSample, job->info.floatingPoint};
        OutputFormat::resolveFor (format, options.common.encoding, source, job->format);
        // Unwritten stems are visited too, to record their names; a job whose probe failed gets no
        // targets and no others.
        for (int s = 0; s < StemSeparator::numStems && job->probeError.isEmpty(); ++s)
        {
            const auto& stem = SplitCommand::getStemNames()[s];
            const auto relative =
                StemNaming::expand (nameTemplate, StandardStreams::baseName (job->input), stem,
                                    job->format.getExtension());
            const bool written =
                std::find (settings.stems.begin(), settings.stems.end(), s) != settings.stems.end();
            // A stem that is not written goes into others only when its name stays inside the
            // folder; it takes no part in the collision check.
            if (!written)
            {
                if (relative.has_value())
                    job->others.add (folder.getChildFile (*relative));
                continue;
            }
            // For a written stem, a name outside the folder is a usage error; for instance
            // "{name}/{stem}.{ext}" with an input base name of ".." expands to "../sines.wav".
            if (!relative.has_value())
                return CommandRun::usageError (quoted + " would write " + "the " + stem + " of " +
                                               juce::String (path) + " outside the output folder");
            const auto target = folder.getChildFile (*relative);
            const auto owner = job->record.input + " (" + stem + ")";
            // emplace keeps the first claimant. With the default template, dir1/a.wav and
            // dir2/a.wav both expand to a.sines.wav, and the second input is refused; the --name
            // hint is added only when defaultNames is false.
            const auto [existing, added] = owners.emplace (target.getFullPathName(), owner);
            if (!added)
                return CommandRun::usageError (
                    juce::String (path) + " (" + stem + ") and " + existing->second +
                    " would both write " + target.getFullPathName() +
                    (settings.defaultNames ? juce::String()
                                           : juce::String (": give --name {name} and {stem}")));
            job->targets.add (target);
        }
        jobs.push_back (std::move (job));
    }
    // Runs only after every input is known, because a later input can be an earlier input's
    // target; paths are compared as full path strings.
    for (const auto& [target, owner] : owners)
        if (inputPaths.count (target) > 0)
            return CommandRun::usageError (target + " is an input and also a stem of " + owner);
    return std::nullopt;
}

bool SplitPlan::holdFolders (const SplitInput& job, std::vector<file_system::FolderHold>& holds,
                             juce::String& error)
{
    // The set removes duplicate parents, so each folder is held once.
    std::set<juce::String> parents;
    for (const auto& target : job.targets)
        parents.insert (target.getParentDirectory().getFullPathName());
    for (const auto& parent : parents)
    {
        const juce::File folder (parent);
        file_system::FolderHold hold;
        // Each round that finds the folder gone again is another run's removal of it.
        bool held = false;
        // Each round creates the folder if needed and tries to hold it; after 100 failed rounds
        // the job gives up.
        for (int attempt = 0; attempt < 100 && !held; ++attempt)
        {
            if (const auto made = CommandRun::makeFolder (folder); made.failed())
            {
                error = parent + ": cannot create the folder: " + made.getErrorMessage();
                return false;
            }
            held = hold.hold (folder);
        }
        if (!held)
        {
            error = parent + ": cannot create the folder: it is removed again each time";
            return false;
        }
        // Moved into holds, so the folder stays held for as long as the caller keeps that vector.
        holds.push_back (std::move (hold));
    }
    return true;
}

bool SplitPlan::CreatedFolders::create (const juce::File& folder,
                                        const std::vector<std::unique_ptr<SplitInput>>& jobs)
{
    // The output folder itself is included even when no job has a target.
    std::set<juce::String> parents{folder.getFullPathName()};
    for (const auto& job : jobs)
        for (const auto& target : job->targets)
            parents.insert (target.getParentDirectory().getFullPathName());
    for (const auto& parent : parents)
    {
        // Missing folders are listed before creating, so created holds only folders this run made,
        // intermediate ones included.
        created.addArray (CommandRun::missingFolders (juce::File (parent)));
        // Stops at the first failure; folders already listed stay in created, so removeEmpty can
        // still take them back.
        if (!CommandRun::createFolder (juce::File (parent)))
            return false;
    }
    return true;
}

void SplitPlan::CreatedFolders::removeEmpty()
{
    // Innermost first: a folder goes only once its sub-folders have gone.
    std::sort (created.begin(), created.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().length() > b.getFullPathName().length(); });
    for (const auto& f : created)
        CommandRun::removeIfEmpty ({f});
}
} // namespace trisep
