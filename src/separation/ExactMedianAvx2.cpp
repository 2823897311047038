// Compiled with -mavx2 (see CMakeLists.txt) and used only where the processor has AVX2.

#include "separation/ExactMedian.h"

#include "separation/ExactMedianKernels.h"

#include <immintrin.h>

namespace trisep::ExactMedian
{
namespace
{
inline __m256i load (const float* p) noexcept
{
    return _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p));
}

template <int L> struct VectorNetwork
{
    static void run (const float* const* rows, int n, float* medians) noexcept
    {
        constexpr const SelectionNetwork& net = NetworkOf<L>::net;
        int j = 0;
        for (; j + 8 <= n; j += 8)
        {
            __m256i v[(std::size_t)L];
#pragma GCC unroll 16
            for (int i = 0; i < L; ++i)
                v[i] = load (rows[i] + j);
#pragma GCC unroll 64
            for (int c = 0; c < net.size; ++c)
            {
                const __m256i a = v[net.lo[c]];
                const __m256i b = v[net.hi[c]];
                v[net.lo[c]] = _mm256_min_epi32 (a, b);
                v[net.hi[c]] = _mm256_max_epi32 (a, b);
            }
            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (medians + j), v[L / 2]);
        }
        for (; j < n; ++j)
            NetworkOf<L>::lane (rows, j, medians);
    }
};

void vectorNetwork (const float* const* rows, int length, int n, float* medians) noexcept
{
    networkTable<VectorNetwork>[(std::size_t) (length - 1)](rows, n, medians);
}

// Lanes [8 - r, 8) set: loaded from freshLanes + r, they mark the r values of a last vector that
// overlaps values already seen.
alignas (64) constexpr std::int32_t freshLanes[16] = {0,  0,  0,  0,  0,  0,  0,  0,
                                                      -1, -1, -1, -1, -1, -1, -1, -1};

inline int sumLanes (__m256i v) noexcept
{
    __m128i s = _mm_add_epi32 (_mm256_castsi256_si128 (v), _mm256_extracti128_si256 (v, 1));
    s = _mm_add_epi32 (s, _mm_shuffle_epi32 (s, _MM_SHUFFLE (1, 0, 3, 2)));
    s = _mm_add_epi32 (s, _mm_shuffle_epi32 (s, _MM_SHUFFLE (2, 3, 0, 1)));
    return _mm_cvtsi128_si32 (s);
}

// One pass for the next value below (Down) or above the median and its count: each lane keeps
// its own best candidate and how often it has seen it; the lanes are merged at the end.
template <bool Down>
inline std::int32_t nearest (const float* s, int n, std::int32_t m, int& count) noexcept
{
    const __m256i mv = _mm256_set1_epi32 (m);
    const __m256i none = _mm256_set1_epi32 (Down ? -1 : INT32_MAX);
    const __m256i one = _mm256_set1_epi32 (1);
    __m256i best = none;
    __m256i counts = _mm256_setzero_si256();
    const auto take = [&] (__m256i x, __m256i fresh)
    {
        const __m256i beyond = Down ? _mm256_cmpgt_epi32 (mv, x) : _mm256_cmpgt_epi32 (x, mv);
        const __m256i candidate = _mm256_blendv_epi8 (none, x, _mm256_and_si256 (beyond, fresh));
        const __m256i better =
            Down ? _mm256_cmpgt_epi32 (candidate, best) : _mm256_cmpgt_epi32 (best, candidate);
        const __m256i same = _mm256_cmpeq_epi32 (candidate, best);
        best = Down ? _mm256_max_epi32 (best, candidate) : _mm256_min_epi32 (best, candidate);
        counts = _mm256_blendv_epi8 (_mm256_sub_epi32 (counts, same), one, better);
    };
    const __m256i all = _mm256_set1_epi32 (-1);
    int i = 0;
    for (; i + 8 <= n; i += 8)
        take (load (s + i), all);
    if (i < n)
        take (load (s + n - 8),
              _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (freshLanes + (n - i))));

    // Lanes that saw nothing count their sentinel, but a lane with a real value wins the merge.
    __m256i m2 = Down ? _mm256_max_epi32 (best, _mm256_permute2x128_si256 (best, best, 1))
                      : _mm256_min_epi32 (best, _mm256_permute2x128_si256 (best, best, 1));
    const __m256i s1 = _mm256_shuffle_epi32 (m2, _MM_SHUFFLE (1, 0, 3, 2));
    m2 = Down ? _mm256_max_epi32 (m2, s1) : _mm256_min_epi32 (m2, s1);
    const __m256i s2 = _mm256_shuffle_epi32 (m2, _MM_SHUFFLE (2, 3, 0, 1));
    m2 = Down ? _mm256_max_epi32 (m2, s2) : _mm256_min_epi32 (m2, s2);
    count = sumLanes (_mm256_and_si256 (_mm256_cmpeq_epi32 (best, m2), counts));
    return _mm256_cvtsi256_si32 (m2);
}

struct VectorScan
{
    static std::int32_t largestBelow (const float* s, int n, std::int32_t m, int& count) noexcept
    {
        return n < 8 ? ScalarScan::largestBelow (s, n, m, count) : nearest<true> (s, n, m, count);
    }

    static std::int32_t smallestAbove (const float* s, int n, std::int32_t m, int& count) noexcept
    {
        return n < 8 ? ScalarScan::smallestAbove (s, n, m, count) : nearest<false> (s, n, m, count);
    }
};
} // namespace

// Constant-initialised: no code of this file runs before the processor has been checked.
extern const Kernels avx2Kernels;
const Kernels avx2Kernels{&vectorNetwork, &replaceInWindowsWith<VectorScan>,
                          &slideAlongWith<VectorScan>};
} // namespace trisep::ExactMedian
