#pragma once

#include "audiofile/AudioFileReader.h"
#include "audiofile/AudioFileSaver.h"
#include "audiofile/CarriedTags.h"
#include "audiofile/OutputFormat.h"
#include "audiofile/SafeOutputFile.h"
#include "audiofile/StagingFile.h"
#include "cli/Headroom.h"
#include "cli/ProgressReporter.h"
#include "cli/StreamEngine.h"

#include <memory>
#include <mutex>
#include <vector>

namespace trisep
{
/** One input through an engine into its output files, a chunk at a time: reads, runs the
    engine, keeps the range asked for, and writes each output with the headroom gain. With
    automatic headroom the outputs wait in scratch files until their peak is known, then are
    converted: one pass of the engine, and memory that does not depend on the length. Reports
    progress as it goes. Used by `split` and `render` alike. One thread per job, and up to
    `threads` for the conversion, one output each.
*/
class StreamingJob
{
public:
    /** Samples per channel read, processed and written at a time: large enough that handing a
        chunk's channels to threads costs nothing measurable, small enough that memory stays a
        few MiB per channel whatever the file's length. */
    static constexpr int chunkSamples = 65536;

    /** How one input is written. */
    struct Settings
    {
        OutputFormat format;
        Headroom headroom;
        juce::int64 first = 0, last = -1; // the range kept, last exclusive or -1: to the end
        juce::String inputName;           // the input as messages name it
        juce::String progressName;        // the input as the progress line names it
    };

    /** An output file, the engine output it takes (no two take the same one) and the tags it
        carries. */
    struct Target
    {
        SafeOutputFile* file = nullptr;
        int source = 0;
        CarriedTags tags;
    };

    /** What a run did. */
    struct Result
    {
        juce::String error;        // why it failed, naming the file; empty otherwise
        bool startPastEnd = false; // failed because the range starts past a stream's end
        juce::int64 kept = 0;      // samples written per channel
        juce::int64 nonFinite = 0; // NaN and infinities processed as 0
        juce::int64 clipped = 0;   // output samples clipped by integer formats
        float peak = 0.0f;         // largest absolute sample of every engine output kept,
                                   // before the gain (written or not)
        double headroomDb = 0.0;   // reduction applied
        float gain = 1.0f;         // its factor
    };

    /** Progress units that `run` will report for `info` read with these settings: samples times
        channels processed (the input read and the engine's flush), and for automatic
        headroom the conversion of the scratch files. */
    static juce::int64 plannedWork (const AudioFileInfo& info, const Settings& settings,
                                    int latency, juce::int64 framePeriod, int numTargets);

    StreamingJob (AudioFileReader& reader, StreamEngine& engine, const Settings& settings,
                  ProgressReporter& progress, int threads = 1);

    /** Bytes the outputs of `info` will take in `format` (`numTargets` files, the range in
        `settings`), and the scratch files of automatic headroom besides; 0 for a stream of
        unknown length. Integer PCM sizes: a FLAC takes less. */
    static juce::int64 outputBytes (const AudioFileInfo& info, const Settings& settings,
                                    int numTargets);
    static juce::int64 scratchBytes (const AudioFileInfo& info, const Settings& settings,
                                     int numTargets);

    /** Runs the job into `targets` (opened), finishing every file. Returns false with
        result.error on failure; the progress it planned is reported either way. Prints the
        warnings that any input may give: non-finite samples, and what the reader found at the
        end (only when the run succeeded). */
    bool run (const std::vector<Target>& targets, Result& result);

private:
    struct Work
    {
        juce::int64 processing = 0, conversion = 0;
    };
    static Work plan (const AudioFileInfo& info, const Settings& settings, int latency,
                      juce::int64 framePeriod, int numTargets);

    bool checkFreeSpace (juce::String& error) const;
    bool prepareOutputs (juce::String& error);
    bool startSavers (juce::String& error);
    bool writeKept (int count, juce::String& error);
    bool readAndProcess (juce::String& error);
    bool convert (juce::String& error);
    bool convertOne (size_t k, juce::String& error);
    void settleProgress();
    void warnAtTheEnd (bool ok);

    AudioFileReader& reader;
    StreamEngine& engine;
    Settings settings;
    ProgressReporter& progress;
    const int threads;
    const AudioFileInfo& info;
    Work work;

    std::vector<Target> targets;
    std::vector<std::unique_ptr<AudioFileSaver>> savers;
    std::vector<std::unique_ptr<StagingFile>> staging;
    juce::AudioBuffer<float> chunk;
    Result result;
    juce::int64 skip = 0, keep = -1;
    juce::int64 processingDone = 0;
    std::mutex conversionLock; // the conversion's progress, shared by its threads
    juce::int64 converted = 0, conversionDone = 0;
};
} // namespace trisep
