/*
 * Collects one FileRecord per input and any extra written paths under a mutex, then toJson turns
 * them into the --json text. Each record becomes an object through toVar, and the totals are
 * summed from the records that succeeded. Times are rounded to microseconds and speeds to three
 * decimals, so the printed figures stay short.
 */
#include "cli/RunSummary.h"

#include "TrisepVersion.h"

#include <cmath>

namespace trisep
{
namespace
{
double durationOf (const FileRecord& r)
{
    // A rate of 0 means the header was never read; the duration is then 0, not a division by zero.
    return r.sampleRate > 0.0 ? (double)r.numSamples / r.sampleRate : 0.0;
}

/** Seconds rounded to microseconds, so that the JSON shows no binary noise. */
double roundSeconds (double seconds)
{
    // E.g. 1.23456789 becomes 1.234568.
    return std::round (seconds * 1.0e6) / 1.0e6;
}

/** A speed to three decimals: more would be noise. */
double roundSpeed (double speed)
{
    // E.g. 4.98765 becomes 4.988.
    return std::round (speed * 1.0e3) / 1.0e3;
}

juce::var toVar (const juce::StringArray& strings)
{
    juce::Array<juce::var> list;
    for (const auto& s : strings)
        list.add (s);
    return list;
}

/** One file's entry of the summary. */
juce::var toVar (const FileRecord& r)
{
    auto* file = new juce::DynamicObject();
    file->setProperty ("input", r.input);
    // Three states: failed, truncated (processed but cut short), or ok.
    file->setProperty ("status", !r.ok ? "failed" : r.truncated ? "truncated" : "ok");
    if (!r.ok)
        file->setProperty ("error", r.error);
    file->setProperty ("outputs", toVar (r.outputs));
    // Measurements are written only when the header was read.
    if (r.sampleRate > 0.0)
    {
        const double duration = durationOf (r);
        file->setProperty ("sampleRate", r.sampleRate);
        file->setProperty ("channels", r.numChannels);
        file->setProperty ("samples", r.numSamples);
        file->setProperty ("durationSeconds", roundSeconds (duration));
        file->setProperty ("latencySamples", r.latencySamples);
        file->setProperty ("nonFiniteSamples", r.nonFiniteSamples);
        file->setProperty ("clippedSamples", r.clippedSamples);
        file->setProperty ("processingSeconds", roundSeconds (r.processingSeconds));
        // realTimeFactor (processing time per second of audio) stays for scripts that read
        // it; speedTimesRealTime is the figure the progress line prints.
        file->setProperty ("realTimeFactor",
                           roundSeconds (duration > 0.0 ? r.processingSeconds / duration : 0.0));
        file->setProperty (
            "speedTimesRealTime",
            roundSpeed (r.processingSeconds > 0.0 ? duration / r.processingSeconds : 0.0));
        if (r.ok && r.outputFormat.isNotEmpty())
        {
            // outputGain is what a script divides by to get the unscaled level back.
            file->setProperty ("outputFormat", r.outputFormat);
            file->setProperty ("peakBeforeHeadroom", std::round (r.peak * 1.0e6) / 1.0e6);
            file->setProperty ("headroomDb", r.headroomDb);
            // The gain is 10^(−dB/20), e.g. a headroomDb of 6.0206 gives 0.5.
            file->setProperty ("outputGain",
                               std::round (std::pow (10.0, -r.headroomDb / 20.0) * 1.0e6) / 1.0e6);
        }
    }
    return juce::var (file);
}
} // namespace

RunSummary::RunSummary (const juce::String& commandName) : command (commandName) {}

void RunSummary::add (const FileRecord& record)
{
    std::lock_guard<std::mutex> guard (lock);
    records.push_back (record);
}

void RunSummary::addWritten (const juce::String& path)
{
    std::lock_guard<std::mutex> guard (lock);
    extraOutputs.add (path);
}

bool RunSummary::anyFailed() const
{
    std::lock_guard<std::mutex> guard (lock);
    for (const auto& r : records)
        if (!r.ok)
            return true;
    return false;
}

juce::String RunSummary::toJson (int exitCode, double wallSeconds) const
{
    std::lock_guard<std::mutex> guard (lock);

    juce::Array<juce::var> files;
    // Starts with the paths that belong to no input, then appends each record's outputs;
    // filesWritten counts them all.
    juce::StringArray written (extraOutputs);
    double audioSeconds = 0.0, processingSeconds = 0.0;
    int filesRead = 0;

    for (const auto& r : records)
    {
        files.add (toVar (r));
        // Only successful records with a known rate count toward the totals; truncated ones count
        // because they are ok.
        if (r.ok && r.sampleRate > 0.0)
        {
            ++filesRead;
            audioSeconds += durationOf (r);
            processingSeconds += r.processingSeconds;
        }
        written.addArray (r.outputs);
    }

    auto* totals = new juce::DynamicObject();
    totals->setProperty ("filesRead", filesRead);
    totals->setProperty ("filesWritten", written.size());
    totals->setProperty ("audioSeconds", roundSeconds (audioSeconds));
    totals->setProperty ("processingSeconds", roundSeconds (processingSeconds));
    totals->setProperty ("wallSeconds", roundSeconds (wallSeconds));
    // The totals use wall time rather than summed processing time, so overlapping work is not
    // counted twice.
    totals->setProperty ("realTimeFactor",
                         roundSeconds (audioSeconds > 0.0 ? wallSeconds / audioSeconds : 0.0));
    totals->setProperty ("speedTimesRealTime",
                         roundSpeed (wallSeconds > 0.0 ? audioSeconds / wallSeconds : 0.0));

    auto* root = new juce::DynamicObject();
    root->setProperty ("command", command);
    if (quality.isNotEmpty())
        root->setProperty ("quality", quality);
    if (!headroom.isVoid())
        root->setProperty ("headroom", headroom);
    root->setProperty ("version", versionString);
    root->setProperty ("exitCode", exitCode);
    root->setProperty ("files", files);
    root->setProperty ("written", toVar (written));
    root->setProperty ("totals", juce::var (totals));
    // Passing false asks JUCE for multi-line JSON rather than a single line.
    return juce::JSON::toString (juce::var (root), false);
}
} // namespace trisep
