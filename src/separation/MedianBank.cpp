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
// Rings are padded to whole vectors with a value above every bin: never below a median bin,
// never equal to one, and no smaller than any real value above one.
constexpr std::uint16_t padding = 0x7fff;
constexpr int vectorLength = 8;

#if defined(__SSE2__)
// Bins and padding stay below 2^15, so the signed 16-bit compares and min/max are exact.
int horizontalMax (__m128i v) noexcept
{
    v = _mm_max_epi16 (v, _mm_shuffle_epi32 (v, _MM_SHUFFLE (1, 0, 3, 2)));
    v = _mm_max_epi16 (v, _mm_shuffle_epi32 (v, _MM_SHUFFLE (2, 3, 0, 1)));
    v = _mm_max_epi16 (v, _mm_srli_epi32 (v, 16));
    return (std::int16_t)_mm_cvtsi128_si32 (v);
}

int horizontalMin (__m128i v) noexcept
{
    v = _mm_min_epi16 (v, _mm_shuffle_epi32 (v, _MM_SHUFFLE (1, 0, 3, 2)));
    v = _mm_min_epi16 (v, _mm_shuffle_epi32 (v, _MM_SHUFFLE (2, 3, 0, 1)));
    v = _mm_min_epi16 (v, _mm_srli_epi32 (v, 16));
    return (std::int16_t)_mm_cvtsi128_si32 (v);
}

__m128i load (const std::uint16_t* s) noexcept
{
    return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s));
}

// The largest value below m in s[0 .. paddedLength - 1]; -1 if there is none.
int largestBelow (const std::uint16_t* s, int paddedLength, int m) noexcept
{
    const __m128i mv = _mm_set1_epi16 ((short)m);
    const __m128i none = _mm_set1_epi16 (-1);
    __m128i best = none;
    for (int k = 0; k < paddedLength; k += vectorLength)
    {
        const __m128i x = load (s + k);
        best = _mm_max_epi16 (best, _mm_or_si128 (x, _mm_andnot_si128 (_mm_cmplt_epi16 (x, mv), none)));
    }
    return horizontalMax (best);
}

// The smallest value above m in s[0 .. paddedLength - 1]; padding if there is none.
int smallestAbove (const std::uint16_t* s, int paddedLength, int m) noexcept
{
    const __m128i mv = _mm_set1_epi16 ((short)m);
    const __m128i none = _mm_set1_epi16 ((short)padding);
    __m128i best = none;
    for (int k = 0; k < paddedLength; k += vectorLength)
    {
        const __m128i x = load (s + k);
        const __m128i above = _mm_cmpgt_epi16 (x, mv);
        best = _mm_min_epi16 (best, _mm_or_si128 (_mm_and_si128 (above, x),
                                                  _mm_andnot_si128 (above, none)));
    }
    return horizontalMin (best);
}

int countEqual (const std::uint16_t* s, int paddedLength, int v) noexcept
{
    const __m128i vv = _mm_set1_epi16 ((short)v);
    __m128i acc = _mm_setzero_si128();
    for (int k = 0; k < paddedLength; k += vectorLength)
        acc = _mm_sub_epi16 (acc, _mm_cmpeq_epi16 (load (s + k), vv));
    __m128i s32 = _mm_madd_epi16 (acc, _mm_set1_epi16 (1));
    s32 = _mm_add_epi32 (s32, _mm_shuffle_epi32 (s32, _MM_SHUFFLE (1, 0, 3, 2)));
    s32 = _mm_add_epi32 (s32, _mm_shuffle_epi32 (s32, _MM_SHUFFLE (2, 3, 0, 1)));
    return _mm_cvtsi128_si32 (s32);
}
#else
int largestBelow (const std::uint16_t* s, int paddedLength, int m) noexcept
{
    int best = -1;
    for (int k = 0; k < paddedLength; ++k)
        best = s[k] < m ? std::max (best, (int)s[k]) : best;
    return best;
}

int smallestAbove (const std::uint16_t* s, int paddedLength, int m) noexcept
{
    int best = padding;
    for (int k = 0; k < paddedLength; ++k)
        best = s[k] > m ? std::min (best, (int)s[k]) : best;
    return best;
}

int countEqual (const std::uint16_t* s, int paddedLength, int v) noexcept
{
    int n = 0;
    for (int k = 0; k < paddedLength; ++k)
        n += s[k] == v ? 1 : 0;
    return n;
}
#endif
} // namespace

void MedianBank::prepare (int medians, int length)
{
    numMedians = std::max (medians, 0);
    windowLength = std::max (length, 1);
    paddedLength = (windowLength + vectorLength - 1) / vectorLength * vectorLength;
    rings.assign ((size_t)paddedLength * (size_t)numMedians, padding);
    states.assign ((size_t)numMedians, State{});
    clear();
}

void MedianBank::clear() noexcept
{
    std::fill (rings.begin(), rings.end(), padding);
    std::fill (states.begin(), states.end(), State{});
    position = 0;
    count = 0;
}

void MedianBank::add (const float* values) noexcept
{
    const bool full = count == windowLength;
    const int newCount = full ? count : count + 1;
    // The median is the value of rank r in the sorted window.
    const int r = newCount / 2;
    std::uint16_t* ring = rings.data();
    for (int j = 0; j < numMedians; ++j, ring += paddedLength)
    {
        const int b = HistogramMedian::binOf (values[j]);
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
            m = largestBelow (ring, paddedLength, m);
            equal = countEqual (ring, paddedLength, m);
            below -= equal;
        }
        while (below + equal <= r)
        {
            below += equal;
            m = smallestAbove (ring, paddedLength, m);
            equal = countEqual (ring, paddedLength, m);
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
