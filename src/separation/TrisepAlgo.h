#pragma once

#include "separation/FrameHistory.h"
#include "separation/FrequencyMedian.h"
#include "separation/MedianBank.h"

#include <cstddef>
#include <vector>

namespace trisep
{
/** Per-bin classification of one analysis frame into sines, transients and noise.

    The transientness R = P / (P + H) compares P, the median of the centre frame across K
    neighbouring bins, with H, the median of each bin over the L frames of the history. Soft
    masks then split the bins: a raised-sine ramp between two thresholds gives the sines mask
    from 1 - R and the transients mask from R; the noise mask is the rest.

    `prepare` allocates; every other operation is real-time safe. Audio thread of the owning
    stage.
*/
class TrisepAlgo
{
public:
    /** Heap memory held, in bytes. */
    std::size_t getMemoryBytes() const noexcept;
    /** Sizes everything for frames of numBins bins, a time median of timeLength frames (even,
        at least 2) and a frequency median of freqLength bins (at least 1), then resets.
        Allocates. */
    void prepare (int numBins, int timeLength, int freqLength);

    /** Discards the time medians; the next `computeTransientness` primes them from the whole
        history. */
    void reset() noexcept;

    /** As after one or more all-zero frames: every time median is primed with a window of
        zeros, so the next `computeTransientness` adds only the newest frame. */
    void resetToSilence() noexcept;

    /** R[j] for each bin of the centre frame item(L/2) of a history of L magnitude frames. */
    void computeTransientness (const FrameHistory<float>& magnitudeHistory,
                               std::vector<float>& R) noexcept;

    /** H[j]: the median of bin j over the history (primes the medians on the first call after
        a reset, else adds the newest frame). */
    void timeMedian (const FrameHistory<float>& history, std::vector<float>& H) noexcept;

    /** Soft masks of R between the thresholds lowThreshold < highThreshold (both above 0.5);
        each output gets R's length. */
    static void computeMasks (const std::vector<float>& R, float lowThreshold, float highThreshold,
                              std::vector<float>& sinesMask, std::vector<float>& transientsMask,
                              std::vector<float>& noiseMask);

    /** L: frames of the time median. */
    int getTimeLength() const noexcept { return timeLength; }
    /** K: bins of the frequency median. */
    int getFreqLength() const noexcept { return frequencyMedian.getWindowLength(); }

private:
    int timeLength = 2;
    bool primed = false;
    MedianBank timeMedians;
    FrequencyMedian frequencyMedian;
    std::vector<float> P;
    std::vector<float> H;
};
} // namespace trisep
