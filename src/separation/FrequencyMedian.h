#pragma once

#include "separation/MedianNetwork.h"
#include "separation/TwoLevelHistogramMedian.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trisep
{
/** The frequency median P of a magnitude frame F: for each bin j, the median of the K bins
    F[j + K/2 - K + 1] ... F[j + K/2] (K the window length), bins outside the frame counting as 0.
    An odd K is centred on j; an even K reaches one bin further above j than below.

    Values are quantised as `HistogramMedian` quantises them (clamped into [0, 1], NaN as 0, 8192
    bins), and each result is the centre of the bin of rank K / 2 (the upper middle for an even
    K): bit for bit what one `HistogramMedian` slid along the frame gives.

    The frame's bins are quantised into one padded run, so that every window is contiguous.
    Windows of up to `MedianNetwork::maxWindowLength` bins go through a selection network; longer
    ones follow the median's rank from one window to the next (`BinScan`), on long frames in eight
    runs at once. A frame longer than prepared is followed by a `TwoLevelHistogramMedian`:
    slower, the same results.

    `prepare` allocates; `process` is real-time safe (no allocation, no lock). One thread at a
    time: the audio thread of the owning separation stage.
*/
class FrequencyMedian
{
public:
    /** Sizes everything for frames of up to maxNumBins bins and windows of windowLength bins
        (at least 1). Allocates. */
    void prepare (int maxNumBins, int windowLength);

    /** medians[j] = P[j] for j in [0, numBins), frame holding F. Any numBins >= 0; frames longer
        than prepared take the slower path. The arrays must not overlap. Real-time safe; call
        `prepare` first. */
    void process (const float* frame, int numBins, float* medians) noexcept;

    /** K: bins in each window. */
    int getWindowLength() const noexcept { return windowLength; }

    /** Heap memory held, in bytes. */
    std::size_t getMemoryBytes() const noexcept;

private:
    void processByLanes (const std::uint16_t* window, int numBins, float* medians) noexcept;
    void processByHistogram (const float* frame, int numBins, float* medians) noexcept;

    int windowLength = 1;
    MedianNetwork::Function network = nullptr; // short windows
    TwoLevelHistogramMedian histogram;         // frames longer than prepared
    // The frame's bins quantised, with K / 2 zero bins before and after it, so that each window
    // is one contiguous run.
    std::vector<std::uint16_t> paddedBins;
    std::vector<std::uint16_t> laneMedians; // step-major: eight runs per step
};
} // namespace trisep
