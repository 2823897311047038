#pragma once

#include "separation/StageWorker.h"
#include "separation/StemSeparator.h"
#include "separation/TrisepProcessor.h"

#include <vector>

namespace trisep
{
/** The plug-in's separator (TrisepProcessor at unity gains, nothing muted) behind the
    StemSeparator interface, its two stages on two threads: while stage 1 finishes one chunk on
    a worker thread, stage 0 analyses the next on the calling thread. The stems are bit for bit
    those of TrisepProcessor::process after `resetAt (0)`, advanced by its latency, whatever the
    block lengths.

    The input's first sample is timeline zero: every frame starts on a multiple of its hop
    counted from it, as in the plug-in that a host feeds from the start of its timeline. The
    reset leaves the separator as if silence had preceded that sample, so the stems are complete
    from the first sample: `process` drops the first latency samples of its output, and `drain`
    feeds a latency of silence to flush the rest.
*/
class PipelinedSeparator final : public StemSeparator
{
public:
    /** Samples per chunk handed between the threads: long enough that the hand-over costs
        little beside a chunk's work, short enough that filling and draining the pipeline in
        every `process` call costs little beside a long block. */
    static constexpr int chunkSize = 8192;

    /** With useWorkerThread false both stages run on the calling thread, one chunk after the
        other. */
    explicit PipelinedSeparator (bool useWorkerThread = true);

    void prepare (double sampleRate, int maximumBlockSize) override;
    void reset() noexcept override;
    int process (const float* input, int numSamples, float* const* stems) noexcept override;
    void endInput() noexcept override;
    int drain (float* const* stems, int maxSamples) noexcept override;
    int getLatency() const noexcept override { return separator.getLatency(); }
    std::size_t getMemoryBytes() const noexcept override;

private:
    struct Chunk
    {
        PipelinedSeparator* owner = nullptr;
        const float* rest = nullptr;
        float* sines = nullptr;
        float* transients = nullptr;
        float* noise = nullptr;
        int numSamples = 0;
    };

    static void runStage1 (void* chunk) noexcept;
    void processDelayed (const float* input, int numSamples) noexcept;
    int keepAligned (int numSamples, float* const* stems) noexcept;

    TrisepProcessor separator;
    StageWorker worker;
    Chunk pending;
    // Stage 0 writes one while stage 1 reads the other.
    std::vector<float> restBuffers[2];
    // The separator's output, `latency` samples late, before the first samples are dropped.
    std::vector<float> delayed[numStems];
    std::vector<float> silence;
    int blockSize = 0;
    int toDrop = 0;
    int silenceLeft = 0;
};
} // namespace trisep
