#include "HistogramMedian.h"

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
    ring.assign ((size_t) windowLength, 0);
    sorted.assign ((size_t) windowLength, 0);
    clear();
}

void HistogramMedian::clear() noexcept
{
    position = 0;
    count = 0;
}

void HistogramMedian::addBin (int bin) noexcept
{
    const auto b = (std::uint16_t) bin;
    std::uint16_t* const first = sorted.data();

    if (count < windowLength)
    {
        std::uint16_t* const last = first + count;
        std::uint16_t* const at = std::upper_bound (first, last, b);
        std::copy_backward (at, last, last + 1);
        *at = b;
        ++count;
    }
    else
    {
        // Equal bins are interchangeable, so replacing any copy of the leaving bin and sliding
        // the run between it and the new bin's place keeps the array sorted with one move.
        const std::uint16_t old = ring[(size_t) position];
        std::uint16_t* const last = first + count;
        std::uint16_t* at = std::lower_bound (first, last, old);
        if (b > old)
        {
            std::uint16_t* const to = std::upper_bound (at + 1, last, b);
            std::copy (at + 1, to, at);
            *(to - 1) = b;
        }
        else if (b < old)
        {
            std::uint16_t* const to = std::upper_bound (first, at, b);
            std::copy_backward (to, at, at + 1);
            *to = b;
        }
    }

    ring[(size_t) position] = b;
    if (++position == windowLength)
        position = 0;
}
} // namespace trisep
