#include "spectral/FrameAnalyser.h"
#include "dsp/MemoryBytes.h"

#include <algorithm>
#include <cmath>

namespace trisep
{
void FrameAnalyser::prepare (int newBufferSize)
{
    bufferSize = newBufferSize;
    fft.prepare (bufferSize);

    // Twice the frame is enough: after framing at most N samples wait, so a write of up to
    // N - 1 more never overruns. `feed` of the engines splits longer blocks.
    inputRing.setSize (2 * bufferSize);
    spectrum.assign ((size_t)bufferSize / 2 + 1, {});
    analysisWindow.assign ((size_t)bufferSize, 0.0f);
    synthesisWindow.assign ((size_t)bufferSize, 0.0f);
    reset();
}

void FrameAnalyser::reset (int numSilentSamples) noexcept
{
    inputRing.clear();
    buildWindows (bufferSize, analysisWindow, synthesisWindow);
    // At most N samples remain unframed, well within the ring of 2N.
    const int silence = std::max (numSilentSamples, 0);
    inputRing.writeZeros (silence - countFrames (silence) * getHop());
}

int FrameAnalyser::countFrames (int numSamples) const noexcept
{
    // A frame is taken whenever more than N samples wait, and each one moves on by a hop.
    const int hop = getHop();
    return numSamples > bufferSize ? (numSamples - bufferSize + hop - 1) / hop : 0;
}

int FrameAnalyser::getWritableSamples() const noexcept
{
    return inputRing.getSize() - 1 - inputRing.getNumAvailable();
}

void FrameAnalyser::write (const float* samples, int count) noexcept
{
    inputRing.write (samples, count);
}

bool FrameAnalyser::nextFrame() noexcept
{
    const int n = bufferSize;
    if (inputRing.getNumAvailable() <= n)
        return false;

    float* const frame = fft.getReal();
    inputRing.read (frame, n);
    inputRing.advanceRead (getHop());

    const float* const window = analysisWindow.data();
    for (int i = 0; i < n; ++i)
        frame[i] *= window[i];

    fft.forward();

    // Real and imaginary parts scale alike, so the bins are scaled as one run of floats.
    const float scale = (float)(2.0 / getHop());
    const float* const bins = reinterpret_cast<const float*> (fft.getComplex());
    float* const out = reinterpret_cast<float*> (spectrum.data());
    const size_t numFloats = 2 * spectrum.size();
    for (size_t k = 0; k < numFloats; ++k)
        out[k] = bins[k] * scale;
    return true;
}

void FrameAnalyser::buildWindows (int n, std::vector<float>& analysis,
                                  std::vector<float>& synthesis) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 * (1.0 - std::cos ((double)i * 6.283185308 / (double)(n - 1)));
        analysis[(size_t)i] = (float)w;
        synthesis[(size_t)i] = (float)w;
    }

    // Each cell of the overlap-added sum is accumulated in float, offsets in increasing order,
    // without a scratch array so that a reset on the audio thread allocates nothing.
    const int hop = n / overlap;
    float m = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        float sum = 0.0f;
        for (int k = 0; k < overlap; ++k)
            sum += synthesis[(size_t)(((i - k * hop) % n + n) % n)];
        m = std::max (m, sum);
    }

    const float factor = (float)(1.0 / (double)m);
    for (int i = 0; i < n; ++i)
    {
        analysis[(size_t)i] *= factor;
        synthesis[(size_t)i] *= factor;
    }
}

std::size_t FrameAnalyser::getMemoryBytes() const noexcept
{
    return (std::size_t)inputRing.getSize() * sizeof (float) + fft.getMemoryBytes() +
           heapBytes (spectrum) + heapBytes (analysisWindow) + heapBytes (synthesisWindow);
}
} // namespace trisep
