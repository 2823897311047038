#include "cli/SplitCommand.h"

#include "cli/AudioFileLoader.h"
#include "cli/AudioFileSaver.h"
#include "cli/CommandRun.h"
#include "cli/ParallelRunner.h"
#include "cli/StemSplitter.h"

#include <cmath>
#include <map>
#include <mutex>

namespace trisep
{
namespace
{
constexpr int numStems = 3;

/** Progress units for reading the input and for writing one stem, per sample and channel,
    against one unit per sample and channel of separation: measured shares of a run's time. */
constexpr double readUnitsPerSample = 0.03;
constexpr double writeUnitsPerSample = 0.12;

juce::int64 ioUnits (const AudioFileInfo& info, double perSample)
{
    return (juce::int64)std::ceil ((double)info.numSamples * info.numChannels * perSample);
}

/** One input on its way through the parallel channel tasks. */
struct FileJob
{
    juce::File input;
    AudioFileInfo info;
    FileRecord record;
    juce::Array<juce::File> targets;
    std::unique_ptr<SafeOutputFile> outputs[numStems];
    juce::AudioBuffer<float> audio;
    juce::AudioBuffer<float> stems[numStems];
    std::vector<const float*> inputPointers;
    std::vector<float*> stemPointers[numStems];
    std::once_flag loadOnce;
    bool failed = false;
    std::atomic<int> channelsLeft{0};
    double startSeconds = 0.0;
};

void fail (FileJob& job, const juce::String& error, ProgressReporter& progress)
{
    job.failed = true;
    job.record.ok = false;
    job.record.error = error;
    progress.message ("trisep: error: " + error);
}

void load (FileJob& job, const AudioFileLoader& loader, const CommonOptions& options,
           ProgressReporter& progress)
{
    job.startSeconds = progress.getElapsedSeconds();
    progress.setCurrentFile (job.input.getFileName());
    juce::String error;
    for (int s = 0; s < numStems; ++s)
    {
        job.outputs[s] = std::make_unique<SafeOutputFile> (job.targets[s], options.force);
        if (!job.outputs[s]->open (error))
        {
            fail (job, error, progress);
            return;
        }
    }
    if (!loader.load (job.input, job.audio, job.info, error))
    {
        fail (job, error, progress);
        return;
    }

    progress.addDoneWork (ioUnits (job.info, readUnitsPerSample), 0.0);
    job.record.nonFiniteSamples = AudioFileLoader::replaceNonFinite (job.audio);
    if (job.record.nonFiniteSamples > 0)
        progress.message ("trisep: warning: " + job.input.getFullPathName() + ": " +
                          juce::String (job.record.nonFiniteSamples) +
                          " non-finite samples (NaN or infinity) processed as 0");

    const int channels = job.info.numChannels;
    const int length = (int)job.info.numSamples;
    for (int ch = 0; ch < channels; ++ch)
        job.inputPointers.push_back (job.audio.getReadPointer (ch));
    for (int s = 0; s < numStems; ++s)
    {
        job.stems[s].setSize (channels, length);
        for (int ch = 0; ch < channels; ++ch)
            job.stemPointers[s].push_back (job.stems[s].getWritePointer (ch));
    }
}

void finish (FileJob& job, const OutputFormat& format, ProgressReporter& progress,
             RunSummary& summary)
{
    if (!job.failed)
    {
        juce::String error;
        for (int s = 0; s < numStems && !job.failed; ++s)
        {
            if (AudioFileSaver::save (*job.outputs[s], job.stems[s], job.info.sampleRate, format,
                                      job.record.clippedSamples, error))
                job.record.outputs.add (job.targets[s].getFullPathName());
            else
                fail (job, error, progress);
            progress.addDoneWork (ioUnits (job.info, writeUnitsPerSample), 0.0);
        }
    }
    else
    {
        progress.addDoneWork (ioUnits (job.info, readUnitsPerSample) +
                                  ioUnits (job.info, numStems * writeUnitsPerSample),
                              0.0);
    }
    if (!job.failed)
    {
        job.record.ok = true;
        job.record.processingSeconds = progress.getElapsedSeconds() - job.startSeconds;
        if (job.record.clippedSamples > 0)
            progress.message ("trisep: warning: " + job.input.getFullPathName() + ": " +
                              juce::String (job.record.clippedSamples) +
                              " stem samples beyond full scale were clipped (write 32-bit "
                              "float WAV to keep them)");

        const double duration = (double)job.info.numSamples / job.info.sampleRate;
        const double seconds = job.record.processingSeconds;
        progress.fileDone (
            "split: " + job.input.getFullPathName() + " -> " +
            job.targets[0].getParentDirectory().getFullPathName() + "/" +
            job.targets[0].getFileNameWithoutExtension().upToLastOccurrenceOf (".", false, false) +
            ".{sines,transients,noise}" + format.getExtension() + " (" +
            juce::String (duration, 2) + " s, " + juce::String (job.info.numChannels) + " ch, " +
            juce::String (seconds, 2) + " s, " +
            juce::String (seconds > 0.0 ? duration / seconds : 0.0, 1) + "x real time)");
    }
    summary.add (job.record);

    for (auto& output : job.outputs)
        output.reset();
    job.audio.setSize (0, 0);
    for (auto& stem : job.stems)
        stem.setSize (0, 0);
}
} // namespace

const juce::StringArray& SplitCommand::getStemNames()
{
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
            folder.getChildFile (input.getFileNameWithoutExtension() + "." + stem + extension));
    return files;
}

