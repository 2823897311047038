#include "TrisepAlgo.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace trisep
{
void TrisepAlgo::prepare (int numBins, int newTimeLength, int newFreqLength)
{
    timeLength = std::max (newTimeLength, 1);
    freqLength = std::max (newFreqLength, 1);
    timeMedians.prepare (numBins, timeLength);
    freqMedian.setWindowLength (freqLength);
    P.assign ((size_t)numBins, 0.0f);
    H.assign ((size_t)numBins, 0.0f);
    reset();
}

void TrisepAlgo::reset() noexcept
{
    timeMedians.clear();
    primed = false;
}

void TrisepAlgo::computeTransientness (const FrameHistory<float>& history,
                                       std::vector<float>& R) noexcept
{
    frequencyMedian (history.item (history.size() / 2), P);
    timeMedian (history, H);

    R.resize (P.size());
    for (size_t j = 0; j < P.size(); ++j)
    {
        const float sum = P[j] + H[j];
        R[j] = std::abs ((double)sum) > 1e-15 ? P[j] / sum : 0.0f;
    }
}

void TrisepAlgo::timeMedian (const FrameHistory<float>& history, std::vector<float>& out) noexcept
{
    out.resize ((size_t)timeMedians.getNumMedians());

    // Priming adds the whole history oldest first; afterwards only the newest frame enters.
    const int firstFrame = primed ? history.size() - 1 : 0;
    for (int f = firstFrame; f < history.size(); ++f)
        timeMedians.add (history.item (f).data());
    primed = true;

    timeMedians.getMedians (out.data());
}

void TrisepAlgo::frequencyMedian (const std::vector<float>& frame, std::vector<float>& out) noexcept
{
    const int n = (int)frame.size();
    out.resize ((size_t)n);
    freqMedian.clear();

    // The window of P[j] is F[j + h - K + 1] ... F[j + h], bins beyond the frame counting as 0.
    const int h = freqLength / 2;
    const auto binAt = [&frame, n] (int k)
    { return k >= 0 && k < n ? HistogramMedian::binOf (frame[(size_t)k]) : 0; };

    for (int k = -h; k < h; ++k)
        freqMedian.addBin (binAt (k));
    for (int j = 0; j < n; ++j)
    {
        freqMedian.addBin (binAt (j + h));
        out[(size_t)j] = freqMedian.getMedian();
    }
}

void TrisepAlgo::computeMasks (const std::vector<float>& R, float g1, float g2,
                               std::vector<float>& sinesMask, std::vector<float>& transientsMask,
                               std::vector<float>& noiseMask)
{
    const float slope = (float)(3.141592654 / (2.0 * (double)(g2 - g1)));
    const auto membership = [g1, g2, slope] (float x)
    {
        if (x >= g2)
            return 1.0f;
        if (x < g1)
            return 0.0f;
        const float s = juce::dsp::FastMathApproximations::sin ((x - g1) * slope);
        return s * s;
    };

    const size_t n = R.size();
    sinesMask.resize (n);
    transientsMask.resize (n);
    noiseMask.resize (n);
    for (size_t j = 0; j < n; ++j)
    {
        sinesMask[j] = membership ((float)(1.0 - (double)R[j]));
        transientsMask[j] = membership (R[j]);
        noiseMask[j] = (float)(1.0 - (double)sinesMask[j] - (double)transientsMask[j]);
    }
}
} // namespace trisep
