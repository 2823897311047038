#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <vector>

namespace trisep
{
/** What happened to one input file. */
struct FileRecord
{
    juce::String input;        // full path
    juce::StringArray outputs; // full paths of the files written for it
    bool ok = false;
    bool truncated = false;  // the input ended early: its readable part was processed
    juce::String error;      // the one-line reason when not ok
    double sampleRate = 0.0; // Hz; 0 when the header could not be read
    int numChannels = 0;
    juce::int64 numSamples = 0;       // per channel
    int latencySamples = 0;           // removed from the outputs
    juce::int64 nonFiniteSamples = 0; // NaN and infinities processed as 0
    juce::int64 clippedSamples = 0;   // output samples clipped by integer formats
    double processingSeconds = 0.0;   // wall time from reading to the last file written
    // Output level: what the outputs were written as and the gain taken off them.
    juce::String outputFormat; // e.g. "FLAC 16-bit"; empty when the command writes no audio
    double peak = 0.0;         // largest absolute output sample before the headroom (split: of
                               // all three stems, written or not)
    double headroomDb = 0.0;   // reduction applied to every output, dB
};

/** Collects the records of a run and turns them into the --json summary. Thread-safe. */
class RunSummary
{
public:
    /** Starts a summary of the command `command` (e.g. "split"). */
    explicit RunSummary (const juce::String& command);

    /** Adds a file's record. */
    void add (const FileRecord& record);

    /** Names the separation quality in the summary ("realtime", "high" or "best"). */
    void setQuality (const juce::String& name) { quality = name; }

    /** States the headroom setting in the summary ("auto", or the fixed dB). */
    void setHeadroom (const juce::var& setting) { headroom = setting; }

    /** Adds a written file that belongs to no input (the demo mix, a picture). */
    void addWritten (const juce::String& path);

    /** True when some file failed. */
    bool anyFailed() const;

    /** The JSON text: the command, the version, the exit code, each file with its outputs,
        duration, latency and real-time factor, and totals. */
    juce::String toJson (int exitCode, double wallSeconds) const;

private:
    juce::String command;
    juce::String quality;
    juce::var headroom;
    mutable std::mutex lock;
    std::vector<FileRecord> records;
    juce::StringArray extraOutputs;
};
} // namespace trisep
