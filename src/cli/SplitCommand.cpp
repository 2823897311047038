/*
 * Implements the split command, which writes each input's sines, transients and noise stems as
 * separate files. run validates -o and the stem and name options, has SplitPlan probe the inputs
 * and plan their targets, creates the output folders, then calls runJobs inside CommandRun.
 * splitFiles builds the same jobs from given files and a folder. runJobs reports inputs whose
 * probe failed, plans the rest and runs splitFile on them in parallel. splitFile writes each stem
 * through SafeOutputFile using a StreamingJob driving a SeparatorEngine. Every job's record goes
 * to the RunSummary, whether it failed or not.
 */
#include "cli/SplitCommand.h"

#include "audiofile/AudioFileLoader.h"
#include "audiofile/CarriedTags.h"
#include "audiofile/StandardStreams.h"
#include "cli/CommandRun.h"
#include "cli/ParallelRunner.h"
#include "cli/SeparatorEngine.h"
#include "cli/SplitPlan.h"
#include "cli/StemNaming.h"
#include "cli/StreamingJob.h"

#include <algorithm>
#include <cmath>

namespace trisep
{
namespace
{
constexpr int numStems = StemSeparator::numStems;

void fail (SplitInput& job, const juce::String& error, ProgressReporter& progress)
{
    // Returns void so callers can write return fail (...) in their own void functions.
    job.failed = true;
    job.record.ok = false;
    job.record.error = error;
    progress.message ("trisep: error: " + error);
}

/** The warnings and the line of a split file. */
void reportSplit (const SplitInput& job, const StreamingJob::Result& result,
                  const SplitSettings& settings, ProgressReporter& progress)
{
    const auto& name = job.record.input;
    // Warns only when automatic headroom actually lowered the gain. Example: a stem peak of 1.26
    // reads as +2.01 dBFS.
    if (job.job.headroom.automatic && result.headroomDb > 0.0)
        progress.message ("trisep: warning: " + name + ": the stems peak at +" +
                          juce::String (20.0 * std::log10 (result.peak), 2) +
                          " dBFS; every stem is " + "written " +
                          juce::String (result.headroomDb, 2) + " dB down (gain " +
                          juce::String (result.gain, 4) + "), so that " + job.format.describe() +
                          " does not clip them and they sum to the input at that gain");
    if (result.clipped > 0)
        progress.message ("trisep: warning: " + name + ": " + juce::String (result.clipped) +
                          " stem samples beyond full scale were clipped (--headroom auto, or "
                          "32-bit float WAV, keeps them)");

    // Example: 60 s of audio processed in 12 s reads as 5.0x real time. A zero processing time
    // shows 0.0 rather than dividing by zero.
    const double duration = (double)job.record.numSamples / job.info.sampleRate;
    const double seconds = job.record.processingSeconds;
    const auto speed = " (" + juce::String (duration, 2) + " s, " +
                       juce::String (job.info.numChannels) + " ch, " + juce::String (seconds, 2) +
                       " s, " + juce::String (seconds > 0.0 ? duration / seconds : 0.0, 1) +
                       "x real time)";
    const auto& first = job.targets[0];
    // With default names and all three stems the line shows one pattern: from
    // folder/song.sines.wav it prints folder/song.{sines,transients,noise}.wav. Otherwise every
    // output path is listed.
    if (settings.defaultNames && job.targets.size() == numStems)
        progress.fileDone (
            "split: " + name + " -> " + first.getParentDirectory().getFullPathName() +
            juce::File::getSeparatorString() +
            first.getFileNameWithoutExtension().upToLastOccurrenceOf (".", false, false) +
            ".{sines,transients,noise}" + job.format.getExtension() + speed);
    else
        progress.fileDone ("split: " + name + " -> " + job.record.outputs.joinIntoString (", ") +
                           speed);
}

/** Splits one planned input, its channels on up to `channelThreads` threads. */
void splitFile (SplitInput& job, const AudioFileLoader& loader, const SplitSettings& settings,
                const CommonOptions& options, int channelThreads, ProgressReporter& progress)
{
    const double startSeconds = progress.getElapsedSeconds();
    juce::String error;
    // Until the stems are in place: a failed run's cleanup elsewhere must not remove their
    // folders, which a nameless file being written does not keep from looking empty.
    std::vector<file_system::FolderHold> folders;
    if (!SplitPlan::holdFolders (job, folders, error))
        return fail (job, error, progress);
    // Declared before the job, whose writers write into them, so that they outlive it.
    std::vector<std::unique_ptr<SafeOutputFile>> outputs;
    std::vector<StreamingJob::Target> targets;
    // Where nameless files cannot be used, what a killed run left of this input's other stems
    // goes too, not only of those written now.
    for (const auto& other : job.others)
        SafeOutputFile::removeStaleTemporaries (other);
    // Targets are opened in order. If one fails, returning destroys the SafeOutputFiles already
    // opened, which unlink their temporaries since none was committed.
    for (size_t k = 0; k < (size_t)job.targets.size(); ++k)
    {
        outputs.push_back (std::make_unique<SafeOutputFile> (job.targets[(int)k], options.force));
        // The k-th target carries the k-th selected stem, so targets and settings.stems must list
        // stems in the same order.
        const int stem = settings.stems[k];
        targets.push_back (
            {outputs.back().get(), stem, job.tags.forPart (SplitCommand::getStemNames()[stem])});
        if (!outputs.back()->open (error))
            return fail (job, error, progress);
    }
    // An input whose reader was kept open since the probe reuses it; any other is opened only now,
    // when its turn comes.
    if (job.reader == nullptr && (job.reader = loader.open (job.input, error)) == nullptr)
        return fail (job, error, progress);

    SeparatorEngine engine (settings.quality, job.info.numChannels, job.info.sampleRate,
                            StreamingJob::chunkSamples, channelThreads);
    StreamingJob streaming (*job.reader, engine, job.job, progress, channelThreads);
    StreamingJob::Result result;
    const bool ok = streaming.run (targets, result);
    job.record.nonFiniteSamples = result.nonFinite;
    // A start past the end gets its own message with the usage hint. Other failures pass on the
    // job's own error.
    if (!ok)
        return fail (job,
                     result.startPastEnd
                         ? job.record.input + ": --start is past the end of the stream" +
                               CommandLine::helpHint()
                         : result.error,
                     progress);

    // The record is filled in only on success. A failed job keeps the figures planJob took from
    // the header.
    job.record.numSamples = result.kept;
    job.record.clippedSamples = result.clipped;
    job.record.outputFormat = job.format.describe();
    job.record.peak = result.peak;
    job.record.headroomDb = result.headroomDb;
    job.record.truncated = job.reader->isTruncated();
    job.record.ok = true;
    for (const auto& target : job.targets)
        job.record.outputs.add (target.getFullPathName());
    job.record.processingSeconds = progress.getElapsedSeconds() - startSeconds;
    reportSplit (job, result, settings, progress);
}

/** Fills in what a split of the probed `job` needs, and the progress it will report. */
void planJob (SplitInput& job, const SplitSettings& settings, int latency,
              ProgressReporter& progress)
{
    job.record.sampleRate = job.info.sampleRate;
    job.record.numChannels = job.info.numChannels;
    job.record.numSamples = job.info.numSamples;
    job.record.latencySamples = latency;
    job.job.format = job.format;
    // Without a headroom option, a Headroom is built from whether the output format stores
    // integers.
    job.job.headroom = settings.headroom.value_or (Headroom{job.format.isInteger(), 0.0});
    job.tags = CarriedTags::from (job.info, job.format);
    job.job.inputName = job.record.input;
    // Standard input keeps the name it was given. A file is shown by its file name alone, without
    // its folder.
    job.job.progressName =
        StandardStreams::isStandardInput (job.input) ? job.record.input : job.input.getFileName();
    // Expected work is added for every planned input before any runs, so overall progress is known
    // from the start.
    progress.addExpectedWork (StreamingJob::plannedWork (
        job.info, job.job, latency, InputRange::framePeriod, (int)settings.stems.size()));
}

/** Splits the planned inputs; those whose header failed are reported here. */
bool runJobs (std::vector<std::unique_ptr<SplitInput>>& jobs, const SplitSettings& settings,
              const CommonOptions& options, ProgressReporter& progress, RunSummary& summary)
{
    const AudioFileLoader loader;
    std::vector<SplitInput*> runnable;
    bool allOk = true;

    for (auto& job : jobs)
    {
        // An input whose header could not be read is recorded as failed here and never reaches the
        // runner.
        if (job->probeError.isNotEmpty())
        {
            fail (*job, job->probeError, progress);
            summary.add (job->record);
            allOk = false;
            continue;
        }
        planJob (*job, settings, getStemSeparatorLatency (settings.quality, job->info.sampleRate),
                 progress);
        runnable.push_back (job.get());
    }

    // Files run in parallel up to -j; threads left over go to the channels of each chunk.
    const int numJobs = (int)runnable.size();
    // Example: -j 8 with 3 files gives 3 file threads with 8 / 3 = 2 channel threads each. With
    // one file, all 8 go to its channels. With no runnable files, fileThreads stays 1 and the
    // runner gets no tasks.
    const int fileThreads = std::max (1, std::min (options.jobs, numJobs));
    const int channelThreads = std::max (1, options.jobs / fileThreads);
    ParallelRunner::run (numJobs, fileThreads,
                         [&] (int index)
                         {
                             auto& job = *runnable[(size_t)index];
                             splitFile (job, loader, settings, options, channelThreads, progress);
                             // Drops the job's reader as soon as its file is done, while other
                             // files may still be running.
                             job.reader.reset();
                             summary.add (job.record);
                         });

    for (const auto* job : runnable)
        allOk = allOk && !job->failed && !job->record.truncated;
    return allOk;
}

} // namespace

const juce::StringArray& SplitCommand::getStemNames()
{
    // A stem's index in this list is the number settings.stems holds for it.
    static const juce::StringArray names{"sines", "transients", "noise"};
    return names;
}

juce::Array<juce::File> SplitCommand::getStemFiles (const juce::File& input,
                                                    const juce::File& folder,
                                                    const juce::String& extension)
{
    juce::Array<juce::File> files;
    for (const auto& stem : getStemNames())
        files.add (
            folder.getChildFile (StandardStreams::baseName (input) + "." + stem + extension));
    return files;
}

bool SplitCommand::splitFiles (const juce::Array<juce::File>& inputs, const juce::File& folder,
                               const OutputFormat& format, const CommonOptions& options,
                               ProgressReporter& progress, RunSummary& summary, bool highQuality,
                               const InputRange& range)
{
    SplitSettings settings;
    settings.headroom = options.headroom;
    settings.quality = highQuality ? SeparatorQuality::high : SeparatorQuality::realtime;
    const AudioFileLoader loader;
    std::vector<std::unique_ptr<SplitInput>> jobs;
    for (const auto& input : inputs)
    {
        jobs.push_back (
            SplitPlan::probe (input, loader, range, (int)jobs.size() < SplitPlan::maxOpenInputs));
        jobs.back()->format = format;
        jobs.back()->targets = getStemFiles (input, folder, format.getExtension());
    }
    return runJobs (jobs, settings, options, progress, summary);
}

int SplitCommand::run (const CommandLineOptions& options)
{
    const auto& common = options.common;
    // Both given: the combination must be writable whatever the input.
    if (common.format.has_value() && common.encoding.has_value() &&
        !CommandRun::resolveFormat (common.format, common.encoding).has_value())
        return CommandLine::usageError;

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // -o is taken relative to the working directory.
    const auto folder = common.output.empty() ? cwd : cwd.getChildFile (common.output);
    if (folder.existsAsFile())
        return CommandRun::usageError ("-o " + juce::String (common.output) +
                                       ": is a file, not a folder");
    // A folder that does not exist yet but is named like an audio file is refused, since split
    // writes several files into a folder.
    if (!folder.isDirectory() && CommandRun::isAudioFileName (folder))
        return CommandRun::usageError ("-o " + juce::String (common.output) +
                                       ": split writes three stems into a folder; give a folder "
                                       "name, not an audio file name");

    SplitSettings settings;
    settings.headroom = common.headroom;
    settings.quality = options.quality;
    if (!options.split.stems.empty())
    {
        settings.stems.clear();
        // Stems are kept in the order sines, transients, noise whatever order they were listed in,
        // and a name listed twice counts once.
        for (int s = 0; s < numStems; ++s)
            if (std::find (options.split.stems.begin(), options.split.stems.end(),
                           getStemNames()[s].toStdString()) != options.split.stems.end())
                settings.stems.push_back (s);
    }

    settings.defaultNames = options.split.nameTemplate.empty();
    const auto& nameTemplate = settings.defaultNames ? std::string (StemNaming::defaultTemplate)
                                                     : options.split.nameTemplate;
    auto format = common.format;
    if (!settings.defaultNames)
        if (const auto exitCode =
                SplitPlan::checkNameTemplate (options, settings, nameTemplate, format))
            return *exitCode;

    std::vector<std::unique_ptr<SplitInput>> jobs;
    if (const auto exitCode =
            SplitPlan::planTargets (options, settings, nameTemplate, format, folder, jobs))
        return *exitCode;
    SplitPlan::CreatedFolders created;
    // If creation fails, folders made so far are removed when still empty.
    if (!created.create (folder, jobs))
    {
        created.removeEmpty();
        return 1;
    }

    const int exitCode = CommandRun::run (
        "split", common,
        [&] (ProgressReporter& progress, RunSummary& summary)
        {
            summary.setQuality (options.quality == SeparatorQuality::high   ? "high"
                                : options.quality == SeparatorQuality::best ? "best"
                                                                            : "realtime");
            if (common.headroom.has_value())
                summary.setHeadroom (common.headroom->automatic ? juce::var ("auto")
                                                                : juce::var (common.headroom->db));
            return runJobs (jobs, settings, common, progress, summary);
        });
    // Runs after every run, successful or not, so folders left empty by failed inputs do not stay
    // behind.
    created.removeEmpty();
    return exitCode;
}
} // namespace trisep
