#pragma once

#include "separation/FuzzyMedianRound.h"

#include <cstddef>
#include <vector>

namespace trisep
{
/** The offline separator: two rounds of fuzzy median filtering. Round 1 (long frames) splits
    the input into sines and the rest; round 2 (short frames) splits that rest into transients
    and noise (its sines and noise masks together). The three stems add up to the input up to
    float rounding.

    At 44.1 kHz round 1 uses frames of 8192 with a hop of 1024 and round 2 frames of 512 with a
    hop of 64. Other rates keep the durations: the frame sizes become the power of two nearest
    to 8192 * fs / 44100 and 512 * fs / 44100 (the lower on a tie), the hops stay an eighth of
    the frame, the time medians span floor(0.2 * fs / hop) + 1 frames and the frequency
    medians floor(500 * frame / fs) + 1 bins.

    Streams with a bounded look-ahead: memory depends on the sample rate, not on the length.
    `prepare` allocates; `reset`, `process`, `finish` allocate nothing. Not for the audio thread
    (the work per call is uneven), but safe to call from any one thread at a time.
*/
class HighQualitySeparator
{
public:
    /** The settings of round 1 (round == 0) or round 2 (round == 1) at sampleRate (Hz). */
    static FuzzyMedianRound::Settings getRoundSettings (double sampleRate, int round);

    /** Sizes everything for sampleRate (Hz, positive) and calls of up to maximumBlockSize
        samples, then resets. Allocates. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Starts a new stream. */
    void reset() noexcept;

    /** Appends numSamples (at most the maximum block size) input samples and writes at most
        numSamples samples of each stem, in order from the stream's first sample on. Returns how
        many were written. */
    int process (const float* input, float* sines, float* transients, float* noise,
                 int numSamples) noexcept;

    /** Ends the input (on the first call) and writes up to maxSamples (at most the maximum
        block size) of the remaining stem samples. Returns how many; 0 once the stems have the
        input's length. */
    int finish (float* sines, float* transients, float* noise, int maxSamples) noexcept;

    /** Input samples the stems lag behind at most. */
    int getLatency() const noexcept;

    /** Memory the separator holds, in bytes. */
    std::size_t getMemoryBytes() const noexcept;

private:
    int feedSecondRound (const float* sinesIn, const float* restIn, int count, float* sines,
                         float* transients, float* noise) noexcept;

    FuzzyMedianRound first, second;
    int blockSize = 0;
    std::vector<float> firstSines, firstRest;
    // Round 1's sines wait here for round 2's output of the same samples.
    std::vector<float> sinesDelay;
    int sinesMask = 0;
    long long sinesIn = 0, sinesOut = 0;
    int finishStage = 0; // 0 streaming, 1 draining round 1, 2 draining round 2, 3 done
};
} // namespace trisep
