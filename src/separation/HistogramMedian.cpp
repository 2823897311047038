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
    std::uint16_t* const s = sorted.data();

    if (count < windowLength)
    {
        const int at = upperBound (s, count, b);
        std::copy_backward (s + at, s + count, s + count + 1);
        s[at] = b;
        ++count;
    }
    else
    {
        // The leaving copy of the old bin is the one nearest to the new bin's place, and values
        // equal to either stay where they are: only the values strictly between the two move,
        // one step each.
        const std::uint16_t old = ring[(size_t)position];
        if (b > old)
        {
            int i = upperBound (s, count, old) - 1;
            while (i + 1 < count && s[i + 1] < b)
            {
                s[i] = s[i + 1];
                ++i;
            }
            s[i] = b;
        }
        else if (b < old)
        {
            int i = lowerBound (s, count, old);
            while (i > 0 && s[i - 1] > b)
            {
                s[i] = s[i - 1];
                --i;
            }
            s[i] = b;
        }
    }

    ring[(size_t)position] = b;
    if (++position == windowLength)
        position = 0;
}

} // namespace trisep
