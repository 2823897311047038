#pragma once

#include <cstdint>
#include <vector>

namespace trisep
{
/** Many `HistogramMedian` windows of one length that advance together, one value each per
    step: the time medians of every bin of a frame.

    Each window's sorted values and arrival ring lie side by side in one array, so a frame's
    update walks memory in order instead of visiting a separate object per bin. Long windows
    find the places of the leaving and the entering value by counting with vector compares
    instead of searching. The results are those of one `HistogramMedian` per window, bit for
    bit.

    `prepare` allocates; `clear` and `add` are real-time safe.
*/
class MedianBank
{
public:
    /** numMedians windows of windowLength values (at least 1), all empty. Allocates. */
    void prepare (int numMedians, int windowLength);

    /** Empties every window. Real-time safe, in time proportional to the storage. */
    void clear() noexcept;

    /** Adds values[j] to window j for every window; values holds at least getNumMedians(). */
    void add (const float* values) noexcept;

    /** Writes the median of window j to medians[j] for every window. */
    void getMedians (float* medians) const noexcept;

    /** Number of windows. */
    int getNumMedians() const noexcept { return numMedians; }
    /** Values each window holds now (the same for all). */
    int getCount() const noexcept { return count; }

private:
    int numMedians = 0;
    int windowLength = 1;
    int sortedLength = 0; // windowLength rounded up to whole vectors
    int position = 0;
    int count = 0;
    // Per window: the sorted bins, padded to sortedLength, then windowLength bins in arrival
    // order.
    std::vector<std::uint16_t> storage;
};
} // namespace trisep
