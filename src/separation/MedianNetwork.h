#pragma once

#include <cstdint>

namespace trisep
{
/** Medians of short windows of quantised bins (below 2^15) by a selection network: fixed
    min/max exchanges, eight windows at a time in SSE2 lanes. Selection is exact, so a result is
    the window's value of rank windowLength / 2 (the upper middle for an even length), the same
    as any other exact median, with no branch on the data.

    Windows of up to maxWindowLength values. Real-time safe.
*/
struct MedianNetwork
{
    /** The longest window a network is built for. */
    static constexpr int maxWindowLength = 16;

    /** For each j in [0, n): the bin of rank length / 2 among rows[0][j] ... rows[length - 1][j],
        written as its centre (`HistogramMedian::binCentre`) to medians[j]. Values are compared
        as signed 16-bit numbers, so 0xffff (-1) lies below every bin and 0x7fff above. The rows
        are read only in [0, n) and may overlap (a sliding window passes rows[i] = base + i).
        1 <= length <= maxWindowLength. */
    using Function = void (*) (const std::uint16_t* const* rows, int n, float* medians) noexcept;

    /** The network for windows of length values; nullptr when length is outside
        [1, maxWindowLength]. */
    static Function forLength (int length) noexcept;

    /** Number of min/max exchanges the network of length values makes per lane (to show what a
        window costs). 0 when there is no network for it. */
    static int numExchanges (int length) noexcept;
};
} // namespace trisep
