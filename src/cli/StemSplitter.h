#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace trisep
{
/** Splits one channel into its sines, transients and noise, aligned with the input.

    Runs one TrisepProcessor at unity gains without mutes, its two stages on two threads (see
    PipelinedSeparator), from its reset, which leaves it as
    if it had processed a latency of silence (so the stems are complete from the first sample),
    then a latency of silence to flush the tail. The output is kept from the end of that
    latency on, so that stem sample i belongs to input sample i and the stems have the input's
    length. Not real-time: allocates.
*/
class StemSplitter
{
public:
    /** Called with the number of input samples just processed (from the calling thread). */
    using ProgressCallback = std::function<void (int)>;

    /** Samples the separator processes for a channel of `numSamples`, silence included. */
    static juce::int64 getWorkSamples (juce::int64 numSamples, int latency) noexcept;

    /** The separator's latency, in samples, at this sample rate (Hz). */
    static int getLatency (double sampleRate);

    /** Separates `numSamples` samples of `input` at `sampleRate` into the three stem arrays,
        each of `numSamples` samples. */
    static void split (const float* input, int numSamples, double sampleRate, float* sines,
                       float* transients, float* noise, const ProgressCallback& progress);

    /** Samples handed to the separator per call: many of its pipeline's chunks, so that
        filling and draining the pipeline costs little, and about a progress report's worth. */
    static constexpr int blockSize = 1 << 17;
};
} // namespace trisep
