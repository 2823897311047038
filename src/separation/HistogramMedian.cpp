/*
 * Keeps the window's bins twice: a ring in arrival order shows which bin leaves next, and a sorted
 * run of the first count entries gives the median. addBin grows the run until the window is full,
 * then swaps the leaving bin for the new one.
 */
#include "separation/HistogramMedian.h"

#include <algorithm>

namespace trisep
{
HistogramMedian::HistogramMedian (int length)
{
    setWindowLength (length);
}

void HistogramMedian::setWindowLength (int length)
{
    windowLength = std::max (length, 1);
    ring.assign ((size_t)windowLength, 0);
    sorted.assign ((size_t)windowLength, 0);
    clear();
}

void HistogramMedian::clear() noexcept
{
    position = 0;
    count = 0;
}

void HistogramMedian::addBin (int bin) noexcept
{
    const auto b = (std::uint16_t)bin;
    if (count < windowLength)
    {
        insertSorted (sorted.data(), count, b);
        ++count;
    }
    else
    {
        // Full window: the ring slot at position holds the oldest bin, which the sorted run drops
        // in favour of b.
        replaceSorted (sorted.data(), count, ring[(size_t)position], b);
    }

    ring[(size_t)position] = b;
    if (++position == windowLength)
        position = 0;
}

} // namespace trisep
