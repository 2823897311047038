#include "cli/StreamingJob.h"

#include "audiofile/AudioFileLoader.h"
#include "audiofile/FileSystem.h"
#include "cli/InputRange.h"
#include "cli/ParallelRunner.h"

#include <algorithm>

namespace trisep
{
namespace
{
/** Samples of an output read back from its scratch file and written per unit of progress: the
    conversion runs many times faster than the engine, whose unit is one sample. */
constexpr int convertedSamplesPerUnit = 8;

/** Where a range starts reading: early enough to warm the engine up (see InputRange). */
juce::int64 readStart (const StreamingJob::Settings& settings, int latency, juce::int64 framePeriod,
                       double sampleRate)
{
    return settings.first > 0
               ? InputRange::warmUpStart (settings.first, latency, sampleRate, framePeriod)
               : 0;
}

/** Samples per channel the outputs will hold. */
juce::int64 keptLength (const AudioFileInfo& info, const StreamingJob::Settings& settings)
{
    const auto end =
        settings.last >= 0 ? std::min (settings.last, info.numSamples) : info.numSamples;
    return std::max<juce::int64> (0, end - settings.first);
}

juce::String megabytes (juce::int64 bytes)
{
    return juce::String ((double)bytes / 1.0e6, 1) + " MB";
}
} // namespace

StreamingJob::Work StreamingJob::plan (const AudioFileInfo& info, const Settings& settings,
                                       int latency, juce::int64 framePeriod, int numTargets)
{
    // A stream of unknown length (0) plans only the flush; what it reads is added as it comes.
    const auto length = info.numSamples;
    const auto readEnd = settings.last >= 0 ? std::min (settings.last, length) : length;
    const auto readFrom = readStart (settings, latency, framePeriod, info.sampleRate);
    Work w;
    w.processing = (std::max<juce::int64> (0, readEnd - readFrom) + latency) * info.numChannels;
    if (settings.headroom.automatic)
        w.conversion =
            keptLength (info, settings) * info.numChannels * numTargets / convertedSamplesPerUnit;
    return w;
}

juce::int64 StreamingJob::plannedWork (const AudioFileInfo& info, const Settings& settings,
                                       int latency, juce::int64 framePeriod, int numTargets)
{
    const auto w = plan (info, settings, latency, framePeriod, numTargets);
    return w.processing + w.conversion;
}

juce::int64 StreamingJob::outputBytes (const AudioFileInfo& info, const Settings& settings,
                                       int numTargets)
{
    return keptLength (info, settings) * info.numChannels *
           (settings.format.getBitsPerSample() / 8) * numTargets;
}

juce::int64 StreamingJob::scratchBytes (const AudioFileInfo& info, const Settings& settings,
                                        int numTargets)
{
    return settings.headroom.automatic ? keptLength (info, settings) * info.numChannels *
                                             (juce::int64)sizeof (float) * numTargets
                                       : 0;
}

bool StreamingJob::checkFreeSpace (juce::String& error) const
{
    // Outputs and scratch files lie side by side, in the output's folder; a stream's scratch
    // files in the temporary folder. Checked per file, before it starts: a write that still
    // fails later fails cleanly as well.
    const auto& first = *targets.front().file;
    if (first.isStream())
        return true;
    const int n = (int)targets.size();
    const auto outputs = outputBytes (info, settings, n);
    const auto scratch = scratchBytes (info, settings, n);
    const juce::File folder (first.getFolder());
    const auto available = file_system::freeBytes (folder);
    if (available < 0 || outputs + scratch <= available)
        return true;
    error = folder.getFullPathName() + ": not enough free space for " + settings.inputName +
            ": about " + megabytes (outputs + scratch) + " needed, " + megabytes (available) +
            " free";
    juce::StringArray less;
    if (scratch > 0)
        less.add ("--headroom 0 (or a fixed number of dB) writes no scratch copies and needs "
                  "about " +
                  megabytes (outputs));
    if (settings.format.getBitsPerSample() > 16)
    {
        auto fewerBits = settings;
        fewerBits.format.encoding = SampleEncoding::int16;
        less.add ("--bits 16 needs about " +
                  megabytes (outputBytes (info, fewerBits, n) + scratch));
    }
    if (!less.isEmpty())
        error << "; " << less.joinIntoString ("; ");
    return false;
}

StreamingJob::StreamingJob (AudioFileReader& source, StreamEngine& audioEngine,
                            const Settings& jobSettings, ProgressReporter& reporter,
                            int conversionThreads)
    : reader (source), engine (audioEngine), settings (jobSettings), progress (reporter),
      threads (std::max (1, conversionThreads)), info (source.getInfo())
{
}

bool StreamingJob::run (const std::vector<Target>& outputs, Result& out)
{
    targets = outputs;
    result = {};
    work = plan (info, settings, engine.getLatency(), engine.getFramePeriod(), (int)targets.size());
    progress.setCurrentFile (settings.progressName);
    result.headroomDb = settings.headroom.db;
    result.gain = Headroom::gainFor (result.headroomDb);

    juce::String error;
    bool ok = checkFreeSpace (error) && prepareOutputs (error) && readAndProcess (error);
    if (ok && settings.headroom.automatic)
    {
        result.headroomDb = Headroom::reductionForPeak (result.peak);
        result.gain = Headroom::gainFor (result.headroomDb);
        ok = startSavers (error) && convert (error);
    }
    for (size_t k = 0; ok && k < savers.size(); ++k)
        ok = savers[k]->finish (error);
    for (const auto& saver : savers)
        result.clipped += saver->getClippedSamples();
    settleProgress();
    warnAtTheEnd (ok);
    if (!ok)
        result.error = error;
    out = result;
    return ok;
}

bool StreamingJob::prepareOutputs (juce::String& error)
{
    if (!settings.headroom.automatic)
        return startSavers (error);
    for (const auto& target : targets)
    {
        // Beside the temporary output (the folder a symbolic link leads to), whose file system
        // has room for the outputs; a pipe or a device has no folder of its own.
        const auto& output = *target.file;
        const auto folder = output.isStream()
                                ? juce::File::getSpecialLocation (juce::File::tempDirectory)
                                : juce::File (output.getFolder());
        staging.push_back (std::make_unique<StagingFile>());
        if (!staging.back()->open (folder, info.numChannels, error))
            return false;
    }
    return true;
}

bool StreamingJob::startSavers (juce::String& error)
{
    for (const auto& target : targets)
    {
        savers.push_back (std::make_unique<AudioFileSaver> (*target.file, settings.format));
        if (!savers.back()->start (info.sampleRate, info.numChannels, error, info.channelLayout,
                                   target.tags.chunks, target.tags.comments))
            return false;
    }
    return true;
}

bool StreamingJob::writeKept (int count, juce::String& error)
{
    // A range is read with context (see InputRange) and only its own output kept: `skip`
    // output samples before it, then at most `keep`.
    const int from = (int)std::min<juce::int64> (skip, count);
    skip -= from;
    auto wanted = (juce::int64) (count - from);
    if (keep >= 0)
        wanted = std::min (wanted, keep - result.kept);
    if (wanted <= 0)
        return true;
    const int n = (int)wanted;
    result.kept += n;
    // Every output counts for the peak, written or not: the gain of a file is then the same
    // whichever outputs a run writes, and stems of separate runs still sum to the input.
    for (int o = 0; o < engine.getNumOutputs(); ++o)
        result.peak = std::max (result.peak, engine.getOutput (o).getMagnitude (from, n));
    for (size_t k = 0; k < targets.size(); ++k)
    {
        juce::AudioBuffer<float> view (
            engine.getOutput (targets[k].source).getArrayOfWritePointers(), info.numChannels, from,
            n);
        if (settings.headroom.automatic)
        {
            if (!staging[k]->append (view, n, error))
                return false;
            continue;
        }
        if (result.gain != 1.0f)
            view.applyGain (result.gain);
        if (!savers[k]->write (view, n, error))
            return false;
    }
    return true;
}

bool StreamingJob::readAndProcess (juce::String& error)
{
    const int channels = info.numChannels;
    if (settings.first > 0 || settings.last >= 0)
    {
        const auto readFrom =
            readStart (settings, engine.getLatency(), engine.getFramePeriod(), info.sampleRate);
        skip = settings.first - readFrom;
        keep = settings.last >= 0 ? settings.last - settings.first : -1;
        reader.setRange (readFrom, settings.last >= 0 ? settings.last + engine.getLatency() : -1);
    }
    chunk.setSize (channels, chunkSamples);
    for (int n; (n = reader.read (chunk)) > 0;)
    {
        result.nonFinite += AudioFileLoader::replaceNonFinite (chunk, n);
        const bool written = writeKept (engine.process (chunk, n), error);
        processingDone += (juce::int64)n * channels;
        progress.addDoneWork ((juce::int64)n * channels, n / info.sampleRate);
        if (!written)
            return false;
    }
    for (int n; (n = engine.drain()) > 0;)
        if (!writeKept (n, error))
            return false;
    if (settings.first > 0 && reader.getPosition() <= settings.first)
    {
        result.startPastEnd = true;
        return false;
    }
    return true;
}

bool StreamingJob::convert (juce::String& error)
{
    // The engine's threads are idle by now: the outputs share nothing, so each goes to one.
    std::vector<juce::String> errors (targets.size());
    std::vector<char> ok (targets.size(), 0);
    ParallelRunner::run ((int)targets.size(), threads,
                         [&] (int k)
                         { ok[(size_t)k] = convertOne ((size_t)k, errors[(size_t)k]) ? 1 : 0; });
    for (size_t k = 0; k < targets.size(); ++k)
        if (!ok[k])
        {
            error = errors[k];
            return false;
        }
    return true;
}

bool StreamingJob::convertOne (size_t k, juce::String& error)
{
    auto& source = *staging[k];
    if (!source.rewind (error))
        return false;
    juce::AudioBuffer<float> buffer (info.numChannels, chunkSamples);
    for (int n; (n = source.read (buffer, error)) != 0;)
    {
        if (n < 0)
            return false;
        if (result.gain != 1.0f)
            buffer.applyGain (0, n, result.gain);
        if (!savers[k]->write (buffer, n, error))
            return false;
        const std::lock_guard<std::mutex> lock (conversionLock);
        converted += n;
        // Capped at the planned work: a stream's length was unknown when it was planned.
        const auto units =
            std::min (work.conversion, converted * info.numChannels / convertedSamplesPerUnit);
        progress.addDoneWork (units - conversionDone, 0.0);
        conversionDone = units;
    }
    return true;
}

void StreamingJob::settleProgress()
{
    // The plan counted the header's length and the flush; settle with what was done.
    progress.addDoneWork (std::max<juce::int64> (0, work.processing - processingDone), 0.0);
    progress.addDoneWork (std::max<juce::int64> (0, work.conversion - conversionDone), 0.0);
}

void StreamingJob::warnAtTheEnd (bool ok)
{
    if (result.nonFinite > 0)
        progress.message ("trisep: warning: " + settings.inputName + ": " +
                          juce::String (result.nonFinite) +
                          " non-finite samples (NaN or infinity) processed as 0");
    if (const auto warning = reader.getWarning(); ok && warning.isNotEmpty())
        progress.message ("trisep: warning: " + warning);
}
} // namespace trisep
