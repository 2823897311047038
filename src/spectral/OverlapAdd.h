#pragma once

#include "spectral/BufProcessor.h"
#include "spectral/FrameAnalyser.h"
#include "spectral/OverlapAddProcessor.h"

#include <vector>

namespace trisep
{
/** Despite its name it adds nothing back together: it only analyses.

    Single-output short-time analysis: frames of N samples every N/4, Hann-windowed, transformed
    and scaled, handed to the frame processors in the order they were added. It only analyses;
    it produces no output samples.

    Constructor, `setBufferSize` and `addProcessor` allocate (prepare time); `reset` and `feed`
    are real-time safe. One thread at a time.
*/
class OverlapAdd
{
public:
    /** bufferSize: frame length N, a power of two of at least 4. */
    explicit OverlapAdd (int bufferSize);

    /** Appends a frame processor; the caller keeps ownership. Allocates. */
    void addProcessor (OverlapAddProcessor* processor);

    /** Rebuilds transforms, ring and windows for frames of bufferSize samples (a power of two of
        at least 4); buffered input is dropped. Allocates. */
    void setBufferSize (int bufferSize);

    /** Drops buffered input; the next frame needs N + 1 new samples. */
    void reset() noexcept;

    /** Takes a block of any length and analyses every frame it completes. */
    void feed (const float* samples, int numSamples) noexcept;
    void feed (const std::vector<float>& samples) noexcept
    {
        feed (samples.data(), (int)samples.size());
    }

    /** Frame length N in samples. */
    int getBufferSize() const noexcept { return analyser.getBufferSize(); }

    /** The spectrum of the last frame, after the processors. */
    const Spectrum& getSpectrum() noexcept { return analyser.getSpectrum(); }

private:
    std::vector<OverlapAddProcessor*> processors;
    FrameAnalyser analyser;
};
} // namespace trisep
