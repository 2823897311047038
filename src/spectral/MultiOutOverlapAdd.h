#pragma once

#include "spectral/CircularBuffer.h"
#include "spectral/FrameAnalyser.h"
#include "spectral/MultiOutOverlapAddProcessor.h"
#include "spectral/OutputQueue.h"

#include <cstddef>
#include <vector>

namespace trisep
{
/** One short-time analysis feeding two resynthesised output streams.

    Each frame is analysed as by `OverlapAdd`, turned into one spectrum per output by the frame
    processors, transformed back, windowed and overlap-added. Every output stream lags the input
    by exactly N samples from the first sample after a reset, with a gain of about 0.990 when the
    processors leave the spectra alone.

    Per block the owner calls `feed`, then `getOutputs` and `consumeOutputs` with the same
    length. Constructor, `setBufferSize`, `setMaximumBlockSize` and `addProcessor` allocate
    (prepare time); the rest is real-time safe for blocks up to the maximum block size. One
    thread at a time.
*/
class MultiOutOverlapAdd
{
public:
    /** Heap memory held, in bytes. */
    std::size_t getMemoryBytes() const noexcept;
    static constexpr int numOutputs = 2;
    static constexpr int defaultMaximumBlockSize = 4096;

    /** bufferSize: frame length N, a power of two of at least 4. */
    explicit MultiOutOverlapAdd (int bufferSize);

    /** Appends a frame processor; the caller keeps ownership. Allocates. */
    void addProcessor (MultiOutOverlapAddProcessor* processor);

    /** Rebuilds transforms, rings, frames and windows for frames of bufferSize samples, then
        resets. Allocates. */
    void setBufferSize (int bufferSize);

    /** Sizes the output queues for blocks of up to numSamples between two pulls. Allocates. */
    void setMaximumBlockSize (int numSamples);

    /** Clears the rings and the queued output, then stands as if numSilentSamples zeros had
        been fed since, and as many output samples pulled: the zeros no frame has moved past
        wait in the input ring, and N minus that many zeros wait in every queue, so that the
        streams lag the input by exactly N from the first sample. With silence already in the
        input ring, the first frames reach back before the first new sample and the output is
        complete from it on. The frame processors are not told: their owner resets them (see
        countFrames). Real-time safe. */
    void reset (int numSilentSamples = 0) noexcept;

    /** Frames that numSamples samples fed after a reset complete. */
    int countFrames (int numSamples) const noexcept { return analyser.countFrames (numSamples); }

    /** Takes a block of any length and resynthesises every frame it completes. Allocates only
        when more output piles up than `setMaximumBlockSize` reserved room for. */
    void feed (const float* samples, int numSamples) noexcept;
    void feed (const std::vector<float>& samples) noexcept
    {
        feed (samples.data(), (int)samples.size());
    }

    /** Writes numSamples of each output into outputs[j], zero-padded at the start when fewer are
        queued, and returns the number of real samples delivered. The queues are not shortened. */
    int getOutputs (float* const* outputs, int numSamples) const noexcept;

    /** As above into vectors, resized to numOutputs blocks of numSamples (allocates when they
        are too small). */
    int getOutputs (std::vector<std::vector<float>>& outputs, int numSamples) const;

    /** Removes the first count samples of every queue (all of a shorter queue). */
    void consumeOutputs (int count) noexcept;

    /** Frame length N in samples. */
    int getBufferSize() const noexcept { return analyser.getBufferSize(); }

    /** Samples waiting in each output queue. */
    int getNumQueued() const noexcept { return queues[0].getSize(); }

private:
    void synthesise() noexcept;

    std::vector<MultiOutOverlapAddProcessor*> processors;
    FrameAnalyser analyser;
    int maximumBlockSize = defaultMaximumBlockSize;
    std::vector<CircularBuffer<float>> outputRings;
    std::vector<std::vector<float>> outputFrames;
    std::vector<Spectrum> outputSpectra;
    std::vector<OutputQueue> queues;
};
} // namespace trisep
