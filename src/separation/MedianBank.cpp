#include "separation/MedianBank.h"

#include "separation/BinScan.h"
#include "separation/HistogramMedian.h"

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
    network = MedianNetwork::forLength (windowLength);
    const size_t m = (size_t)numMedians;
    if (network != nullptr)
    {
        rings.clear();
        states.clear();
        bins.clear();
        rows.assign ((size_t)windowLength * m, 0);
        lowRow.assign (m, 0xffff); // -1 to the network's signed compares
        highRow.assign (m, padding);
    }
    else
    {
        rings.assign ((size_t)paddedLength * m, padding);
        states.assign (m, State{});
        bins.assign (m, 0);
        rows.clear();
        lowRow.clear();
        highRow.clear();
    }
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
    if (network != nullptr)
    {
        std::fill (rows.begin(), rows.end(), (std::uint16_t)HistogramMedian::binOf (0.0f));
        count = windowLength;
        return;
    }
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
    if (network != nullptr)
    {
        HistogramMedian::binsOf (values, numMedians,
                                 rows.data() + (size_t)position * (size_t)numMedians);
        count = std::min (count + 1, windowLength);
        if (++position == windowLength)
            position = 0;
        return;
    }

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

        // While the window fills, r grows as well, so a loop may run twice.
        BinScan::followRank (ring, paddedLength, r, m, below, equal);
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
    if (network != nullptr && count > 0)
    {
        // Until a window is full, rows 0 .. count - 1 hold its values. The missing ones count as
        // values below every bin for as many places as the rank count / 2 lies under the full
        // window's rank, and above every bin for the rest, so the network's value of rank
        // windowLength / 2 is the one of rank count / 2 among the values present.
        const std::uint16_t* rowOf[MedianNetwork::maxWindowLength];
        const int numLow = windowLength / 2 - count / 2;
        for (int i = 0; i < windowLength; ++i)
            rowOf[i] = i < count ? rows.data() + (size_t)i * (size_t)numMedians
                                 : (i < count + numLow ? lowRow.data() : highRow.data());
        network (rowOf, numMedians, medians);
        return;
    }
    for (int j = 0; j < numMedians; ++j)
        medians[j] = count > 0 ? HistogramMedian::binCentre (states[(size_t)j].median)
                               : HistogramMedian::maxValue;
}
} // namespace trisep
