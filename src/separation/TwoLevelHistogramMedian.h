#pragma once

#include "separation/HistogramMedian.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trisep
{
/** The running median of `HistogramMedian` (same bins, same order statistic, same result),
    built for a window that slides across many values in a row, like the frequency median
    across a frame's bins.

    It keeps the 8192 bin counts plus one occupancy bit per bin, and follows the median bin from
    one read to the next over occupied bins only, so that an add and a read cost a few steps
    whatever the window length. One instance serves a whole stage; its 17 KiB do not grow with
    the window.

    `setWindowLength` allocates; `clear`, `addBin` and `getMedian` are real-time safe.
*/
class TwoLevelHistogramMedian
{
public:
    /** Heap memory held, in bytes. */
    std::size_t getMemoryBytes() const noexcept;
    /** Empties the window and sets its length (at least 1). Allocates. */
    void setWindowLength (int windowLength);

    /** Empties the window, in time proportional to the values it held. */
    void clear() noexcept;

    /** Adds a value quantised with HistogramMedian::binOf; once the window is full the oldest
        value leaves. */
    void addBin (int bin) noexcept;

    /** Adds a value. */
    void add (float x) noexcept { addBin (HistogramMedian::binOf (x)); }

    /** The median of the values in the window; 1 for an empty window. */
    float getMedian() noexcept;

private:
    static constexpr int wordBits = 64;

    void remove (int bin) noexcept;
    int nextOccupied (int from) const noexcept;
    int previousOccupied (int from) const noexcept;

    int windowLength = 1;
    int position = 0;
    int count = 0;
    int medianBin = 0;
    int below = 0; // values in bins below medianBin
    std::vector<std::uint16_t> counts;
    std::vector<std::uint64_t> occupied;
    std::vector<std::uint16_t> ring;
};
} // namespace trisep
