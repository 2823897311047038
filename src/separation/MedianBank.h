#pragma once

#include <cstdint>
#include <vector>

namespace trisep
{
/** Many `HistogramMedian` windows of one length that advance together, one value each per
    step: the time medians of every bin of a frame.

    Each window's sorted values and arrival ring lie side by side in one array, so a frame's
    update walks memory in order instead of visiting a separate object per bin. The results
    are those of one `HistogramMedian` per window, bit for bit.

    `prepare` allocates; `clear` and `add` are real-time safe.
*/
class MedianBank
{
public:
    /** numMedians windows of windowLength values (at least 1), all empty. Allocates. */
    void prepare (int numMedians, int windowLength);

    /** Empties every window. */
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
    int position = 0;
    int count = 0;
    // Per window: windowLength sorted bins, then windowLength bins in arrival order.
    std::vector<std::uint16_t> storage;
};
} // namespace trisep
