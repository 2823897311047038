#pragma once

#include <cstdint>

namespace trisep
{
/** Exact medians of float magnitudes for the offline separator, without sorted windows.

    Values are non-negative floats: +0, denormals, normals or +inf; never NaN or -0. Such floats
    order like their bit patterns read as signed 32-bit integers, so every comparison here is
    an integer one: exact whatever the denormal mode of the calling thread. A median is the
    window's value of rank length / 2 (the upper middle of an even window), bit for bit the
    value a full sort would put there.

    Two ways, by window length:
    - up to maxNetworkLength values, a selection network of min/max exchanges, eight windows at
      a time in vector lanes, with no branch on the data;
    - longer windows keep their values unsorted and follow the median's rank (`Rank`): when one
      value leaves and one enters, the median moves by at most one rank, so only a move needs a
      pass over the window, for the next value below or above.

    All functions are real-time safe (no allocation, no lock) and may run on any thread.
*/
namespace ExactMedian
{
/** The longest window a network is built for. */
constexpr int maxNetworkLength = 16;

/** The state of a followed median: which value it is, where it sits in its window, and its
    neighbours in the window's order where they are known: a move to a known neighbour needs no
    pass, and the value it leaves is the neighbour on the other side. */
struct Rank
{
    std::int32_t value = 0; // the median's bit pattern
    int below = 0;          // window values below it
    int equal = 0;          // window values equal to it (the median included)
    std::int32_t lower = 0; // the largest value below it, when lowerCount > 0
    int lowerCount = 0;     // copies of lower in the window; 0 when lower is not known
    std::int32_t upper = 0; // the smallest value above it, when upperCount > 0
    int upperCount = 0;
};

/** One implementation of every kernel: vector code or portable code, the same results. */
struct Kernels
{
    /** For each j in [0, n): medians[j] = the median of rows[0][j] ... rows[length - 1][j].
        1 <= length <= maxNetworkLength. Rows are read in [0, n) only and may overlap (a sliding
        window passes rows[i] = base + i). */
    void (*network) (const float* const* rows, int length, int n, float* medians) noexcept;

    /** `count` windows of `length` values each, window w at windows[w * length ...], with their
        followed medians ranks[w]: replaces each window's value at index `slot` by entering[w],
        moves ranks[w] to the new median and writes it to medians[w]. A window of zeros has the
        rank {0, 0, length} (no neighbours). length >= 1. */
    void (*replaceInWindows) (float* windows, int length, int slot, const float* entering,
                              Rank* ranks, float* medians, int count) noexcept;

    /** The centred sliding median along a row: for k in [0, n), medians[k] = the median of
        values[k - length / 2] ... values[k + (length - 1) / 2]. values must be readable, and
        hold zeros, from values[-length] up to values[n - 1 + (length - 1) / 2]: the window
        starts on zeros, whose rank is known, and slides in. length >= 1. */
    void (*slideAlong) (const float* values, int length, int n, float* medians) noexcept;
};

/** The fastest kernels this processor runs (chosen once, at first use). */
const Kernels& fastest() noexcept;

/** Kernels in plain C++, for processors without the vector code and for comparing the two. */
const Kernels& portable() noexcept;
} // namespace ExactMedian
} // namespace trisep
