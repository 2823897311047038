#pragma once

// Internal to the ExactMedian sources: the code that the portable kernels and the AVX2 ones
// share. Everything is in an anonymous namespace, so that each source keeps its own copies,
// compiled for its own instruction set: a linker that merged them could hand AVX2 code to the
// portable path.

#include "separation/ExactMedian.h"
#include "separation/SelectionNetwork.h"

#include <array>
#include <cstring>
#include <utility>

namespace trisep::ExactMedian
{
namespace
{
inline std::int32_t bitsOf (float x) noexcept
{
    std::int32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

inline float floatOf (std::int32_t b) noexcept
{
    float x;
    std::memcpy (&x, &b, sizeof x);
    return x;
}

template <int L> struct NetworkOf
{
    static constexpr SelectionNetwork net = buildMedianNetwork (L);

    // One window: the lanes the vector code leaves over, and all of them in portable code.
    static void lane (const float* const* rows, int j, float* medians) noexcept
    {
        std::int32_t v[(std::size_t)L];
        for (int i = 0; i < L; ++i)
            v[i] = bitsOf (rows[i][j]);
        for (int c = 0; c < net.size; ++c)
        {
            const std::int32_t a = v[net.lo[c]];
            const std::int32_t b = v[net.hi[c]];
            v[net.lo[c]] = a < b ? a : b;
            v[net.hi[c]] = a < b ? b : a;
        }
        medians[j] = floatOf (v[L / 2]);
    }
};

using NetworkRun = void (*) (const float* const* rows, int n, float* medians) noexcept;

template <template <int> class Kernel, int... L>
constexpr std::array<NetworkRun, sizeof...(L)> makeNetworkTable (std::integer_sequence<int, L...>)
{
    return {&Kernel<L + 1>::run...};
}

template <template <int> class Kernel>
constexpr std::array<NetworkRun, maxNetworkLength>
    networkTable = makeNetworkTable<Kernel> (std::make_integer_sequence<int, maxNetworkLength>());

// The passes of the portable code, and of the vector code on windows shorter than a vector.
struct ScalarScan
{
    // The largest value below m and how many times it occurs; one must exist.
    static std::int32_t largestBelow (const float* s, int n, std::int32_t m, int& count) noexcept
    {
        std::int32_t best = -1;
        int c = 0;
        for (int i = 0; i < n; ++i)
        {
            const std::int32_t x = bitsOf (s[i]);
            if (x < m)
            {
                c = x > best ? 1 : (x == best ? c + 1 : c);
                best = x > best ? x : best;
            }
        }
        count = c;
        return best;
    }

    // The smallest value above m and how many times it occurs; one must exist.
    static std::int32_t smallestAbove (const float* s, int n, std::int32_t m, int& count) noexcept
    {
        std::int32_t best = INT32_MAX;
        int c = 0;
        for (int i = 0; i < n; ++i)
        {
            const std::int32_t x = bitsOf (s[i]);
            if (x > m)
            {
                c = x < best ? 1 : (x == best ? c + 1 : c);
                best = x < best ? x : best;
            }
        }
        count = c;
        return best;
    }
};

// The counts of a followed median after `leaving` left its window and `entering` came in; its
// value stays until `settle`. A known neighbour stays known unless its last copy leaves; an
// unknown one stays unknown, as a value that comes in cannot tell whether it is the nearest.
inline void exchange (Rank& r, std::int32_t leaving, std::int32_t entering) noexcept
{
    const std::int32_t m = r.value;
    r.below += (entering < m ? 1 : 0) - (leaving < m ? 1 : 0);
    r.equal += (entering == m ? 1 : 0) - (leaving == m ? 1 : 0);
    if (r.lowerCount > 0)
    {
        if (entering < m && entering > r.lower)
        {
            r.lower = entering;
            r.lowerCount = 1;
        }
        else
            r.lowerCount += entering == r.lower ? 1 : 0;
        r.lowerCount -= leaving == r.lower ? 1 : 0;
    }
    if (r.upperCount > 0)
    {
        if (entering > m && entering < r.upper)
        {
            r.upper = entering;
            r.upperCount = 1;
        }
        else
            r.upperCount += entering == r.upper ? 1 : 0;
        r.upperCount -= leaving == r.upper ? 1 : 0;
    }
}

// Moves r to the value of rank length / 2 of the window. Before the exchange it was there, so
// it is now at most one rank off: either one value too many lies below it (the new median is
// the largest value below) or its values end at or before the rank (the smallest value above).
// Its own value may have left the window; the counts stay right. The old median, if still in
// the window, is the new one's neighbour on the side it came from; the other side is unknown.
template <class Scan> inline void settle (const float* window, int length, Rank& r) noexcept
{
    const int rank = length / 2;
    if (r.below > rank)
    {
        int count = r.lowerCount;
        const std::int32_t v =
            count > 0 ? r.lower : Scan::largestBelow (window, length, r.value, count);
        if (r.equal > 0)
        {
            r.upper = r.value;
            r.upperCount = r.equal;
        }
        r.value = v;
        r.below -= count;
        r.equal = count;
        r.lowerCount = 0;
    }
    else if (r.below + r.equal <= rank)
    {
        int count = r.upperCount;
        const std::int32_t v =
            count > 0 ? r.upper : Scan::smallestAbove (window, length, r.value, count);
        if (r.equal > 0)
        {
            r.lower = r.value;
            r.lowerCount = r.equal;
        }
        r.value = v;
        r.below += r.equal;
        r.equal = count;
        r.upperCount = 0;
    }
}

template <class Scan>
void replaceInWindowsWith (float* windows, int length, int slot, const float* entering, Rank* ranks,
                           float* medians, int count) noexcept
{
    for (int w = 0; w < count; ++w)
    {
        float* const window = windows + (std::size_t)w * (std::size_t)length;
        const std::int32_t leaving = bitsOf (window[slot]);
        window[slot] = entering[w];
        Rank& r = ranks[w];
        exchange (r, leaving, bitsOf (entering[w]));
        settle<Scan> (window, length, r);
        medians[w] = floatOf (r.value);
    }
}

template <class Scan>
void slideAlongWith (const float* values, int length, int n, float* medians) noexcept
{
    // Step b's window is values[b - length + 1 ... b]; before step 0 it holds the zeros at
    // values[-length ... -1]. Bin k's centred window is complete at step k + ahead.
    const int ahead = (length - 1) / 2;
    Rank r{0, 0, length, 0, 0, 0, 0};
    for (int b = 0; b < n + ahead; ++b)
    {
        exchange (r, bitsOf (values[b - length]), bitsOf (values[b]));
        settle<Scan> (values + b - length + 1, length, r);
        if (b >= ahead)
            medians[b - ahead] = floatOf (r.value);
    }
}
} // namespace
} // namespace trisep::ExactMedian
