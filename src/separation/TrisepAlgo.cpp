#include "TrisepAlgo.h"

#include "BinScan.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace trisep
{
void TrisepAlgo::prepare (int numBins, int newTimeLength, int newFreqLength)
{
    timeLength = std::max (newTimeLength, 1);
    freqLength = std::max (newFreqLength, 1);
    timeMedians.prepare (numBins, timeLength);
    freqMedian.setWindowLength (freqLength);
    paddedBins.assign ((size_t)(std::max (numBins, 0) + 2 * (freqLength / 2) + 1), 0);
    windowScratch.assign ((size_t)freqLength, 0);
    P.assign ((size_t)numBins, 0.0f);
    H.assign ((size_t)numBins, 0.0f);
    reset();
}

void TrisepAlgo::reset() noexcept
{
    timeMedians.clear();
    primed = false;
}

void TrisepAlgo::resetToSilence() noexcept
{
    // Priming a history of L zero frames, and every zero frame after it, leaves this.
    timeMedians.fillWithZeros();
    primed = true;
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
    const int h = freqLength / 2;
    const int k = freqLength;
    if ((size_t)(n + 2 * h + 1) > paddedBins.size())
    {
        frequencyMedianByHistogram (frame, out);
        return;
    }

    // The window of P[j] is F[j + h - K + 1] ... F[j + h], bins beyond the frame counting as 0;
    // F[i] sits at paddedBins[i + h]. Since K is 2h or 2h + 1 every window is full, and the
    // median is the value of rank K / 2, as in HistogramMedian.
    std::uint16_t* const z = paddedBins.data();
    std::fill_n (z, h, 0);
    HistogramMedian::binsOf (frame.data(), n, z + h);
    std::fill_n (z + n + h, h + 1, 0);
    if (n == 0)
        return;

    const int r = k / 2;
    const std::uint16_t* window = z + (2 * h - k + 1);
    std::copy_n (window, k, windowScratch.begin());
    std::nth_element (windowScratch.begin(), windowScratch.begin() + r, windowScratch.end());
    int m = windowScratch[(size_t)r];
    int equal = BinScan::countEqual (window, k, m);
    int below = 0;
    for (int i = 0; i < k; ++i)
        below += window[i] < m ? 1 : 0;
    out[0] = HistogramMedian::binCentre (m);

    for (int j = 1; j < n; ++j)
    {
        const int old = window[0];
        const int b = window[k];
        ++window;
        below += (b < m ? 1 : 0) - (old < m ? 1 : 0);
        equal += (b == m ? 1 : 0) - (old == m ? 1 : 0);

        // One value left and one came, so the median moves by at most one distinct value.
        if (below > r)
        {
            m = BinScan::largestBelow (window, k, m);
            equal = BinScan::countEqual (window, k, m);
            below -= equal;
        }
        else if (below + equal <= r)
        {
            below += equal;
            m = BinScan::smallestAbove (window, k, m);
            equal = BinScan::countEqual (window, k, m);
        }
        out[(size_t)j] = HistogramMedian::binCentre (m);
    }
}

void TrisepAlgo::frequencyMedianByHistogram (const std::vector<float>& frame,
                                             std::vector<float>& out) noexcept
{
    const int n = (int)frame.size();
    freqMedian.clear();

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
    // The ramp is computed for every value and then chosen, without branches, so that the loop
    // vectorises; outside the ramp its value (finite or not) is discarded.
    const auto membership = [g1, g2, slope] (float x)
    {
        const float s = juce::dsp::FastMathApproximations::sin ((x - g1) * slope);
        const float ramp = s * s;
        const float outside = x >= g2 ? 1.0f : 0.0f;
        return x >= g2 || x < g1 ? outside : ramp;
    };

    const size_t n = R.size();
    sinesMask.resize (n);
    transientsMask.resize (n);
    noiseMask.resize (n);
    const float* const r = R.data();
    float* const sm = sinesMask.data();
    float* const tm = transientsMask.data();
    float* const nm = noiseMask.data();
    for (size_t j = 0; j < n; ++j)
    {
        const float s = membership ((float)(1.0 - (double)r[j]));
        const float t = membership (r[j]);
        sm[j] = s;
        tm[j] = t;
        nm[j] = (float)(1.0 - (double)s - (double)t);
    }
}
} // namespace trisep
