#include "separation/TwoLevelHistogramMedian.h"
#include "dsp/MemoryBytes.h"

#include <algorithm>

namespace trisep
{
void TwoLevelHistogramMedian::setWindowLength (int length)
{
    windowLength = std::max (length, 1);
    counts.assign ((size_t)HistogramMedian::numBins, 0);
    occupied.assign ((size_t)HistogramMedian::numBins / wordBits, 0);
    ring.assign ((size_t)windowLength, 0);
    position = 0;
    count = 0;
    medianBin = 0;
    below = 0;
}

void TwoLevelHistogramMedian::clear() noexcept
{
    for (int i = 0; i < count; ++i)
        remove (ring[(size_t)i]);
    position = 0;
    count = 0;
    medianBin = 0;
    below = 0;
}

void TwoLevelHistogramMedian::addBin (int b) noexcept
{
    if (count < windowLength)
    {
        ++count;
    }
    else
    {
        const int old = ring[(size_t)position];
        remove (old);
        if (old < medianBin)
            --below;
    }

    if (counts[(size_t)b]++ == 0)
        occupied[(size_t)(b / wordBits)] |= std::uint64_t{1} << (b % wordBits);
    if (b < medianBin)
        ++below;

    ring[(size_t)position] = (std::uint16_t)b;
    if (++position == windowLength)
        position = 0;
}

void TwoLevelHistogramMedian::remove (int b) noexcept
{
    if (--counts[(size_t)b] == 0)
        occupied[(size_t)(b / wordBits)] &= ~(std::uint64_t{1} << (b % wordBits));
}

int TwoLevelHistogramMedian::nextOccupied (int from) const noexcept
{
    size_t word = (size_t)(from / wordBits);
    std::uint64_t bits = occupied[word] & (~std::uint64_t{0} << (from % wordBits));
    while (bits == 0)
        bits = occupied[++word];
    return (int)word * wordBits + __builtin_ctzll (bits);
}

int TwoLevelHistogramMedian::previousOccupied (int from) const noexcept
{
    size_t word = (size_t)(from / wordBits);
    const int top = from % wordBits;
    const std::uint64_t keep =
        top == wordBits - 1 ? ~std::uint64_t{0} : (std::uint64_t{1} << (top + 1)) - 1;
    std::uint64_t bits = occupied[word] & keep;
    while (bits == 0)
        bits = occupied[--word];
    return (int)word * wordBits + (wordBits - 1 - __builtin_clzll (bits));
}

float TwoLevelHistogramMedian::getMedian() noexcept
{
    if (count == 0)
        return HistogramMedian::maxValue;

    // The median bin m is the first bin whose running sum exceeds r = count / 2, that is the one
    // with below(m) <= r < below(m) + counts[m]. The walk visits only occupied bins: the
    // occupancy bits skip the empty ones, which change no running sum. Both searches find a bin,
    // since count > r values lie somewhere and below > r means some lie below m.
    const int r = count / 2;
    while (below > r)
    {
        medianBin = previousOccupied (medianBin - 1);
        below -= counts[(size_t)medianBin];
    }
    while (below + counts[(size_t)medianBin] <= r)
    {
        below += counts[(size_t)medianBin];
        medianBin = nextOccupied (medianBin + 1);
    }
    return HistogramMedian::binCentre (medianBin);
}

std::size_t TwoLevelHistogramMedian::getMemoryBytes() const noexcept
{
    return heapBytes (counts) + heapBytes (occupied) + heapBytes (ring);
}
} // namespace trisep
