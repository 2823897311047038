#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace trisep
{
/** One channel's separator into sines, transients and noise, fed block by block, with stems
    aligned with the input.

    The stems come out `getLatency()` samples after the input that makes them: `process` writes
    only the stem samples that are complete, `finish` flushes the rest, and together they write
    exactly as many samples as went in, stem sample i belonging to input sample i. The default
    implementation (`create`) runs one TrisepProcessor at unity gains without mutes, its two
    stages on two threads (PipelinedSeparator, bit for bit the same), from its reset, which
    leaves it as if it had processed a latency of silence (so the stems are complete from the
    first sample); its output does not depend on how the input is cut into calls. Other separators
   (another speed or quality) fit behind the same interface. Not real-time: may allocate. One thread
   at a time per object.
*/
class StemSplitter
{
public:
    /** Called with the number of input samples just processed (from the calling thread). */
    using ProgressCallback = std::function<void (int)>;

    /** Stems written in this order: sines, transients, noise. */
    static constexpr int numStems = 3;

    /** Samples handed to the separator per call at most: many of its pipeline's chunks, so
        that filling and draining the pipeline costs little. */
    static constexpr int blockSize = 1 << 16;

    /** Makes one channel's separator at a sample rate (Hz). */
    using Factory = std::unique_ptr<StemSplitter> (*) (double sampleRate);

    /** The default separator for one channel at `sampleRate` Hz. */
    static std::unique_ptr<StemSplitter> create (double sampleRate);

    virtual ~StemSplitter() = default;

    /** Samples between an input sample and its stem samples. */
    virtual int getLatency() const = 0;

    /** Separates `numSamples` samples of `input`; writes the stem samples now complete into
        stems[0..2] from index 0 (each with room for numSamples + blockSize samples). Returns
        how many it wrote to each stem. */
    virtual int process (const float* input, int numSamples, float* const* stems) = 0;

    /** Ends the input: writes the remaining stem samples (room for getLatency() + blockSize
        in each) and returns how many. */
    virtual int finish (float* const* stems) = 0;

    /** Samples the separator processes for a channel of `numSamples`, silence included. */
    static juce::int64 getWorkSamples (juce::int64 numSamples, int latency) noexcept;

    /** The default separator's latency, in samples, at this sample rate (Hz). */
    static int getLatency (double sampleRate);

    /** Separates all `numSamples` samples of `input` at `sampleRate` into the three stem
        arrays, each of `numSamples` samples, with the default separator. */
    static void split (const float* input, int numSamples, double sampleRate, float* sines,
                       float* transients, float* noise, const ProgressCallback& progress);
};
} // namespace trisep
