#include "MedianBank.h"

#include "BinScan.h"
#include "HistogramMedian.h"

#include <algorithm>

namespace trisep
{
namespace
{
// Rings are padded to whole vectors with a value above every bin: never below a median bin,
// never equal to one, and no smaller than any real value above one.
constexpr std::uint16_t padding = BinScan::padding;
constexpr int vectorLength = BinScan::vectorLength;
} // namespace

void MedianBank::prepare (int medians, int length)
{
    numMedians = std::max (medians, 0);
    windowLength = std::max (length, 1);
    paddedLength = (windowLength + vectorLength - 1) / vectorLength * vectorLength;
    rings.assign ((size_t)paddedLength * (size_t)numMedians, padding);
    states.assign ((size_t)numMedians, State{});
    bins.assign ((size_t)numMedians, 0);
    clear();
}

void MedianBank::clear() noexcept
{
    std::fill (rings.begin(), rings.end(), padding);
    std::fill (states.begin(), states.end(), State{});
    position = 0;
    count = 0;
}

void MedianBank::fillWithZeros() noexcept
{
    clear();
    // Every value in a window is the same, so which of them leaves next makes no difference and
    // the ring position can stay at 0.
    const auto zero = (std::uint16_t)HistogramMedian::binOf (0.0f);
    std::uint16_t* ring = rings.data();
    for (int j = 0; j < numMedians; ++j, ring += paddedLength)
    {
        std::fill_n (ring, windowLength, zero);
        states[(size_t)j] = State{zero, 0, (std::uint16_t)windowLength};
    }
    count = windowLength;
}

void MedianBank::add (const float* values) noexcept
{
    const bool full = count == windowLength;
    const int newCount = full ? count : count + 1;
    // The median is the value of rank r in the sorted window.
    const int r = newCount / 2;
    HistogramMedian::binsOf (values, numMedians, bins.data());
    std::uint16_t* ring = rings.data();
    for (int j = 0; j < numMedians; ++j, ring += paddedLength)
    {
        const int b = bins[(size_t)j];
        State& st = states[(size_t)j];
        int m = st.median;
        int below = st.below;
        int equal = st.equal;

        std::uint16_t& slot = ring[position];
        if (full)
        {
            below -= slot < m ? 1 : 0;
            equal -= slot == m ? 1 : 0;
        }
        slot = (std::uint16_t)b;
        if (newCount == 1)
        {
            m = b;
            below = 0;
            equal = 1;
        }
        else
        {
            below += b < m ? 1 : 0;
            equal += b == m ? 1 : 0;
        }

        // One value left and one came, so the rank of the median moved by at most one distinct
        // value; each loop runs at most twice while the window fills, once when it is full.
        while (below > r)
        {
            m = BinScan::largestBelow (ring, paddedLength, m);
            equal = BinScan::countEqual (ring, paddedLength, m);
            below -= equal;
        }
        while (below + equal <= r)
        {
            below += equal;
            m = BinScan::smallestAbove (ring, paddedLength, m);
            equal = BinScan::countEqual (ring, paddedLength, m);
        }
        st.median = (std::uint16_t)m;
        st.below = (std::uint16_t)below;
        st.equal = (std::uint16_t)equal;
    }

    count = newCount;
    if (++position == windowLength)
        position = 0;
}

void MedianBank::getMedians (float* medians) const noexcept
{
    for (int j = 0; j < numMedians; ++j)
        medians[j] = count > 0 ? HistogramMedian::binCentre (states[(size_t)j].median)
                               : HistogramMedian::maxValue;
}
} // namespace trisep
