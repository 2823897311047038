#include "separation/MedianBank.h"
#include "dsp/MemoryBytes.h"

#include "separation/BinScan.h"
#include "separation/HistogramMedian.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trisep
{
namespace
{
// Rings are padded to whole vectors with a value above every bin: never below a median bin,
// never equal to one, and no smaller than any real value above one.
constexpr std::uint16_t padding = BinScan::padding;
constexpr int vectorLength = BinScan::vectorLength;

#if defined(__SSE2__)
__m128i load (const std::uint16_t* p) noexcept
{
    return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
}

void store (std::uint16_t* p, __m128i v) noexcept
{
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (p), v);
}
#endif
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
        medianBin.clear();
        belowCount.clear();
        equalCount.clear();
        bins.clear();
        rows.assign ((size_t)windowLength * m, 0);
        lowRow.assign (m, 0xffff); // -1 to the network's signed compares
        highRow.assign (m, padding);
    }
    else
    {
        rings.assign ((size_t)paddedLength * m, padding);
        medianBin.assign (m, 0);
        belowCount.assign (m, 0);
        equalCount.assign (m, 0);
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
    std::fill (medianBin.begin(), medianBin.end(), 0);
    std::fill (belowCount.begin(), belowCount.end(), 0);
    std::fill (equalCount.begin(), equalCount.end(), 0);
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
        medianBin[(size_t)j] = zero;
        belowCount[(size_t)j] = 0;
        equalCount[(size_t)j] = (std::uint16_t)windowLength;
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

    HistogramMedian::binsOf (values, numMedians, bins.data());
    if (count == windowLength)
    {
        addToFullWindows (bins.data());
        if (++position == windowLength)
            position = 0;
        return;
    }

    // Still filling: nothing leaves, and the median is the value of rank r of the values so far.
    const int newCount = count + 1;
    const int r = newCount / 2;
    std::uint16_t* ring = rings.data();
    for (int j = 0; j < numMedians; ++j, ring += paddedLength)
    {
        const int b = bins[(size_t)j];
        int m = medianBin[(size_t)j];
        int below = belowCount[(size_t)j];
        int equal = equalCount[(size_t)j];

        ring[position] = (std::uint16_t)b;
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
        medianBin[(size_t)j] = (std::uint16_t)m;
        belowCount[(size_t)j] = (std::uint16_t)below;
        equalCount[(size_t)j] = (std::uint16_t)equal;
    }

    count = newCount;
    if (++position == windowLength)
        position = 0;
}

void MedianBank::addToFullWindows (const std::uint16_t* newBins) noexcept
{
    const int r = windowLength / 2;
    const size_t stride = (size_t)paddedLength;
    int j = 0;
    // A window whose median stays where it was costs a few vector operations; the branch on
    // whether it moves, unpredictable per window, is taken once per eight windows, and only the
    // windows that move are visited. Counts stay far below 2^15, so signed compares hold.
#if defined(__SSE2__)
    const __m128i rv = _mm_set1_epi16 ((short)r);
    for (; j + 8 <= numMedians; j += 8)
    {
        std::uint16_t* slot = rings.data() + (size_t)j * stride + (size_t)position;
        __m128i old = _mm_cvtsi32_si128 (slot[0]);
        old = _mm_insert_epi16 (old, slot[stride], 1);
        old = _mm_insert_epi16 (old, slot[2 * stride], 2);
        old = _mm_insert_epi16 (old, slot[3 * stride], 3);
        old = _mm_insert_epi16 (old, slot[4 * stride], 4);
        old = _mm_insert_epi16 (old, slot[5 * stride], 5);
        old = _mm_insert_epi16 (old, slot[6 * stride], 6);
        old = _mm_insert_epi16 (old, slot[7 * stride], 7);
        for (size_t k = 0; k < 8; ++k)
            slot[k * stride] = newBins[(size_t)j + k];

        const __m128i b = load (newBins + j);
        const __m128i m = load (medianBin.data() + j);
        // A true compare is -1: subtracting it counts one.
        __m128i below = load (belowCount.data() + j);
        __m128i equal = load (equalCount.data() + j);
        below =
            _mm_add_epi16 (_mm_sub_epi16 (below, _mm_cmplt_epi16 (b, m)), _mm_cmplt_epi16 (old, m));
        equal =
            _mm_add_epi16 (_mm_sub_epi16 (equal, _mm_cmpeq_epi16 (b, m)), _mm_cmpeq_epi16 (old, m));
        store (belowCount.data() + j, below);
        store (equalCount.data() + j, equal);

        // The median stays while below <= r < below + equal.
        const __m128i stays = _mm_andnot_si128 (_mm_cmpgt_epi16 (below, rv),
                                                _mm_cmpgt_epi16 (_mm_add_epi16 (below, equal), rv));
        auto moving = (unsigned)(~_mm_movemask_epi8 (stays) & 0x5555);
        while (moving != 0)
        {
            const int k = j + __builtin_ctz (moving) / 2;
            moving &= moving - 1;
            followRank (k, r);
        }
    }
#endif
    for (; j < numMedians; ++j)
    {
        std::uint16_t& slot = rings[(size_t)j * stride + (size_t)position];
        const int old = slot;
        const int b = newBins[j];
        slot = (std::uint16_t)b;
        const int m = medianBin[(size_t)j];
        belowCount[(size_t)j] =
            (std::uint16_t) (belowCount[(size_t)j] + (b < m ? 1 : 0) - (old < m ? 1 : 0));
        equalCount[(size_t)j] =
            (std::uint16_t) (equalCount[(size_t)j] + (b == m ? 1 : 0) - (old == m ? 1 : 0));
        followRank (j, r);
    }
}

void MedianBank::followRank (int j, int r) noexcept
{
    int m = medianBin[(size_t)j];
    int below = belowCount[(size_t)j];
    int equal = equalCount[(size_t)j];
    BinScan::followRank (rings.data() + (size_t)j * (size_t)paddedLength, paddedLength, r, m, below,
                         equal);
    medianBin[(size_t)j] = (std::uint16_t)m;
    belowCount[(size_t)j] = (std::uint16_t)below;
    equalCount[(size_t)j] = (std::uint16_t)equal;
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
    if (count > 0)
        HistogramMedian::binCentres (medianBin.data(), numMedians, medians);
    else
        std::fill_n (medians, numMedians, HistogramMedian::maxValue);
}

std::size_t MedianBank::getMemoryBytes() const noexcept
{
    return heapBytes (rings) + heapBytes (medianBin) + heapBytes (belowCount) +
           heapBytes (equalCount) + heapBytes (bins) + heapBytes (rows) + heapBytes (lowRow) +
           heapBytes (highRow);
}
} // namespace trisep
