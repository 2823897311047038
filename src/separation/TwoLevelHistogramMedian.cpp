#include "TwoLevelHistogramMedian.h"

#include <algorithm>

namespace trisep
{
void TwoLevelHistogramMedian::setWindowLength (int length)
{
    windowLength = std::max (length, 1);
    counts.assign ((size_t)HistogramMedian::numBins, 0);
    blockCounts.assign ((size_t)HistogramMedian::numBins / blockSize, 0);
    ring.assign ((size_t)windowLength, 0);
    position = 0;
    count = 0;
    medianBin = 0;
    below = 0;
}

void TwoLevelHistogramMedian::clear() noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const int b = ring[(size_t)i];
        --counts[(size_t)b];
        --blockCounts[(size_t)(b >> blockBits)];
    }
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
        --counts[(size_t)old];
        --blockCounts[(size_t)(old >> blockBits)];
        if (old < medianBin)
            --below;
    }

    ++counts[(size_t)b];
    ++blockCounts[(size_t)(b >> blockBits)];
    if (b < medianBin)
        ++below;

    ring[(size_t)position] = (std::uint16_t)b;
    if (++position == windowLength)
        position = 0;
}

float TwoLevelHistogramMedian::getMedian() noexcept
{
    if (count == 0)
        return HistogramMedian::maxValue;

    // The median bin m is the one with below(m) <= r < below(m) + counts[m], r = count / 2: the
    // first bin whose running sum exceeds count / 2. Whole blocks are stepped over where they
    // cannot hold it.
    const int r = count / 2;
    while (below > r)
    {
        const int block = (medianBin >> blockBits) - 1;
        if ((medianBin & (blockSize - 1)) == 0 && below - blockCounts[(size_t)block] > r)
        {
            below -= blockCounts[(size_t)block];
            medianBin -= blockSize;
        }
        else
        {
            --medianBin;
            below -= counts[(size_t)medianBin];
        }
    }
    while (below + counts[(size_t)medianBin] <= r)
    {
        const int block = medianBin >> blockBits;
        if ((medianBin & (blockSize - 1)) == 0 && below + blockCounts[(size_t)block] <= r)
        {
            below += blockCounts[(size_t)block];
            medianBin += blockSize;
        }
        else
        {
            below += counts[(size_t)medianBin];
            ++medianBin;
        }
    }
    return HistogramMedian::binCentre (medianBin);
}
} // namespace trisep
