#pragma once

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trisep
{
/** Searches of an unsorted run of median bins (below 2^15, so signed 16-bit vector compares are
    exact), for medians that follow their rank instead of keeping their window sorted.
    Real-time safe. */
struct BinScan
{
    /** Above every bin: padding that is never below or equal to a median bin. */
    static constexpr std::uint16_t padding = 0x7fff;

    /** The largest value below m in s[0 .. n - 1]; -1 if there is none. */
    static int largestBelow (const std::uint16_t* s, int n, int m) noexcept
    {
        int best = -1;
        int k = 0;
#if defined(__SSE2__)
        const __m128i mv = _mm_set1_epi16 ((short)m);
        const __m128i none = _mm_set1_epi16 (-1);
        __m128i v = none;
        for (; k + vectorLength <= n; k += vectorLength)
        {
            const __m128i x = load (s + k);
            v = _mm_max_epi16 (v, belowOrNone (x, mv, none));
        }
        if (k < n && n >= vectorLength)
        {
            // The last vector overlaps values already seen, which cannot change a maximum.
            const __m128i x = load (s + n - vectorLength);
            v = _mm_max_epi16 (v, belowOrNone (x, mv, none));
            k = n;
        }
        v = _mm_max_epi16 (v, _mm_shuffle_epi32 (v, _MM_SHUFFLE (1, 0, 3, 2)));
        v = _mm_max_epi16 (v, _mm_shuffle_epi32 (v, _MM_SHUFFLE (2, 3, 0, 1)));
        v = _mm_max_epi16 (v, _mm_srli_epi32 (v, 16));
        best = (std::int16_t)_mm_cvtsi128_si32 (v);
#endif
        for (; k < n; ++k)
            best = s[k] < m ? std::max (best, (int)s[k]) : best;
        return best;
    }

    /** The smallest value above m in s[0 .. n - 1]; padding if there is none. */
    static int smallestAbove (const std::uint16_t* s, int n, int m) noexcept
    {
        int best = padding;
        int k = 0;
#if defined(__SSE2__)
        const __m128i mv = _mm_set1_epi16 ((short)m);
        const __m128i none = _mm_set1_epi16 ((short)padding);
        __m128i v = none;
        for (; k + vectorLength <= n; k += vectorLength)
        {
            const __m128i x = load (s + k);
            const __m128i above = _mm_cmpgt_epi16 (x, mv);
            v = _mm_min_epi16 (
                v, _mm_or_si128 (_mm_and_si128 (above, x), _mm_andnot_si128 (above, none)));
        }
        if (k < n && n >= vectorLength)
        {
            const __m128i x = load (s + n - vectorLength);
            const __m128i above = _mm_cmpgt_epi16 (x, mv);
            v = _mm_min_epi16 (
                v, _mm_or_si128 (_mm_and_si128 (above, x), _mm_andnot_si128 (above, none)));
            k = n;
        }
        v = _mm_min_epi16 (v, _mm_shuffle_epi32 (v, _MM_SHUFFLE (1, 0, 3, 2)));
        v = _mm_min_epi16 (v, _mm_shuffle_epi32 (v, _MM_SHUFFLE (2, 3, 0, 1)));
        v = _mm_min_epi16 (v, _mm_srli_epi32 (v, 16));
        best = (std::int16_t)_mm_cvtsi128_si32 (v);
#endif
        for (; k < n; ++k)
            best = s[k] > m ? std::min (best, (int)s[k]) : best;
        return best;
    }

    /** How many of s[0 .. n - 1] equal v. */
    static int countEqual (const std::uint16_t* s, int n, int v) noexcept
    {
        int total = 0;
        int k = 0;
#if defined(__SSE2__)
        const __m128i vv = _mm_set1_epi16 ((short)v);
        __m128i acc = _mm_setzero_si128();
        for (; k + vectorLength <= n; k += vectorLength)
            acc = _mm_sub_epi16 (acc, _mm_cmpeq_epi16 (load (s + k), vv));
        if (k < n && n >= vectorLength)
        {
            // Only the lanes past the values already counted.
            const __m128i fresh = load (freshLanes + (n - k));
            const __m128i eq = _mm_cmpeq_epi16 (load (s + n - vectorLength), vv);
            acc = _mm_sub_epi16 (acc, _mm_and_si128 (fresh, eq));
            k = n;
        }
        total = sum (acc);
#endif
        for (; k < n; ++k)
            total += s[k] == v ? 1 : 0;
        return total;
    }

    /** How many of s[0 .. n - 1] are below v. */
    static int countBelow (const std::uint16_t* s, int n, int v) noexcept
    {
        int total = 0;
        int k = 0;
#if defined(__SSE2__)
        const __m128i vv = _mm_set1_epi16 ((short)v);
        __m128i acc = _mm_setzero_si128();
        for (; k + vectorLength <= n; k += vectorLength)
            acc = _mm_sub_epi16 (acc, _mm_cmplt_epi16 (load (s + k), vv));
        if (k < n && n >= vectorLength)
        {
            const __m128i fresh = load (freshLanes + (n - k));
            const __m128i lt = _mm_cmplt_epi16 (load (s + n - vectorLength), vv);
            acc = _mm_sub_epi16 (acc, _mm_and_si128 (fresh, lt));
            k = n;
        }
        total = sum (acc);
#endif
        for (; k < n; ++k)
            total += s[k] < v ? 1 : 0;
        return total;
    }

    /** The value of rank r (0-based, r < n) in s[0 .. n - 1], found by halving the range of
        values with `countBelow`: a fixed number of vector passes and no branch on the data. */
    static int valueOfRank (const std::uint16_t* s, int n, int r) noexcept
    {
        // The largest value with at most r values below it.
        int v = 0;
        for (int step = 1 << 14; step > 0; step /= 2)
            v += countBelow (s, n, v + step) <= r ? step : 0;
        return v;
    }

    /** The rank-following median step: m is a bin of s[0 .. n - 1] with `below` values under it
        and `equal` values in it; moves m to the next lower or higher bin present until it is the
        value of rank r (below <= r < below + equal). After one value left the window and one
        came, each loop runs at most once. */
    static void followRank (const std::uint16_t* s, int n, int r, int& m, int& below,
                            int& equal) noexcept
    {
        while (below > r)
        {
            m = largestBelow (s, n, m);
            equal = countEqual (s, n, m);
            below -= equal;
        }
        while (below + equal <= r)
        {
            below += equal;
            m = smallestAbove (s, n, m);
            equal = countEqual (s, n, m);
        }
    }

    /** Values a vector compare covers. */
    static constexpr int vectorLength = 8;

private:
#if defined(__SSE2__)
    // x where x < m, else -1.
    static __m128i belowOrNone (__m128i x, __m128i m, __m128i none) noexcept
    {
        return _mm_or_si128 (x, _mm_andnot_si128 (_mm_cmplt_epi16 (x, m), none));
    }

    // From index i on, eight lanes of which the last i are set.
    static constexpr std::uint16_t freshLanes[2 * vectorLength] = {
        0, 0, 0, 0, 0, 0, 0, 0, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff};

    static int sum (__m128i acc) noexcept
    {
        __m128i s32 = _mm_madd_epi16 (acc, _mm_set1_epi16 (1));
        s32 = _mm_add_epi32 (s32, _mm_shuffle_epi32 (s32, _MM_SHUFFLE (1, 0, 3, 2)));
        s32 = _mm_add_epi32 (s32, _mm_shuffle_epi32 (s32, _MM_SHUFFLE (2, 3, 0, 1)));
        return _mm_cvtsi128_si32 (s32);
    }

    static __m128i load (const std::uint16_t* s) noexcept
    {
        return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s));
    }
#endif
};
} // namespace trisep
