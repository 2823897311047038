#include "cli/SplitCommand.h"

#include "cli/AudioFileLoader.h"
#include "cli/AudioFileSaver.h"
#include "cli/CommandRun.h"
#include "cli/HighQualitySplitter.h"
#include "cli/ParallelRunner.h"
#include "cli/StandardStreams.h"
#include "cli/StemSplitter.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace trisep
{
namespace
{
constexpr int numStems = StemSplitter::numStems;

/** Samples per channel read, separated and written at a time: large enough that handing a
    chunk's channels to threads costs nothing measurable, small enough that memory stays a few
    MiB per channel whatever the file's length. */
constexpr int chunkSamples = 65536;

/** One input on its way through. */
struct FileJob
{
    juce::File input;
    AudioFileInfo info;
    FileRecord record;
    juce::Array<juce::File> targets;
    bool failed = false;
    std::unique_ptr<AudioFileReader> reader; // stdin's, opened once when probed
    juce::int64 first = 0, last = -1;        // the range split, last exclusive or -1
    juce::int64 work = 0;                    // samples per channel the separator will process
};

void fail (FileJob& job, const juce::String& error, ProgressReporter& progress)
{
    job.failed = true;
    job.record.ok = false;
    job.record.error = error;
    progress.message ("trisep: error: " + error);
}

/** Reads the input a chunk at a time, separates the chunk's channels in parallel on up to
    `channelThreads` threads and appends the stems to their files. */
void splitFile (FileJob& job, const AudioFileLoader& loader, const OutputFormat& format,
                const CommonOptions& options, int channelThreads, ProgressReporter& progress,
                StemSplitter::Factory makeSplitter)
{
    const double startSeconds = progress.getElapsedSeconds();
    progress.setCurrentFile (job.input.getFileName());
    const int channels = job.info.numChannels;
    const auto work = job.work;
    bool workCounted = false;
    auto abandon = [&] (const juce::String& error)
    {
        fail (job, error, progress);
        if (!workCounted)
            progress.addDoneWork (work * channels, 0.0);
    };

    juce::String error;
    // Declared before the savers, which write into them, so that they outlive the savers.
    std::unique_ptr<SafeOutputFile> outputs[numStems];
    for (int s = 0; s < numStems; ++s)
    {
        outputs[s] = std::make_unique<SafeOutputFile> (job.targets[s], options.force);
        if (!outputs[s]->open (error))
            return abandon (error);
    }
    auto reader = job.reader != nullptr ? std::move (job.reader)
                                        : loader.openReader (job.input, job.info, error);
    if (reader == nullptr)
        return abandon (error);

    std::vector<std::unique_ptr<AudioFileSaver>> savers;
    for (int s = 0; s < numStems; ++s)
    {
        savers.push_back (std::make_unique<AudioFileSaver> (*outputs[s], format));
        if (!savers.back()->start (job.info.sampleRate, channels, error))
            return abandon (error);
    }

    std::vector<std::unique_ptr<StemSplitter>> splitters;
    for (int ch = 0; ch < channels; ++ch)
        splitters.push_back (makeSplitter (job.info.sampleRate));
    const int latency = splitters.front()->getLatency();

    // A range is read with context (see InputRange) and only its own stems kept: `skip` stem
    // samples before it, then at most `keep`.
    juce::int64 skip = 0, keep = -1, kept = 0;
    if (job.first > 0 || job.last >= 0)
    {
        const auto readFrom = InputRange::warmUpStart (job.first, latency, job.info.sampleRate,
                                                       InputRange::framePeriod);
        skip = job.first - readFrom;
        keep = job.last >= 0 ? job.last - job.first : -1;
        reader->setRange (readFrom, job.last >= 0 ? job.last + latency : -1);
    }

    juce::AudioBuffer<float> chunk (channels, chunkSamples);
    juce::AudioBuffer<float> stems[numStems];
    const int stemRoom = std::max (chunkSamples, latency) + StemSplitter::blockSize;
    for (auto& stem : stems)
        stem.setSize (channels, stemRoom);
    std::vector<int> written ((size_t)channels, 0);

    // Speed counts the file's audio, not the added silence.
    const double secondsPerUnit =
        work > latency ? (double)(work - latency) / (double)work / (job.info.sampleRate * channels)
                       : 1.0 / (job.info.sampleRate * channels);
    juce::int64 unitsDone = 0;

    // Runs every channel's separator on the chunk (or, with n < 0, flushes them) and appends
    // what they give to the stem files.
    auto separate = [&] (int n)
    {
        ParallelRunner::run (channels, channelThreads,
                             [&] (int ch)
                             {
                                 float* const parts[numStems] = {stems[0].getWritePointer (ch),
                                                                 stems[1].getWritePointer (ch),
                                                                 stems[2].getWritePointer (ch)};
                                 auto& splitter = *splitters[(size_t)ch];
                                 written[(size_t)ch] =
                                     n >= 0 ? splitter.process (chunk.getReadPointer (ch), n, parts)
                                            : splitter.finish (parts);
                             });
        const int units = n >= 0 ? n : latency;
        progress.addDoneWork ((juce::int64)units * channels,
                              (double)units * channels * secondsPerUnit);
        unitsDone += units;
        jassert (std::all_of (written.begin(), written.end(),
                              [&] (int w) { return w == written.front(); }));
        const int from = (int)std::min<juce::int64> (skip, written.front());
        skip -= from;
        auto count = (juce::int64) (written.front() - from);
        if (keep >= 0)
            count = std::min (count, keep - kept);
        kept += std::max<juce::int64> (0, count);
        for (int s = 0; s < numStems && count > 0; ++s)
        {
            const juce::AudioBuffer<float> view (stems[s].getArrayOfWritePointers(), channels, from,
                                                 (int)count);
            if (!savers[(size_t)s]->write (view, (int)count, error))
                return false;
        }
        return true;
    };

    bool ok = true;
    for (int n = reader->read (chunk); ok && n > 0; n = reader->read (chunk))
    {
        job.record.nonFiniteSamples += AudioFileLoader::replaceNonFinite (chunk, n);
        ok = separate (n);
    }
    ok = ok && separate (-1);
    if (ok && job.first > 0 && reader->getPosition() <= job.first)
    {
        ok = false;
        error = StandardStreams::describe (job.input) + ": --start is past the end of the stream" +
                CommandLine::helpHint();
    }
    for (int s = 0; ok && s < numStems; ++s)
        ok = savers[(size_t)s]->finish (error);

    // The header's length was only expected: settle the progress with what was read.
    progress.addDoneWork (std::max<juce::int64> (0, work - unitsDone) * channels, 0.0);
    workCounted = true;
    if (!ok)
        return abandon (error);

    job.record.numSamples = kept;
    const auto inputName = StandardStreams::describe (job.input);
    for (auto& saver : savers)
        job.record.clippedSamples += saver->getClippedSamples();
    if (job.record.nonFiniteSamples > 0)
        progress.message ("trisep: warning: " + inputName + ": " +
                          juce::String (job.record.nonFiniteSamples) +
                          " non-finite samples (NaN or infinity) processed as 0");
    if (const auto warning = reader->getWarning(); warning.isNotEmpty())
        progress.message ("trisep: warning: " + warning);
    job.record.truncated = reader->isTruncated();
    job.record.ok = true;
    for (const auto& target : job.targets)
        job.record.outputs.add (target.getFullPathName());
    job.record.processingSeconds = progress.getElapsedSeconds() - startSeconds;
    if (job.record.clippedSamples > 0)
        progress.message ("trisep: warning: " + inputName + ": " +
                          juce::String (job.record.clippedSamples) +
                          " stem samples beyond full scale were clipped (write 32-bit "
                          "float WAV to keep them)");

    const double duration = (double)job.record.numSamples / job.info.sampleRate;
    const double seconds = job.record.processingSeconds;
    progress.fileDone (
        "split: " + inputName + " -> " + job.targets[0].getParentDirectory().getFullPathName() +
        "/" +
        job.targets[0].getFileNameWithoutExtension().upToLastOccurrenceOf (".", false, false) +
        ".{sines,transients,noise}" + format.getExtension() + " (" + juce::String (duration, 2) +
        " s, " + juce::String (channels) + " ch, " + juce::String (seconds, 2) + " s, " +
        juce::String (seconds > 0.0 ? duration / seconds : 0.0, 1) + "x real time)");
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
            folder.getChildFile (StandardStreams::baseName (input) + "." + stem + extension));
    return files;
}

bool SplitCommand::splitFiles (const juce::Array<juce::File>& inputs, const juce::File& folder,
                               const OutputFormat& format, const CommonOptions& options,
                               ProgressReporter& progress, RunSummary& summary, bool highQuality,
                               const InputRange& range)
{
    // The one place the quality chooses: both separators have the same interface.
    const StemSplitter::Factory makeSplitter =
        highQuality ? &HighQualitySplitter::create : &StemSplitter::create;
    using LatencyAt = int (*) (double sampleRate);
    const LatencyAt getLatency = highQuality ? &HighQualitySplitter::getLatency
                                             : static_cast<LatencyAt> (&StemSplitter::getLatency);
    const AudioFileLoader loader;
    std::vector<std::unique_ptr<FileJob>> jobs;
    std::map<double, int> latencies;
    bool allOk = true;

    for (const auto& input : inputs)
    {
        auto job = std::make_unique<FileJob>();
        job->input = input;
        job->record.input = StandardStreams::describe (input);
        juce::String error;
        // stdin can be opened once: its reader is kept for the split.
        const bool opened =
            StandardStreams::isStandardInput (input)
                ? (job->reader = loader.openReader (input, job->info, error)) != nullptr
                : loader.probe (input, job->info, error);
        if (opened && !range.resolve (job->info.sampleRate, job->info.numSamples, job->record.input,
                                      job->first, job->last, error))
            error += juce::String (CommandLine::helpHint());
        if (error.isNotEmpty())
        {
            fail (*job, error, progress);
            summary.add (job->record);
            allOk = false;
            continue;
        }
        auto latency = latencies.find (job->info.sampleRate);
        if (latency == latencies.end())
            latency =
                latencies.emplace (job->info.sampleRate, getLatency (job->info.sampleRate)).first;
        job->record.sampleRate = job->info.sampleRate;
        job->record.numChannels = job->info.numChannels;
        job->record.numSamples = job->info.numSamples;
        job->record.latencySamples = latency->second;
        job->targets = getStemFiles (input, folder, format.getExtension());
        auto toRead = job->info.numSamples;
        if (job->first > 0 || job->last >= 0)
            toRead = std::max<juce::int64> (
                0, (job->last >= 0 ? std::min (job->last, toRead) : toRead) -
                       InputRange::warmUpStart (job->first, latency->second, job->info.sampleRate,
                                                InputRange::framePeriod));
        job->work = StemSplitter::getWorkSamples (toRead, latency->second);
        progress.addExpectedWork (job->work * job->info.numChannels);
        jobs.push_back (std::move (job));
    }

    // Files run in parallel up to -j; threads left over go to the channels of each chunk.
    const int numJobs = (int)jobs.size();
    const int fileThreads = std::max (1, std::min (options.jobs, numJobs));
    const int channelThreads = std::max (1, options.jobs / fileThreads);
    ParallelRunner::run (numJobs, fileThreads,
                         [&] (int index)
                         {
                             auto& job = *jobs[(size_t)index];
                             splitFile (job, loader, format, options, channelThreads, progress,
                                        makeSplitter);
                             summary.add (job.record);
                         });

    for (auto& job : jobs)
        allOk = allOk && !job->failed && !job->record.truncated;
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
        const auto input = StandardStreams::resolveInput (path, cwd);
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
                         [&] (ProgressReporter& progress, RunSummary& summary)
                         {
                             summary.setQuality (options.highQuality ? "high" : "realtime");
                             return splitFiles (inputs, folder, *format, common, progress, summary,
                                                options.highQuality, options.range);
                         });
    CommandRun::removeIfEmpty (created);
    return exitCode;
}
} // namespace trisep
