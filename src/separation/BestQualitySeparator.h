#pragma once

#include "separation/ClickStage.h"
#include "separation/LearnedMaskRound.h"
#include "separation/StageWorker.h"
#include "separation/StemSeparator.h"

#include <cstddef>
#include <vector>

namespace trisep
{
/** The best offline separator: the two rounds of HighQualitySeparator (sines against the
    rest in long frames, then transients against noise in the rest, in short frames), each bin's
    mask given by a small trained network (LearnedMaskRound, MaskNetwork) from medians along time
    and frequency at several lengths, its neighbours and its frame's energy, instead of the fuzzy
    thresholds of two medians; then the noise's impulses go to the transients (ClickStage).
    The three stems add up to the input up to float rounding.

    At 44.1 kHz round 1 uses frames of 8192 with a hop of 1024 and round 2 frames of 512 with a
    hop of 64, as `high`; other rates keep the durations and bandwidths.

    Streams with a bounded look-ahead and memory fixed by the sample rate, with the worker
    thread as HighQualitySeparator: the same stems bit for bit with it or without.
*/
class BestQualitySeparator final : public StemSeparator
{
public:
    /** Samples per chunk handed from round 1 to round 2 within a `process` call. */
    static constexpr int chunkSize = 4096;
    /** A call's first and last chunks: while round 1 reads the first, round 2 has nothing to
        do yet, and while round 2 reads the last, round 1 has nothing left; short ones keep
        those idle spells short. */
    static constexpr int edgeChunkSize = chunkSize / 4;

    /** The size of the chunk at `offset` of a call of numSamples. */
    static int chunkAt (int offset, int numSamples) noexcept;

    /** With useWorkerThread false both rounds run on the calling thread, one after the other. */
    explicit BestQualitySeparator (bool useWorkerThread = false);

    /** The settings of round 1 (round == 0) or round 2 (round == 1) at sampleRate (Hz). */
    static LearnedMaskRound::Settings getRoundSettings (double sampleRate, int round);

    /** The click stage's blocks at sampleRate (Hz): 256 samples at 44.1 kHz, the same
        duration at other rates; its context (blocks on each side) and factor. */
    static int getClickBlock (double sampleRate);
    static constexpr int clickContext = 4;
    static constexpr float clickFactor = 8.0f;

    /** `getLatency` once prepared at sampleRate (Hz), without preparing. */
    static int getLatencyAt (double sampleRate);

    /** Sampling rate: positive. */
    void prepare (double sampleRate, int maximumBlockSize) override;
    void reset() noexcept override;
    int process (const float* input, int numSamples, float* const* stems) noexcept override;
    void endInput() noexcept override;
    int drain (float* const* stems, int maxSamples) noexcept override;
    int getLatency() const noexcept override;
    std::size_t getMemoryBytes() const noexcept override;

private:
    /** Round 1's work on one chunk and round 2's analysis of its output, run by the worker. */
    struct FirstRoundChunk
    {
        BestQualitySeparator* owner = nullptr;
        const float* input = nullptr;
        int numSamples = 0;
        int slot = 0;    // which of the two output buffers it writes
        int written = 0; // round 1's output samples
    };

    static void runFirstRound (void* chunk) noexcept;
    /** Round 2 on round 1's output in `slot`, its stems written from index `at` on; `analysed`
        when the worker has taken round 2's analysis of it. */
    int feedSecondRound (int slot, int count, float* const* stems, int at, bool analysed) noexcept;

    LearnedMaskRound first, second;
    ClickStage clicks;
    StageWorker worker;
    FirstRoundChunk pending;
    int blockSize = 0;
    // Round 1 writes one pair while round 2 reads the other.
    std::vector<float> firstSines[2], firstRest[2];
    // Round 1's sines wait here for round 2's output of the same samples.
    std::vector<float> sinesDelay;
    int sinesMask = 0;
    long long sinesIn = 0, sinesOut = 0;
    // 0 streaming, 1 draining round 1, 2 draining round 2, 3 draining the clicks, 4 done
    int finishStage = 0;
};
} // namespace trisep
