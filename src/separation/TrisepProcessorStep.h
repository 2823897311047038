#pragma once

#include "separation/FrameHistory.h"
#include "separation/TrisepAlgo.h"
#include "spectral/MultiOutOverlapAddProcessor.h"

#include <cstddef>
#include <vector>

namespace trisep
{
/** One separation stage's frame processor: classifies each frame's bins with `TrisepAlgo` and
    sends the centre frame of its history, masked, to the engine's two outputs.

    Output 0 carries the mask named by `Output0`; output 1 carries the sum of the other two
    masks. The steps of the two stages differ only in that choice and in their thresholds.

    Construction and `reset` allocate (prepare time); `processSpectrum` is real-time safe.
*/
class TrisepProcessorStep : public MultiOutOverlapAddProcessor
{
public:
    /** Heap memory held, in bytes. */
    std::size_t getMemoryBytes() const noexcept;
    enum class Output0
    {
        sines,
        transients
    };

    /** Rebuilds the histories (zero frames) and the classifier for frames of bufferSize
        samples at sampleRate Hz. Allocates. */
    void reset (int bufferSize, float sampleRate);

    /** Stands as if numFrames all-zero frames had been processed since the last `reset` with
        sizes: zero histories and, after at least one frame, time medians full of zeros.
        Real-time safe. */
    void resetAfterSilence (int numFrames) noexcept;

    /** Classifies one analysed frame and writes the masked centre frame to outputs 0 and 1. */
    void processSpectrum (const Spectrum& input, std::vector<Spectrum>& outputs) override;

    /** Every output bin is written, the mismatched frame included. */
    bool writesEveryOutputBin() const noexcept override { return true; }

    /** Frame delay of the step in samples, hop * (L/2 - 1). */
    int getLatency() const noexcept { return getHop() * (timeLength / 2 - 1); }

    /** `getLatency` after `reset (bufferSize, sampleRate)`. */
    static int getLatencyOf (int bufferSize, float sampleRate) noexcept
    {
        return bufferSize / overlap * (timeLengthFor (bufferSize, sampleRate) / 2 - 1);
    }

    /** Frame length N in samples. */
    int getBufferSize() const noexcept { return bufferSize; }
    /** Samples between frames, N/4. */
    int getHop() const noexcept { return bufferSize / overlap; }
    /** L: history and time-median length in frames, about 200 ms. */
    int getTimeLength() const noexcept { return timeLength; }
    /** K: frequency-median length in bins, about 500 Hz. */
    int getFreqLength() const noexcept { return freqLength; }

    /** L for frames of bufferSize samples at sampleRate Hz: an even number of hops in 200 ms. */
    static int timeLengthFor (int bufferSize, float sampleRate) noexcept;
    /** K for frames of bufferSize samples at sampleRate Hz: the bins in 500 Hz. */
    static int freqLengthFor (int bufferSize, float sampleRate) noexcept;

protected:
    TrisepProcessorStep (int bufferSize, float sampleRate, float lowThreshold, float highThreshold,
                         Output0 output0);

private:
    static constexpr int overlap = 4;

    const float lowThreshold;
    const float highThreshold;
    const Output0 output0;

    int bufferSize = 0;
    float sampleRate = 0.0f;
    int timeLength = 2;
    int freqLength = 1;
    FrameHistory<std::complex<float>> spectrumHistory;
    FrameHistory<float> magnitudeHistory;
    TrisepAlgo algo;

    std::vector<float> transientness;
    std::vector<float> sinesMask;
    std::vector<float> transientsMask;
    std::vector<float> noiseMask;
};
} // namespace trisep
