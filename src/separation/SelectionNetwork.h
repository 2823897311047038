#pragma once

#include <cstdint>

namespace trisep
{
/** The exchanges of a selection network that brings the median (rank length / 2) of a window
    to its position: each exchange leaves the smaller of two positions' values in `lo` and the
    larger in `hi`. Built at compile time; shared by the real-time separator's medians of
    quantised bins and the offline separator's exact float medians. */
struct SelectionNetwork
{
    int size = 0;
    std::int8_t lo[64] = {}; // after an exchange, the smaller value sits here
    std::int8_t hi[64] = {};
};

// Batcher's odd-even merge sort for the next power of two, without the exchanges that touch a
// position past the window (those would hold values above every other and never move), then
// without every exchange that cannot reach the median's position.
constexpr SelectionNetwork buildMedianNetwork (int length)
{
    SelectionNetwork all{};
    int size = 1;
    while (size < length)
        size *= 2;
    for (int p = 1; p < size; p *= 2)
        for (int k = p; k >= 1; k /= 2)
            for (int j = k % p; j + k < size; j += 2 * k)
                for (int i = 0; i < k && i + j + k < size; ++i)
                    if ((i + j) / (2 * p) == (i + j + k) / (2 * p) && i + j + k < length)
                    {
                        all.lo[all.size] = (std::int8_t) (i + j);
                        all.hi[all.size] = (std::int8_t) (i + j + k);
                        ++all.size;
                    }

    // Walking back from the median's position: an exchange matters if a position it writes is
    // read later on the way to the median.
    bool keep[64] = {};
    unsigned needed = 1u << (length / 2);
    for (int c = all.size - 1; c >= 0; --c)
    {
        const unsigned both = (1u << all.lo[c]) | (1u << all.hi[c]);
        if ((needed & both) != 0)
        {
            keep[c] = true;
            needed |= both;
        }
    }
    SelectionNetwork kept{};
    for (int c = 0; c < all.size; ++c)
        if (keep[c])
        {
            kept.lo[kept.size] = all.lo[c];
            kept.hi[kept.size] = all.hi[c];
            ++kept.size;
        }
    return kept;
}
} // namespace trisep
