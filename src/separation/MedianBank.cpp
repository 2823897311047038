#include "MedianBank.h"

#include "HistogramMedian.h"

#include <algorithm>

namespace trisep
{
void MedianBank::prepare (int medians, int length)
{
    numMedians = std::max (medians, 0);
    windowLength = std::max (length, 1);
    storage.assign (2 * (size_t)windowLength * (size_t)numMedians, 0);
    clear();
}

void MedianBank::clear() noexcept
{
    position = 0;
    count = 0;
}

void MedianBank::add (const float* values) noexcept
{
    const size_t stride = 2 * (size_t)windowLength;
    std::uint16_t* window = storage.data();
    const bool filling = count < windowLength;
    for (int j = 0; j < numMedians; ++j, window += stride)
    {
        const auto b = (std::uint16_t)HistogramMedian::binOf (values[j]);
        std::uint16_t& slot = window[windowLength + position];
        if (filling)
            HistogramMedian::insertSorted (window, count, b);
        else
            HistogramMedian::replaceSorted (window, count, slot, b);
        slot = b;
    }

    if (filling)
        ++count;
    if (++position == windowLength)
        position = 0;
}

void MedianBank::getMedians (float* medians) const noexcept
{
    const size_t stride = 2 * (size_t)windowLength;
    const std::uint16_t* window = storage.data();
    for (int j = 0; j < numMedians; ++j, window += stride)
        medians[j] =
            count > 0 ? HistogramMedian::binCentre (window[count / 2]) : HistogramMedian::maxValue;
}
} // namespace trisep
