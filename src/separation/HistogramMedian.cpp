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
        const std::uint16_t old = ring[(size_t) position];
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

    ring[(size_t) position] = b;
    if (++position == windowLength)
        position = 0;
}

// Branch-free searches: the comparisons are unpredictable, and a conditional move per halving
// step is cheaper than a mispredicted branch for the short windows used here.
int HistogramMedian::lowerBound (const std::uint16_t* s, int n, std::uint16_t v) noexcept
{
    if (n == 0)
        return 0;
    const std::uint16_t* base = s;
    while (n > 1)
    {
        const int half = n / 2;
        base = base[half] < v ? base + half : base;
        n -= half;
    }
    return (int) (base - s) + (*base < v ? 1 : 0);
}

int HistogramMedian::upperBound (const std::uint16_t* s, int n, std::uint16_t v) noexcept
{
    if (n == 0)
        return 0;
    const std::uint16_t* base = s;
    while (n > 1)
    {
        const int half = n / 2;
        base = base[half] <= v ? base + half : base;
        n -= half;
    }
    return (int) (base - s) + (*base <= v ? 1 : 0);
}
} // namespace trisep
