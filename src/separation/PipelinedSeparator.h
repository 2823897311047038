#pragma once

#include "separation/TrisepProcessor.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace trisep
{
/** A TrisepProcessor whose two stages run on two threads: while stage 1 finishes one chunk on a
    worker thread, stage 0 analyses the next on the calling thread. The components are bit for
    bit those of TrisepProcessor::process with the same gains (unity, nothing muted, unless
    changed through getProcessor() between calls) from the same reset, whatever the block
    lengths.

    For offline use: construction starts the worker thread and allocates; `process` hands work
    to it and waits for it. One calling thread at a time.
*/
class PipelinedSeparator
{
public:
    /** Samples per chunk handed between the threads: long enough that the hand-over costs
        little beside a chunk's work, short enough that filling and draining the pipeline in
        every `process` call costs little beside a long block. */
    static constexpr int chunkSize = 8192;

    /** Resets a separator for sampleRate (see TrisepProcessor::reset). With useWorkerThread
        false both stages run on the calling thread, one chunk after the other. */
    explicit PipelinedSeparator (double sampleRate, bool useWorkerThread = true);
    ~PipelinedSeparator();
    PipelinedSeparator (const PipelinedSeparator&) = delete;
    PipelinedSeparator& operator= (const PipelinedSeparator&) = delete;

    /** Separates numSamples input samples into the three component arrays (each numSamples
        long; none may overlap input), returning when all are written. */
    void process (const float* input, float* sines, float* transients, float* noise,
                  int numSamples);

    /** The separator's latency in samples. */
    int getLatency() const noexcept { return separator.getLatency(); }

    /** The separator itself, for its setters between calls. */
    TrisepProcessor& getProcessor() noexcept { return separator; }

private:
    struct Job
    {
        const float* rest = nullptr;
        float* sines = nullptr;
        float* transients = nullptr;
        float* noise = nullptr;
        int numSamples = 0;
    };

    void runStage1 (const Job& job) noexcept;
    void workerLoop();
    void startJob (const Job& job);
    void waitForJob();

    TrisepProcessor separator;
    // Stage 0 writes one while stage 1 reads the other.
    std::vector<float> restBuffers[2];

    std::thread worker;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    Job pending;
    bool hasJob = false;
    bool quit = false;
};
} // namespace trisep
