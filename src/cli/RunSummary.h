#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <vector>

namespace trisep
{
/** What happened to one input file. */
struct FileRecord
{
    juce::String input;
    juce::StringArray outputs;
    bool ok = false;
    juce::String error;
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 numSamples = 0;
    int latencySamples = 0;
    juce::int64 nonFiniteSamples = 0;
    juce::int64 clippedSamples = 0;
    double processingSeconds = 0.0;
};

/** Collects the records of a run and turns them into the --json summary. Thread-safe. */
class RunSummary
{
public:
    /** Starts a summary of the command `command` (e.g. "split"). */
    explicit RunSummary (const juce::String& command);

    /** Adds a file's record. */
    void add (const FileRecord& record);

    /** Adds a written file that belongs to no input (the demo mix, a picture). */
    void addWritten (const juce::String& path);

    /** True when some file failed. */
    bool anyFailed() const;

    /** The JSON text: the command, the version, the exit code, each file with its outputs,
        duration, latency and real-time factor, and totals. */
    juce::String toJson (int exitCode, double wallSeconds) const;

private:
    juce::String command;
    mutable std::mutex lock;
    std::vector<FileRecord> records;
    juce::StringArray extraOutputs;
};
} // namespace trisep
