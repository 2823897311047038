#pragma once

#include "separation/MedianNetwork.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trisep
{
/** Many `HistogramMedian` windows of one length that advance together, one value each per
    step: the time medians of every bin of a frame.

    Each window keeps its bins in arrival order plus its median bin and the counts of values
    below and equal to it. A step only compares the leaving and the entering value with the
    median; when the median's rank leaves its bin, the next lower or higher bin is found with
    vector compares over the window, which is never sorted. Once the windows are full, those
    comparisons are made for eight windows at a time, and only the windows whose median moves
    are visited one by one. The results are those of one `HistogramMedian` per window, bit for
    bit.

    Short windows (up to `MedianNetwork::maxWindowLength`) instead keep whole frames of bins in
    arrival order, one row per step, and `getMedians` selects every median with a selection
    network across the windows, eight at a time: no per-window branch at all.

    `prepare` allocates; `clear` and `add` are real-time safe.
*/
class MedianBank
{
public:
    /** Heap memory held, in bytes. */
    std::size_t getMemoryBytes() const noexcept;
    /** numMedians windows of windowLength values (at least 1), all empty. Allocates. */
    void prepare (int numMedians, int windowLength);

    /** Empties every window. Real-time safe, in time proportional to the storage. */
    void clear() noexcept;

    /** Fills every window with zeros, as after windowLength or more all-zero steps.
        Real-time safe, in time proportional to the storage. */
    void fillWithZeros() noexcept;

    /** Adds values[j] to window j for every window; values holds at least getNumMedians(). */
    void add (const float* values) noexcept;

    /** Writes the median of window j to medians[j] for every window. */
    void getMedians (float* medians) const noexcept;

    /** Number of windows. */
    int getNumMedians() const noexcept { return numMedians; }
    /** Values each window holds now (the same for all). */
    int getCount() const noexcept { return count; }

private:
    void addToFullWindows (const std::uint16_t* newBins) noexcept;
    void followRank (int window, int rank) noexcept;

    int numMedians = 0;
    int windowLength = 1;
    int paddedLength = 0; // windowLength rounded up to whole vectors
    int position = 0;
    int count = 0;
    // Per window paddedLength bins in arrival order, padded above every bin.
    std::vector<std::uint16_t> rings;
    // Per window: its median bin and the counts of values below and equal to it.
    std::vector<std::uint16_t> medianBin;
    std::vector<std::uint16_t> belowCount;
    std::vector<std::uint16_t> equalCount;
    std::vector<std::uint16_t> bins; // the values being added, quantised

    // Short windows: windowLength rows of numMedians bins, filled in order from row 0, and
    // rows that stand for the values a window has not received yet, below and above every bin.
    MedianNetwork::Function network = nullptr;
    std::vector<std::uint16_t> rows;
    std::vector<std::uint16_t> lowRow;
    std::vector<std::uint16_t> highRow;
};
} // namespace trisep
