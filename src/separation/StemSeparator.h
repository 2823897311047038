#pragma once

#include <cstddef>
#include <memory>

namespace trisep
{
/** One channel's separator into sines, transients and noise, fed block by block, with stems
    aligned with the input: stem sample i belongs to input sample i, whatever the latency.

    `process` writes only the stem samples that are final; after `endInput`, `drain` writes the
    rest. Together they write exactly as many samples of each stem as went in. The stems do not
    depend on how the input is cut into calls.

    `prepare` allocates (and may start a worker thread); `reset`, `process`, `endInput` and
    `drain` allocate nothing. Not for a host's audio thread: a call's work is uneven and may
    wait for a worker. One calling thread at a time per object.
*/
class StemSeparator
{
public:
    /** Stems in this order: sines, transients, noise. */
    static constexpr int numStems = 3;

    virtual ~StemSeparator() = default;

    /** Sizes everything for sampleRate (Hz) and calls of up to maximumBlockSize samples, then
        resets. Allocates. */
    virtual void prepare (double sampleRate, int maximumBlockSize) = 0;

    /** Starts a new stream. */
    virtual void reset() noexcept = 0;

    /** Appends numSamples (at most the maximum block size) input samples and writes the stem
        samples now final into stems[0..2], each with room for the maximum block size. Returns
        how many were written to each: never more than numSamples. */
    virtual int process (const float* input, int numSamples, float* const* stems) noexcept = 0;

    /** Ends the input: no more `process` calls until `reset`. */
    virtual void endInput() noexcept = 0;

    /** After `endInput`: writes up to maxSamples (at most the maximum block size) of the
        remaining stem samples and returns how many; 0 once the stems have the input's length. */
    virtual int drain (float* const* stems, int maxSamples) noexcept = 0;

    /** Input samples a stem sample waits for at most beyond its own: what `drain` has left to
        write after the last `process`. */
    virtual int getLatency() const noexcept = 0;

    /** Memory the separator holds, in bytes: a fixed amount, whatever the stream's length. */
    virtual std::size_t getMemoryBytes() const noexcept = 0;
};

/** The separators: the plug-in's real-time one, the offline two-round one (the published
    method), or the offline one whose masks a trained network gives (BestQualitySeparator). */
enum class SeparatorQuality
{
    realtime,
    high,
    best
};

/** A new separator of that quality, to be prepared before use. useWorkerThread: its two stages
    on two threads, with the same stems bit for bit. */
std::unique_ptr<StemSeparator> createStemSeparator (SeparatorQuality quality,
                                                    bool useWorkerThread = true);

/** The `getLatency` of a separator of that quality once prepared at sampleRate Hz, without
    building one: planning a run needs it before any separator exists, and preparing one costs
    its whole memory. */
int getStemSeparatorLatency (SeparatorQuality quality, double sampleRate);
} // namespace trisep
