#pragma once

#include <cstring>

namespace trisep
{
/** Searches and edits of a short sorted run of values, shared by the sliding medians: the
    quantised ones of the real-time separator and the exact float ones of the offline one.

    The searches are branch-free: the comparisons are unpredictable, and a conditional move per
    halving step beats a mispredicted branch for windows this short.
*/
namespace SortedRun
{
/** The first index whose value is not below v in s[0 .. n - 1]. */
template <typename T> inline int lowerBound (const T* s, int n, T v) noexcept
{
    if (n == 0)
        return 0;
    const T* base = s;
    while (n > 1)
    {
        const int half = n / 2;
        base = base[half] < v ? base + half : base;
        n -= half;
    }
    return (int)(base - s) + (*base < v ? 1 : 0);
}

/** The first index whose value is above v in s[0 .. n - 1]. */
template <typename T> inline int upperBound (const T* s, int n, T v) noexcept
{
    if (n == 0)
        return 0;
    const T* base = s;
    while (n > 1)
    {
        const int half = n / 2;
        base = base[half] <= v ? base + half : base;
        n -= half;
    }
    return (int)(base - s) + (*base <= v ? 1 : 0);
}

/** Inserts b into the sorted run s[0 .. n - 1] (room for n + 1 values). */
template <typename T> inline void insert (T* s, int n, T b) noexcept
{
    const int at = upperBound (s, n, b);
    for (int i = n; i > at; --i)
        s[i] = s[i - 1];
    s[at] = b;
}

/** Replaces one copy of old by b in the sorted run s[0 .. n - 1]; old must be in the run. */
template <typename T> inline void replace (T* s, int n, T old, T b) noexcept
{
    // The leaving copy of the old value is the one nearest to the new value's place, and values
    // equal to either stay where they are: only the values strictly between the two move, one
    // step each.
    if (b > old)
    {
        int i = upperBound (s, n, old) - 1;
        while (i + 1 < n && s[i + 1] < b)
        {
            s[i] = s[i + 1];
            ++i;
        }
        s[i] = b;
    }
    else if (b < old)
    {
        int i = lowerBound (s, n, old);
        while (i > 0 && s[i - 1] > b)
        {
            s[i] = s[i - 1];
            --i;
        }
        s[i] = b;
    }
}
/** The same result as `replace`, for longer runs: both places are found by counting, which
    vectorises and has no chain of dependent loads (a binary search waits on each probe), and
    the values between them move as one block. */
template <typename T> inline void replaceByCount (T* s, int n, T old, T b) noexcept
{
    if (b > old)
    {
        int notAboveOld = 0, belowNew = 0;
        for (int i = 0; i < n; ++i)
        {
            notAboveOld += s[i] <= old ? 1 : 0;
            belowNew += s[i] < b ? 1 : 0;
        }
        const int from = notAboveOld - 1; // the last copy of old
        std::memmove (s + from, s + from + 1, (size_t)(belowNew - from - 1) * sizeof (T));
        s[belowNew - 1] = b;
    }
    else if (b < old)
    {
        int belowOld = 0, notAboveNew = 0;
        for (int i = 0; i < n; ++i)
        {
            belowOld += s[i] < old ? 1 : 0;
            notAboveNew += s[i] <= b ? 1 : 0;
        }
        // belowOld is the first copy of old; b goes where the first value above it was.
        std::memmove (s + notAboveNew + 1, s + notAboveNew,
                      (size_t)(belowOld - notAboveNew) * sizeof (T));
        s[notAboveNew] = b;
    }
}
} // namespace SortedRun
} // namespace trisep