bool SplitCommand::splitFiles (const juce::Array<juce::File>& inputs, const juce::File& folder,
                               const OutputFormat& format, const CommonOptions& options,
                               ProgressReporter& progress, RunSummary& summary)
{
    const AudioFileLoader loader;
    std::vector<std::unique_ptr<FileJob>> jobs;
    std::map<double, int> latencies;
    bool allOk = true;

    for (const auto& input : inputs)
    {
        auto job = std::make_unique<FileJob>();
        job->input = input;
        job->record.input = input.getFullPathName();
        juce::String error;
        if (!loader.probe (input, job->info, error))
        {
            fail (*job, error, progress);
            summary.add (job->record);
            allOk = false;
            continue;
        }
        auto latency = latencies.find (job->info.sampleRate);
        if (latency == latencies.end())
            latency =
                latencies
                    .emplace (job->info.sampleRate, StemSplitter::getLatency (job->info.sampleRate))
                    .first;
        job->record.sampleRate = job->info.sampleRate;
        job->record.numChannels = job->info.numChannels;
        job->record.numSamples = job->info.numSamples;
        job->record.latencySamples = latency->second;
        job->targets = getStemFiles (input, folder, format.getExtension());
        job->channelsLeft = job->info.numChannels;
        progress.addExpectedWork (
            StemSplitter::getWorkSamples (job->info.numSamples, latency->second) *
                job->info.numChannels +
            ioUnits (job->info, readUnitsPerSample) +
            numStems * ioUnits (job->info, writeUnitsPerSample));
        jobs.push_back (std::move (job));
    }

    struct Task
    {
        FileJob* job;
        int channel;
    };
    std::vector<Task> tasks;
    for (auto& job : jobs)
        for (int ch = 0; ch < job->info.numChannels; ++ch)
            tasks.push_back ({job.get(), ch});

    ParallelRunner::run (
        (int)tasks.size(), options.jobs,
        [&] (int index)
        {
            FileJob* job = tasks[(size_t)index].job;
            const int channel = tasks[(size_t)index].channel;
            std::call_once (job->loadOnce, [&] { load (*job, loader, options, progress); });
            const auto work =
                StemSplitter::getWorkSamples (job->info.numSamples, job->record.latencySamples);
            if (job->failed)
            {
                progress.addDoneWork (work, 0.0);
            }
            else
            {
                // Speed counts the file's audio, not the added silence.
                const double secondsPerUnit = (double)job->info.numSamples / (double)work /
                                              (job->info.sampleRate * job->info.numChannels);
                StemSplitter::split (job->inputPointers[(size_t)channel], (int)job->info.numSamples,
                                     job->info.sampleRate, job->stemPointers[0][(size_t)channel],
                                     job->stemPointers[1][(size_t)channel],
                                     job->stemPointers[2][(size_t)channel],
                                     [&] (int n) { progress.addDoneWork (n, n * secondsPerUnit); });
            }
            if (--job->channelsLeft == 0)
                finish (*job, format, progress, summary);
        });

    for (auto& job : jobs)
        allOk = allOk && !job->failed;
    return allOk;
}

int SplitCommand::run (const CommandLineOptions& options)
{
    const auto& common = options.common;
    const auto format = CommandRun::resolveFormat (common.format, common.encoding);
    if (!format.has_value())
        return CommandLine::usageError;

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto folder = common.output.empty() ? cwd : cwd.getChildFile (common.output);
    if (folder.existsAsFile())
        return CommandRun::usageError ("-o " + juce::String (common.output) +
                                       ": is a file, not a folder");
    if (!folder.isDirectory() && CommandRun::isAudioFileName (folder))
        return CommandRun::usageError ("-o " + juce::String (common.output) +
                                       ": split writes three stems into a folder; give a folder "
                                       "name, not an audio file name");

    juce::Array<juce::File> inputs;
    std::map<juce::String, juce::String> stemOwners;
    for (const auto& path : options.inputs)
    {
        const auto input = cwd.getChildFile (path);
        for (const auto& stem : getStemFiles (input, folder, format->getExtension()))
        {
            const auto [owner, added] =
                stemOwners.emplace (stem.getFullPathName(), input.getFullPathName());
            if (!added)
                return CommandRun::usageError (juce::String (path) + " and " + owner->second +
                                               " would both write " + stem.getFullPathName());
        }
        inputs.add (input);
    }
    for (const auto& input : inputs)
    {
        if (const auto owner = stemOwners.find (input.getFullPathName()); owner != stemOwners.end())
            return CommandRun::usageError (input.getFullPathName() +
                                           " is an input and also a stem of " + owner->second);
    }

    const auto created = CommandRun::missingFolders (folder);
    if (!CommandRun::createFolder (folder))
        return 1;

    const int exitCode =
        CommandRun::run ("split", common,
                         [&] (ProgressReporter& progress, RunSummary& summary) {
                             return splitFiles (inputs, folder, *format, common, progress, summary);
                         });
    CommandRun::removeIfEmpty (created);
    return exitCode;
}
} // namespace trisep
