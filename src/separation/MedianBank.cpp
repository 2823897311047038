#include "MedianBank.h"

#include "HistogramMedian.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trisep
{
namespace
{
// Sorted runs are padded to whole vectors with a value above every bin, which no count of
// "values below" ever includes.
constexpr std::uint16_t padding = 0x7fff;
constexpr int vectorLength = 8;
// Below this length the scalar search and shift win over counting the whole window.
constexpr int minWideLength = 16;

#if defined(__SSE2__)
// The number of values in s[0 .. paddedLength - 1] below lowThreshold and below highThreshold,
// counted in one pass with no data-dependent branch. Bins and thresholds stay below 2^15, so the
// signed comparison is exact.
void countBelow (const std::uint16_t* s, int paddedLength, int lowThreshold, int highThreshold,
                 int& belowLow, int& belowHigh) noexcept
{
    const __m128i low = _mm_set1_epi16 ((short)lowThreshold);
    const __m128i high = _mm_set1_epi16 ((short)highThreshold);
    __m128i accLow = _mm_setzero_si128();
    __m128i accHigh = _mm_setzero_si128();
    for (int k = 0; k < paddedLength; k += vectorLength)
    {
        const __m128i x = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s + k));
        accLow = _mm_sub_epi16 (accLow, _mm_cmplt_epi16 (x, low));
        accHigh = _mm_sub_epi16 (accHigh, _mm_cmplt_epi16 (x, high));
    }
    const __m128i ones = _mm_set1_epi16 (1);
    const auto sum = [&ones] (__m128i v)
    {
        __m128i s32 = _mm_madd_epi16 (v, ones);
        s32 = _mm_add_epi32 (s32, _mm_shuffle_epi32 (s32, _MM_SHUFFLE (1, 0, 3, 2)));
        s32 = _mm_add_epi32 (s32, _mm_shuffle_epi32 (s32, _MM_SHUFFLE (2, 3, 0, 1)));
        return _mm_cvtsi128_si32 (s32);
    };
    belowLow = sum (accLow);
    belowHigh = sum (accHigh);
}
#else
void countBelow (const std::uint16_t* s, int paddedLength, int lowThreshold, int highThreshold,
                 int& belowLow, int& belowHigh) noexcept
{
    belowLow = 0;
    belowHigh = 0;
    for (int k = 0; k < paddedLength; ++k)
    {
        belowLow += s[k] < lowThreshold ? 1 : 0;
        belowHigh += s[k] < highThreshold ? 1 : 0;
    }
}
#endif

// Replaces one copy of old by b in a full, padded sorted run, moving only the values strictly
// between the two, exactly as HistogramMedian::replaceSorted does.
void replaceSortedWide (std::uint16_t* s, int paddedLength, std::uint16_t old,
                        std::uint16_t b) noexcept
{
    if (b > old)
    {
        // The last copy of old sits at (values <= old) - 1; b goes before the first value >= b.
        int atMostOld = 0;
        int belowB = 0;
        countBelow (s, paddedLength, old + 1, b, atMostOld, belowB);
        std::copy (s + atMostOld, s + belowB, s + atMostOld - 1);
        s[belowB - 1] = b;
    }
    else if (b < old)
    {
        // The first copy of old sits at (values < old); b goes after the last value <= b.
        int atMostB = 0;
        int belowOld = 0;
        countBelow (s, paddedLength, b + 1, old, atMostB, belowOld);
        std::copy_backward (s + atMostB, s + belowOld, s + belowOld + 1);
        s[atMostB] = b;
    }
}
} // namespace

void MedianBank::prepare (int medians, int length)
{
    numMedians = std::max (medians, 0);
    windowLength = std::max (length, 1);
    sortedLength = (windowLength + vectorLength - 1) / vectorLength * vectorLength;
    storage.assign ((size_t)(sortedLength + windowLength) * (size_t)numMedians, padding);
    clear();
}

void MedianBank::clear() noexcept
{
    const size_t stride = (size_t)(sortedLength + windowLength);
    for (size_t w = 0; w < storage.size(); w += stride)
        std::fill_n (storage.data() + w, sortedLength, padding);
    position = 0;
    count = 0;
}

void MedianBank::add (const float* values) noexcept
{
    const size_t stride = (size_t)(sortedLength + windowLength);
    std::uint16_t* window = storage.data();
    const bool filling = count < windowLength;
    const bool wide = windowLength >= minWideLength;
    for (int j = 0; j < numMedians; ++j, window += stride)
    {
        const auto b = (std::uint16_t)HistogramMedian::binOf (values[j]);
        std::uint16_t& slot = window[sortedLength + position];
        if (filling)
            HistogramMedian::insertSorted (window, count, b);
        else if (wide)
            replaceSortedWide (window, sortedLength, slot, b);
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
    const size_t stride = (size_t)(sortedLength + windowLength);
    const std::uint16_t* window = storage.data();
    for (int j = 0; j < numMedians; ++j, window += stride)
        medians[j] =
            count > 0 ? HistogramMedian::binCentre (window[count / 2]) : HistogramMedian::maxValue;
}
} // namespace trisep
