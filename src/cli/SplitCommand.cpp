#include "cli/SplitCommand.h"

#include "cli/AudioFileLoader.h"
#include "cli/AudioFileSaver.h"
#include "cli/CommandRun.h"
#include "cli/FlacTags.h"
#include "cli/HighQualitySplitter.h"
#include "cli/ParallelRunner.h"
#include "cli/StagingFile.h"
#include "cli/StandardStreams.h"
#include "cli/StemNaming.h"
#include "cli/StemSplitter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace trisep
{
namespace
{
constexpr int numStems = StemSplitter::numStems;

/** Samples per channel read, separated and written at a time: large enough that handing a
    chunk's channels to threads costs nothing measurable, small enough that memory stays a few
    MiB per channel whatever the file's length. */
constexpr int chunkSamples = 65536;

/** Samples of a stem read back from its scratch file and written per unit of progress: the
    conversion runs many times faster than the separation, whose unit is one sample. */
constexpr int convertedSamplesPerUnit = 8;

/** What a split writes, the same for every input. */
struct Settings
{
    std::vector<int> stems{0, 1, 2}; // indexes into getStemNames(), in that order
    std::optional<Headroom> headroom;
    bool highQuality = false;
    bool defaultNames = true;
};

/** One input on its way through. */
struct FileJob
{
    juce::File input;
    AudioFileInfo info;
    juce::String probeError; // the header could not be read: nothing more is done
    OutputFormat format;
    Headroom headroom;
    juce::Array<juce::File> targets; // one per written stem
    FileRecord record;
    juce::int64 conversionWork = 0;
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

/** The tags that every format names: the Vorbis comment, JUCE's key for an Ogg file's, and the
    WAV INFO chunk's. */
struct TagName
{
    const char* vorbis;
    const char* ogg;
    const char* riff;
};
const TagName tagNames[] = {
    {"TITLE", juce::OggVorbisAudioFormat::id3title, juce::WavAudioFormat::riffInfoTitle},
    {"ARTIST", juce::OggVorbisAudioFormat::id3artist, juce::WavAudioFormat::riffInfoArtist},
    {"ALBUM", juce::OggVorbisAudioFormat::id3album, juce::WavAudioFormat::riffInfoProductName},
    {"COMMENT", juce::OggVorbisAudioFormat::id3comment, juce::WavAudioFormat::riffInfoComment},
    {"DATE", juce::OggVorbisAudioFormat::id3date, juce::WavAudioFormat::riffInfoDateCreated},
    {"GENRE", juce::OggVorbisAudioFormat::id3genre, juce::WavAudioFormat::riffInfoGenre},
    {"TRACKNUMBER", juce::OggVorbisAudioFormat::id3trackNumber,
     juce::WavAudioFormat::riffInfoTrackNumber}};

/** What the outputs of one input carry over from it. */
struct CarriedTags
{
    juce::StringPairArray chunks; // for a WAV: its chunks or INFO tags; for an AIFF: markers
    juce::StringArray flac;       // for a FLAC: Vorbis comments
};

/** The input's tags in the form the output format takes: a WAV's chunks into a WAV, a FLAC's
    comments into a FLAC, an AIFF's markers into an AIFF, and the common tags (title, artist,
    ...) across WAV, FLAC and Ogg Vorbis. */
CarriedTags carriedTags (const AudioFileReader& reader, const AudioFileInfo& info,
                         const OutputFormat& format)
{
    CarriedTags carried;
    const auto source = formatFromReaderName (info.formatName);
    const bool fromOgg = info.formatName.containsIgnoreCase ("ogg");
    // From the file the reader has open: for stdin that is its copy, never the pipe again.
    const auto flacComments =
        source == FileFormat::flac ? FlacTags::read (reader.getFile()) : juce::StringArray();
    auto vorbisValue = [&] (const char* name)
    {
        for (const auto& comment : flacComments)
            if (comment.upToFirstOccurrenceOf ("=", false, false).equalsIgnoreCase (name))
                return comment.fromFirstOccurrenceOf ("=", false, false);
        return juce::String();
    };
    if (format.format == FileFormat::wav)
    {
        if (source == FileFormat::wav)
            carried.chunks = info.metadata;
        for (const auto& tag : tagNames)
        {
            const auto value =
                fromOgg ? info.metadata.getValue (tag.ogg, {}) : vorbisValue (tag.vorbis);
            if (value.isNotEmpty())
                carried.chunks.set (tag.riff, value);
        }
    }
    else if (format.format == FileFormat::aiff && source == FileFormat::aiff)
    {
        // JUCE reads and writes an AIFF's markers, their comments and its instrument chunk;
        // its text chunks (name, author, annotation) it neither reads nor writes.
        carried.chunks = info.metadata;
    }
    else if (format.format == FileFormat::flac)
    {
        carried.flac = flacComments;
        for (const auto& tag : tagNames)
        {
            const auto value = fromOgg                     ? info.metadata.getValue (tag.ogg, {})
                               : source == FileFormat::wav ? info.metadata.getValue (tag.riff, {})
                                                           : juce::String();
            if (value.isNotEmpty())
                carried.flac.add (juce::String (tag.vorbis) + "=" + value);
        }
    }
    return carried;
}

/** Reads the input a chunk at a time, separates the chunk's channels in parallel on up to
    `channelThreads` threads and appends the stems to their files. With automatic headroom the
    stems go to scratch files first, and are written with the gain their peak asks for once the
    whole input has been separated: one separation, memory independent of the length. */
void splitFile (FileJob& job, const AudioFileLoader& loader, const Settings& settings,
                const CommonOptions& options, int channelThreads, ProgressReporter& progress,
                StemSplitter::Factory makeSplitter)
{
    const double startSeconds = progress.getElapsedSeconds();
    const auto inputName = StandardStreams::describe (job.input);
    progress.setCurrentFile (
        StandardStreams::isStandardInput (job.input) ? inputName : job.input.getFileName());
    const int channels = job.info.numChannels;
    const int numOut = (int)settings.stems.size();
    const bool staged = job.headroom.automatic;
    const auto work = job.work;
    bool workCounted = false;
    juce::int64 conversionUnitsDone = 0;
    auto settleProgress = [&]
    {
        if (!workCounted)
            progress.addDoneWork (work * channels + job.conversionWork - conversionUnitsDone, 0.0);
        workCounted = true;
    };
    auto abandon = [&] (const juce::String& error)
    {
        fail (job, error, progress);
        settleProgress();
    };

    juce::String error;
    // Declared before the savers, which write into them, so that they outlive the savers.
    std::vector<std::unique_ptr<SafeOutputFile>> outputs;
    for (const auto& target : job.targets)
    {
        outputs.push_back (std::make_unique<SafeOutputFile> (target, options.force));
        if (!outputs.back()->open (error))
            return abandon (error);
    }
    auto reader = job.reader != nullptr ? std::move (job.reader)
                                        : loader.openReader (job.input, job.info, error);
    if (reader == nullptr)
        return abandon (error);

    const auto tags = carriedTags (*reader, job.info, job.format);
    std::vector<std::unique_ptr<AudioFileSaver>> savers;
    auto startSavers = [&]
    {
        for (int k = 0; k < numOut; ++k)
        {
            savers.push_back (std::make_unique<AudioFileSaver> (*outputs[(size_t)k], job.format));
            if (!savers.back()->start (job.info.sampleRate, channels, error, job.info.channelLayout,
                                       tags.chunks, tags.flac))
                return false;
        }
        return true;
    };
    std::vector<std::unique_ptr<StagingFile>> staging;
    if (staged)
    {
        for (int k = 0; k < numOut; ++k)
        {
            staging.push_back (std::make_unique<StagingFile>());
            // Beside the temporary output (the folder a symbolic link leads to); a pipe or a
            // device has no folder of its own.
            const auto& output = *outputs[(size_t)k];
            const auto folder = output.isStream()
                                    ? juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    : juce::File (output.getTemporaryPath()).getParentDirectory();
            if (!staging.back()->open (folder, channels, error))
                return abandon (error);
        }
    }
    else if (!startSavers())
    {
        return abandon (error);
    }
    float gain = Headroom::gainFor (job.headroom.db);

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
    float peak = 0.0f;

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
        auto wanted = (juce::int64) (written.front() - from);
        if (keep >= 0)
            wanted = std::min (wanted, keep - kept);
        if (wanted <= 0)
            return true;
        const int count = (int)wanted;
        kept += count;
        // Every stem counts for the peak, written or not: the gain of a file is then the same
        // whichever stems a run writes, and stems of separate runs still sum to the input. Only
        // the kept range counts: what lies outside it is never written.
        for (auto& stem : stems)
            peak = std::max (peak, stem.getMagnitude (from, count));
        for (int k = 0; k < numOut; ++k)
        {
            juce::AudioBuffer<float> view (
                stems[settings.stems[(size_t)k]].getArrayOfWritePointers(), channels, from, count);
            if (staged)
            {
                if (!staging[(size_t)k]->append (view, count, error))
                    return false;
                continue;
            }
            if (gain != 1.0f)
                view.applyGain (gain);
            if (!savers[(size_t)k]->write (view, count, error))
                return false;
        }
        return true;
    };

    // Writes each scratch file into its output with the gain, a chunk at a time.
    auto convert = [&]
    {
        juce::int64 converted = 0;
        for (int k = 0; k < numOut; ++k)
        {
            auto& source = *staging[(size_t)k];
            if (!source.rewind (error))
                return false;
            for (int n; (n = source.read (chunk, error)) != 0;)
            {
                if (n < 0)
                    return false;
                if (gain != 1.0f)
                    chunk.applyGain (0, n, gain);
                if (!savers[(size_t)k]->write (chunk, n, error))
                    return false;
                converted += n;
                // Capped at the expected work: a stream's length was unknown when it was planned.
                const auto units =
                    std::min (job.conversionWork, converted * channels / convertedSamplesPerUnit);
                progress.addDoneWork (units - conversionUnitsDone, 0.0);
                conversionUnitsDone = units;
            }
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
        error = inputName + ": --start is past the end of the stream" + CommandLine::helpHint();
    }
    // The header's length was only expected: settle the separation's progress with what was
    // read.
    progress.addDoneWork (std::max<juce::int64> (0, work - unitsDone) * channels, 0.0);
    if (ok && staged)
    {
        job.headroom.db = Headroom::reductionForPeak (peak);
        gain = Headroom::gainFor (job.headroom.db);
        ok = startSavers() && convert();
    }
    for (int k = 0; ok && k < numOut; ++k)
        ok = savers[(size_t)k]->finish (error);

    progress.addDoneWork (job.conversionWork - conversionUnitsDone, 0.0);
    workCounted = true;
    if (!ok)
        return abandon (error);

    job.record.numSamples = kept;
    for (auto& saver : savers)
        job.record.clippedSamples += saver->getClippedSamples();
    job.record.outputFormat = job.format.describe();
    job.record.peak = peak;
    job.record.headroomDb = job.headroom.db;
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
    if (staged && job.headroom.db > 0.0)
        progress.message ("trisep: warning: " + inputName + ": the stems peak at +" +
                          juce::String (20.0 * std::log10 (peak), 2) + " dBFS; every stem is " +
                          "written " + juce::String (job.headroom.db, 2) + " dB down (gain " +
                          juce::String (gain, 4) + "), so that " + job.format.describe() +
                          " does not clip them and they sum to the input at that gain");
    if (job.record.clippedSamples > 0)
        progress.message ("trisep: warning: " + inputName + ": " +
                          juce::String (job.record.clippedSamples) +
                          " stem samples beyond full scale were clipped (--headroom auto, or "
                          "32-bit float WAV, keeps them)");

    const double duration = (double)job.record.numSamples / job.info.sampleRate;
    const double seconds = job.record.processingSeconds;
    const auto speed = " (" + juce::String (duration, 2) + " s, " + juce::String (channels) +
                       " ch, " + juce::String (seconds, 2) + " s, " +
                       juce::String (seconds > 0.0 ? duration / seconds : 0.0, 1) + "x real time)";
    if (settings.defaultNames && numOut == numStems)
        progress.fileDone (
            "split: " + inputName + " -> " + job.targets[0].getParentDirectory().getFullPathName() +
            "/" +
            job.targets[0].getFileNameWithoutExtension().upToLastOccurrenceOf (".", false, false) +
            ".{sines,transients,noise}" + job.format.getExtension() + speed);
    else
        progress.fileDone ("split: " + inputName + " -> " +
                           job.record.outputs.joinIntoString (", ") + speed);
}

/** Splits the planned inputs; those whose header failed are reported here. */
bool runJobs (std::vector<std::unique_ptr<FileJob>>& jobs, const Settings& settings,
              const CommonOptions& options, ProgressReporter& progress, RunSummary& summary)
{
    // The one place the quality chooses: both separators have the same interface.
    const StemSplitter::Factory makeSplitter =
        settings.highQuality ? &HighQualitySplitter::create : &StemSplitter::create;
    using LatencyAt = int (*) (double sampleRate);
    const LatencyAt getLatency = settings.highQuality
                                     ? &HighQualitySplitter::getLatency
                                     : static_cast<LatencyAt> (&StemSplitter::getLatency);
    const AudioFileLoader loader;
    std::vector<FileJob*> runnable;
    std::map<double, int> latencies;
    bool allOk = true;

    for (auto& job : jobs)
    {
        if (job->probeError.isNotEmpty())
        {
            fail (*job, job->probeError, progress);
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
        job->headroom = settings.headroom.value_or (Headroom{job->format.isInteger(), 0.0});
        // A range reads from its warm-up start and converts only what it keeps.
        const auto length = job->info.numSamples;
        const auto readEnd = job->last >= 0 ? std::min (job->last, length) : length;
        const auto readFrom =
            job->first > 0 ? InputRange::warmUpStart (job->first, latency->second,
                                                      job->info.sampleRate, InputRange::framePeriod)
                           : 0;
        job->work = StemSplitter::getWorkSamples (std::max<juce::int64> (0, readEnd - readFrom),
                                                  latency->second);
        if (job->headroom.automatic)
            job->conversionWork = std::max<juce::int64> (0, readEnd - job->first) *
                                  job->info.numChannels * (juce::int64)settings.stems.size() /
                                  convertedSamplesPerUnit;
        progress.addExpectedWork (job->work * job->info.numChannels + job->conversionWork);
        runnable.push_back (job.get());
    }

    // Files run in parallel up to -j; threads left over go to the channels of each chunk.
    const int numJobs = (int)runnable.size();
    const int fileThreads = std::max (1, std::min (options.jobs, numJobs));
    const int channelThreads = std::max (1, options.jobs / fileThreads);
    ParallelRunner::run (numJobs, fileThreads,
                         [&] (int index)
                         {
                             auto& job = *runnable[(size_t)index];
                             splitFile (job, loader, settings, options, channelThreads, progress,
                                        makeSplitter);
                             summary.add (job.record);
                         });

    for (const auto* job : runnable)
        allOk = allOk && !job->failed && !job->record.truncated;
    return allOk;
}

/** A job for `input` with its header read and `range` placed in it (or the reason it cannot
    be). stdin can be read once: its reader is opened here and kept for the split, so that its
    header (which decides the outputs' format and names) costs nothing of the stream. */
std::unique_ptr<FileJob> probeJob (const juce::File& input, const AudioFileLoader& loader,
                                   const InputRange& range)
{
    auto job = std::make_unique<FileJob>();
    job->input = input;
    job->record.input = StandardStreams::describe (input);
    juce::String error;
    const bool opened = StandardStreams::isStandardInput (input)
                            ? (job->reader = loader.openReader (input, job->info, error)) != nullptr
                            : loader.probe (input, job->info, error);
    if (!opened)
        job->probeError = error.isNotEmpty() ? error : job->record.input + ": unreadable";
    else if (!range.resolve (job->info.sampleRate, job->info.numSamples, job->record.input,
                             job->first, job->last, error))
        job->probeError = error + juce::String (CommandLine::helpHint());
    return job;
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
    Settings settings;
    settings.headroom = options.headroom;
    settings.highQuality = highQuality;
    const AudioFileLoader loader;
    std::vector<std::unique_ptr<FileJob>> jobs;
    for (const auto& input : inputs)
    {
        jobs.push_back (probeJob (input, loader, range));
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
    const auto folder = common.output.empty() ? cwd : cwd.getChildFile (common.output);
    if (folder.existsAsFile())
        return CommandRun::usageError ("-o " + juce::String (common.output) +
                                       ": is a file, not a folder");
    if (!folder.isDirectory() && CommandRun::isAudioFileName (folder))
        return CommandRun::usageError ("-o " + juce::String (common.output) +
                                       ": split writes three stems into a folder; give a folder "
                                       "name, not an audio file name");

    Settings settings;
    settings.headroom = common.headroom;
    settings.highQuality = options.highQuality;
    if (!options.split.stems.empty())
    {
        settings.stems.clear();
        for (int s = 0; s < numStems; ++s)
            if (std::find (options.split.stems.begin(), options.split.stems.end(),
                           getStemNames()[s].toStdString()) != options.split.stems.end())
                settings.stems.push_back (s);
    }

    const auto& nameTemplate = options.split.nameTemplate.empty()
                                   ? std::string (StemNaming::defaultTemplate)
                                   : options.split.nameTemplate;
    settings.defaultNames = options.split.nameTemplate.empty();
    const auto quoted = "--name '" + juce::String (nameTemplate) + "'";
    auto format = common.format;
    if (!settings.defaultNames)
    {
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
        if (const auto literal = StemNaming::literalFormat (nameTemplate); literal.has_value())
        {
            if (format.has_value() && *format != *literal)
                return CommandRun::usageError (quoted + ": its extension does not match --format");
            format = literal;
        }
    }

    // Each input's header decides its outputs' format, and with it their names.
    const AudioFileLoader loader;
    std::vector<std::unique_ptr<FileJob>> jobs;
    std::map<juce::String, juce::String> owners; // output path -> "input (stem)"
    std::set<juce::String> inputPaths;
    for (const auto& path : options.inputs)
    {
        auto job = probeJob (StandardStreams::resolveInput (path, cwd), loader, options.range);
        inputPaths.insert (job->input.getFullPathName());
        const OutputFormat::Source source{formatFromReaderName (job->info.formatName),
                                          job->info.bitsPerSample, job->info.floatingPoint};
        OutputFormat::resolveFor (format, common.encoding, source, job->format);
        if (job->probeError.isEmpty())
        {
            for (const int s : settings.stems)
            {
                const auto relative =
                    StemNaming::expand (nameTemplate, StandardStreams::baseName (job->input),
                                        getStemNames()[s], job->format.getExtension());
                if (!relative.has_value())
                    return CommandRun::usageError (
                        quoted + " would write " + "the " + getStemNames()[s] + " of " +
                        juce::String (path) + " outside the output folder");
                const auto target = folder.getChildFile (*relative);
                const auto owner = job->record.input + " (" + getStemNames()[s] + ")";
                const auto [existing, added] = owners.emplace (target.getFullPathName(), owner);
                if (!added)
                    return CommandRun::usageError (
                        juce::String (path) + " (" + getStemNames()[s] + ") and " +
                        existing->second + " would both write " + target.getFullPathName() +
                        (settings.defaultNames ? juce::String()
                                               : juce::String (": give --name {name} and {stem}")));
                job->targets.add (target);
            }
        }
        jobs.push_back (std::move (job));
    }
    for (const auto& [target, owner] : owners)
        if (inputPaths.count (target) > 0)
            return CommandRun::usageError (target + " is an input and also a stem of " + owner);

    // The output folder and the sub-folders the names make, created now and removed again at
    // the end when nothing was written into them.
    std::set<juce::String> parents{folder.getFullPathName()};
    for (const auto& job : jobs)
        for (const auto& target : job->targets)
            parents.insert (target.getParentDirectory().getFullPathName());
    juce::Array<juce::File> created;
    // Innermost first: a folder goes only once its sub-folders have gone.
    auto removeCreated = [&created]
    {
        std::sort (created.begin(), created.end(),
                   [] (const juce::File& a, const juce::File& b)
                   { return a.getFullPathName().length() > b.getFullPathName().length(); });
        for (const auto& f : created)
            CommandRun::removeIfEmpty ({f});
    };
    for (const auto& parent : parents)
    {
        created.addArray (CommandRun::missingFolders (juce::File (parent)));
        if (!CommandRun::createFolder (juce::File (parent)))
        {
            removeCreated();
            return 1;
        }
    }

    const int exitCode = CommandRun::run (
        "split", common,
        [&] (ProgressReporter& progress, RunSummary& summary)
        {
            summary.setQuality (options.highQuality ? "high" : "realtime");
            if (common.headroom.has_value())
                summary.setHeadroom (common.headroom->automatic ? juce::var ("auto")
                                                                : juce::var (common.headroom->db));
            return runJobs (jobs, settings, common, progress, summary);
        });
    removeCreated();
    return exitCode;
}
} // namespace trisep
