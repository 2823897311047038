#include "separation/MedianNetwork.h"

#include "separation/SelectionNetwork.h"

#include "separation/HistogramMedian.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trisep
{
namespace
{
template <int L> struct Kernel
{
    static constexpr SelectionNetwork net = buildMedianNetwork (L);

    static void scalar (const std::uint16_t* const* rows, int j, float* out) noexcept
    {
        int v[(std::size_t)L];
        // Read as signed, as the vector compares do: a row may hold -1 as a bound below every bin.
        for (int i = 0; i < L; ++i)
            v[i] = (std::int16_t)rows[i][j];
        for (int c = 0; c < net.size; ++c)
        {
            const int a = v[net.lo[c]];
            const int b = v[net.hi[c]];
            v[net.lo[c]] = std::min (a, b);
            v[net.hi[c]] = std::max (a, b);
        }
        out[j] = HistogramMedian::binCentre (v[L / 2]);
    }

#if defined(__SSE2__)
    static void eight (const std::uint16_t* const* rows, int j, float* out) noexcept
    {
        __m128i v[(std::size_t)L];
#pragma GCC unroll 16
        for (int i = 0; i < L; ++i)
            v[i] = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (rows[i] + j));
#pragma GCC unroll 64
        for (int c = 0; c < net.size; ++c)
        {
            const __m128i a = v[net.lo[c]];
            const __m128i b = v[net.hi[c]];
            // Bins are below 2^15, so signed 16-bit compares order them.
            v[net.lo[c]] = _mm_min_epi16 (a, b);
            v[net.hi[c]] = _mm_max_epi16 (a, b);
        }
        // HistogramMedian::binCentre with the same float operations, four lanes at a time.
        const __m128 half = _mm_set1_ps (0.5f);
        const __m128 width = _mm_set1_ps (HistogramMedian::binWidth);
        const __m128 offset = _mm_set1_ps (HistogramMedian::minValue);
        // Widened with their sign, so that a bound comes out as the scalar form gives it.
        const __m128i m = v[L / 2];
        const __m128 lo = _mm_cvtepi32_ps (_mm_srai_epi32 (_mm_unpacklo_epi16 (m, m), 16));
        const __m128 hi = _mm_cvtepi32_ps (_mm_srai_epi32 (_mm_unpackhi_epi16 (m, m), 16));
        _mm_storeu_ps (out + j, _mm_add_ps (_mm_mul_ps (_mm_add_ps (lo, half), width), offset));
        _mm_storeu_ps (out + j + 4, _mm_add_ps (_mm_mul_ps (_mm_add_ps (hi, half), width), offset));
    }
#endif

    static void run (const std::uint16_t* const* rows, int n, float* out) noexcept
    {
        int j = 0;
#if defined(__SSE2__)
        if (n >= 8)
        {
            for (; j + 8 <= n; j += 8)
                eight (rows, j, out);
            // The last lanes overlap windows already done, which come out the same again.
            if (j < n)
                eight (rows, n - 8, out);
            return;
        }
#endif
        for (; j < n; ++j)
            scalar (rows, j, out);
    }
};

template <int... L> struct Table
{
    static constexpr MedianNetwork::Function functions[] = {nullptr, &Kernel<L>::run...};
    static constexpr int exchanges[] = {0, Kernel<L>::net.size...};
};
using Networks = Table<1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16>;
static_assert (sizeof (Networks::exchanges) / sizeof (int) == MedianNetwork::maxWindowLength + 1);
} // namespace

MedianNetwork::Function MedianNetwork::forLength (int length) noexcept
{
    return length >= 1 && length <= maxWindowLength ? Networks::functions[length] : nullptr;
}

int MedianNetwork::numExchanges (int length) noexcept
{
    return length >= 1 && length <= maxWindowLength ? Networks::exchanges[length] : 0;
}
} // namespace trisep
