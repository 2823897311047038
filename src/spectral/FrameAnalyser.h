#pragma once

#include "spectral/CircularBuffer.h"
#include "spectral/RealFft.h"
#include "spectral/Spectrum.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace trisep
{
/** The analysis half shared by the overlap-add engines: gathers samples in a ring, cuts a frame
    of N samples every N/4, applies the normalised Hann window, transforms it and scales the
    N/2 + 1 bins so that a full-scale sinusoid on a bin centre reads about 1.

    `prepare` allocates; `reset`, `write` and `nextFrame` are real-time safe. One thread at a
    time.
*/
class FrameAnalyser
{
public:
    /** Heap memory held, in bytes. */
    std::size_t getMemoryBytes() const noexcept;
    static constexpr int overlap = 4;

    /** Builds the transforms, ring, buffers and windows for frames of bufferSize samples (a
        power of two of at least 4), then resets. Allocates. */
    void prepare (int bufferSize);

    /** Zeros the ring (buffered input is lost) and rebuilds the windows, then stands as if
        numSilentSamples zeros had been written since and every frame they complete analysed:
        the zeros that no frame has moved past yet wait in the ring, so the frames that follow
        fall where they would have fallen. */
    void reset (int numSilentSamples = 0) noexcept;

    /** Frames that numSamples samples written after a reset complete. */
    int countFrames (int numSamples) const noexcept;

    /** Samples that one `write` may take now without overrunning unframed input. */
    int getWritableSamples() const noexcept;

    /** Appends count samples, at most getWritableSamples(). */
    void write (const float* samples, int count) noexcept;

    /** Analyses the next complete frame into getSpectrum() when more than N samples wait;
        returns false otherwise. */
    bool nextFrame() noexcept;

    /** Feeds a block of any length and calls onFrame() after each frame it completes. The block
        is written in slices that the ring can hold beside the unframed samples, so that a block
        of any length keeps the stream intact. Real-time safe when onFrame is. */
    template <typename OnFrame>
    void feed (const float* samples, int numSamples, OnFrame&& onFrame) noexcept
    {
        while (numSamples > 0)
        {
            const int count = std::min (numSamples, getWritableSamples());
            write (samples, count);
            samples += count;
            numSamples -= count;

            while (nextFrame())
                onFrame();
        }
    }

    /** Frame length N in samples. */
    int getBufferSize() const noexcept { return bufferSize; }
    /** Samples between frame starts, N/4. */
    int getHop() const noexcept { return bufferSize / overlap; }

    /** The spectrum of the last analysed frame, N/2 + 1 bins. */
    Spectrum& getSpectrum() noexcept { return spectrum; }

    /** The synthesis window, equal to the analysis window. */
    const std::vector<float>& getSynthesisWindow() const noexcept { return synthesisWindow; }

    /** The transform of size N and its aligned buffers, shared with the synthesis half: the
        analyser uses it only inside `nextFrame`. */
    RealFft& getTransform() noexcept { return fft; }

    /** Fills both windows with the symmetric Hann window normalised so that its overlap-added
        copies at hop spacing peak at exactly 1. */
    static void buildWindows (int bufferSize, std::vector<float>& analysisWindow,
                              std::vector<float>& synthesisWindow) noexcept;

private:
    int bufferSize = 0;
    CircularBuffer<float> inputRing;
    RealFft fft;
    Spectrum spectrum;
    std::vector<float> analysisWindow;
    std::vector<float> synthesisWindow;
};
} // namespace trisep
