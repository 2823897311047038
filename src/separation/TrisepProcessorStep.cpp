#include "separation/TrisepProcessorStep.h"
#include "dsp/MemoryBytes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trisep
{
namespace
{
// |x| per bin, bit for bit what std::hypot gives: for finite parts glibc's float hypot is the
// double-precision sqrt(re^2 + im^2) rounded to float (checked on hundreds of millions of random,
// denormal, huge and near-equal pairs), which needs no scaling since squares of floats cannot
// overflow a double. Anything non-finite or overflowing comes out above FLT_MAX and is
// recomputed by std::hypot itself.
void computeMagnitudes (const Spectrum& x, std::vector<float>& out) noexcept
{
    const size_t n = x.size();
    const float* in = reinterpret_cast<const float*> (x.data());
    float* m = out.data();
    size_t j = 0;
#if defined(__SSE2__)
    for (; j + 2 <= n; j += 2)
    {
        const __m128 v = _mm_loadu_ps (in + 2 * j);
        const __m128d a = _mm_cvtps_pd (v);
        const __m128d b = _mm_cvtps_pd (_mm_movehl_ps (v, v));
        const __m128d aa = _mm_mul_pd (a, a);
        const __m128d bb = _mm_mul_pd (b, b);
        const __m128d sum = _mm_add_pd (_mm_unpacklo_pd (aa, bb), _mm_unpackhi_pd (aa, bb));
        _mm_storel_pi (reinterpret_cast<__m64*> (m + j), _mm_cvtpd_ps (_mm_sqrt_pd (sum)));
    }
#endif
    for (; j < n; ++j)
        m[j] = std::hypot (x[j].real(), x[j].imag());

    // Non-finite or overflowing parts are rare: look for them four bins at a time first.
    bool anyLarge = false;
    j = 0;
#if defined(__SSE2__)
    const __m128 largest = _mm_set1_ps (FLT_MAX);
    __m128 large = _mm_setzero_ps();
    for (; j + 4 <= n; j += 4)
        large = _mm_or_ps (large, _mm_cmpnle_ps (_mm_loadu_ps (m + j), largest));
    anyLarge = _mm_movemask_ps (large) != 0;
#endif
    for (; j < n; ++j)
        anyLarge = anyLarge || !(m[j] <= FLT_MAX);
    if (anyLarge)
        for (j = 0; j < n; ++j)
            if (!(m[j] <= FLT_MAX))
                m[j] = std::hypot (x[j].real(), x[j].imag());
}
} // namespace

TrisepProcessorStep::TrisepProcessorStep (int n, float fs, float g1, float g2, Output0 out0)
    : lowThreshold (g1), highThreshold (g2), output0 (out0)
{
    reset (n, fs);
}

int TrisepProcessorStep::timeLengthFor (int n, float fs) noexcept
{
    const int l = (int)std::roundf (fs * 0.2f / (float)(n / overlap));
    return l % 2 != 0 ? l + 1 : l;
}

int TrisepProcessorStep::freqLengthFor (int n, float fs) noexcept
{
    return (int)std::roundf ((float)n * 500.0f / fs);
}

void TrisepProcessorStep::reset (int n, float fs)
{
    bufferSize = n;
    sampleRate = fs;
    timeLength = timeLengthFor (n, fs);
    freqLength = freqLengthFor (n, fs);

    const int numBins = n / 2 + 1;
    spectrumHistory.reset (timeLength, numBins);
    magnitudeHistory.reset (timeLength, numBins);
    algo.prepare (numBins, timeLength, freqLength);

    for (auto* v : {&transientness, &sinesMask, &transientsMask, &noiseMask})
        v->assign ((size_t)numBins, 0.0f);
}

void TrisepProcessorStep::resetAfterSilence (int numFrames) noexcept
{
    // Silent frames leave zero frames behind: only the ring's start would differ, and with
    // every frame alike that changes nothing.
    spectrumHistory.clear();
    magnitudeHistory.clear();
    if (numFrames > 0)
        algo.resetToSilence();
    else
        algo.reset();
}

void TrisepProcessorStep::processSpectrum (const Spectrum& input, std::vector<Spectrum>& outputs)
{
    // A frame of another size than the step was reset for (an engine resized without the step)
    // goes whole to output 0, so the two outputs still sum to the input, instead of being read
    // out of bounds.
    const size_t numBins = input.size();
    if (numBins != (size_t)(bufferSize / 2 + 1))
    {
        // The engine's outputs are as long as its input frames, so this allocates nothing.
        outputs[0].assign (input.begin(), input.end());
        outputs[1].assign (input.size(), std::complex<float>{});
        return;
    }
    computeMagnitudes (input, magnitudeHistory.advance());
    spectrumHistory.push (input);
    algo.computeTransientness (magnitudeHistory, transientness);
    TrisepAlgo::computeMasks (transientness, lowThreshold, highThreshold, sinesMask, transientsMask,
                              noiseMask);

    // The centre frame is L/2 - 1 frames older than the input: the time median then spans L/2
    // frames before it and L/2 - 1 after it.
    const Spectrum& centre = spectrumHistory.item (timeLength / 2);
    const bool sinesFirst = output0 == Output0::sines;
    const std::vector<float>& mask0 = sinesFirst ? sinesMask : transientsMask;
    const std::vector<float>& other = sinesFirst ? transientsMask : sinesMask;

    Spectrum& out0 = outputs[0];
    Spectrum& out1 = outputs[1];
    for (size_t j = 0; j < numBins; ++j)
    {
        out0[j] = centre[j] * mask0[j];
        out1[j] = centre[j] * (other[j] + noiseMask[j]);
    }
}

std::size_t TrisepProcessorStep::getMemoryBytes() const noexcept
{
    return spectrumHistory.getMemoryBytes() + magnitudeHistory.getMemoryBytes() +
           algo.getMemoryBytes() + heapBytes (transientness) + heapBytes (sinesMask) +
           heapBytes (transientsMask) + heapBytes (noiseMask);
}
} // namespace trisep
