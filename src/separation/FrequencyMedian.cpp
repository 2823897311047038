#include "separation/FrequencyMedian.h"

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
// Long windows over frames of at least lanes * minStepsPerLane bins are followed in eight runs
// at once.
constexpr int lanes = 8;
constexpr int minStepsPerLane = 32;

// The median bin m of window[0 .. k - 1] and the counts of values below and equal to it.
void startWindow (const std::uint16_t* window, int k, int& m, int& below, int& equal) noexcept
{
    m = BinScan::valueOfRank (window, k, k / 2);
    below = BinScan::countBelow (window, k, m);
    equal = BinScan::countEqual (window, k, m);
}

// One run of windows per vector lane. Run l covers the windows start[l] ... start[l] + steps - 1
// and holds the median bin of its current window with the counts below and equal to it.
struct LaneRuns
{
    int k = 1;
    int steps = 0;
    int start[lanes] = {};
    alignas (16) std::uint16_t m[lanes] = {};
    alignas (16) std::uint16_t below[lanes] = {};
    alignas (16) std::uint16_t equal[lanes] = {};
};

LaneRuns startRuns (const std::uint16_t* window, int n, int k) noexcept
{
    // The last runs may overlap the one before: a window's median does not depend on where its
    // run started.
    LaneRuns runs;
    runs.k = k;
    runs.steps = (n + lanes - 1) / lanes;
    for (int l = 0; l < lanes; ++l)
    {
        runs.start[l] = std::min (l * runs.steps, n - runs.steps);
        int lm = 0, lb = 0, le = 0;
        startWindow (window + runs.start[l], k, lm, lb, le);
        runs.m[l] = (std::uint16_t)lm;
        runs.below[l] = (std::uint16_t)lb;
        runs.equal[l] = (std::uint16_t)le;
    }
    return runs;
}

// Steps [t, steps) of every run, one lane after the other.
void followRunsOneByOne (const std::uint16_t* window, LaneRuns& runs, int t,
                         std::uint16_t* medians) noexcept
{
    const int k = runs.k;
    const int r = k / 2;
    for (; t < runs.steps; ++t)
        for (int l = 0; l < lanes; ++l)
        {
            const std::uint16_t* wl = window + runs.start[l] + t;
            int lm = runs.m[l], lb = runs.below[l], le = runs.equal[l];
            const int old = wl[-1];
            const int b = wl[k - 1];
            lb += (b < lm ? 1 : 0) - (old < lm ? 1 : 0);
            le += (b == lm ? 1 : 0) - (old == lm ? 1 : 0);
            BinScan::followRank (wl, k, r, lm, lb, le);
            runs.m[l] = (std::uint16_t)lm;
            runs.below[l] = (std::uint16_t)lb;
            runs.equal[l] = (std::uint16_t)le;
            medians[(size_t)t * lanes + (size_t)l] = runs.m[l];
        }
}

#if defined(__SSE2__)
alignas (16) const std::uint16_t laneMask[8][8] = {
    {0xffff, 0, 0, 0, 0, 0, 0, 0}, {0, 0xffff, 0, 0, 0, 0, 0, 0}, {0, 0, 0xffff, 0, 0, 0, 0, 0},
    {0, 0, 0, 0xffff, 0, 0, 0, 0}, {0, 0, 0, 0, 0xffff, 0, 0, 0}, {0, 0, 0, 0, 0, 0xffff, 0, 0},
    {0, 0, 0, 0, 0, 0, 0xffff, 0}, {0, 0, 0, 0, 0, 0, 0, 0xffff}};

// Steps [1, steps) of all eight runs at once, one run per lane; returns the step to go on from
// (steps). Kept whole: the gathers, the count updates, the test of which medians move and the
// per-lane repair share the three vector registers that carry the runs' state from step to
// step, and split apart they would have to pass through memory. Not inlined: compiled on its own
// it keeps the eight run pointers in registers; inlined into its caller it reloaded four of
// them at every step, 0.75 % more instructions for the whole median (callgrind).
[[gnu::noinline]] int followRunsInLanes (const std::uint16_t* window, LaneRuns& runs,
                                         std::uint16_t* medians) noexcept
{
    const int k = runs.k;
    const int r = k / 2;
    const int steps = runs.steps;
    const auto load = [] (const std::uint16_t* p)
    { return _mm_load_si128 (reinterpret_cast<const __m128i*> (p)); };
    const auto store = [] (std::uint16_t* p, __m128i v)
    { _mm_store_si128 (reinterpret_cast<__m128i*> (p), v); };
    const __m128i rv = _mm_set1_epi16 ((short)r);
    __m128i mv = load (runs.m), bv = load (runs.below), ev = load (runs.equal);
    const std::uint16_t* w[lanes];
    for (int l = 0; l < lanes; ++l)
        w[l] = window + runs.start[l];
    for (int t = 1; t < steps; ++t)
    {
        // Leaving w[l][t - 1], entering w[l][t + k - 1]: counts stay far below 2^15.
        __m128i old = _mm_cvtsi32_si128 (w[0][t - 1]);
        __m128i b = _mm_cvtsi32_si128 (w[0][t + k - 1]);
        old = _mm_insert_epi16 (old, w[1][t - 1], 1);
        b = _mm_insert_epi16 (b, w[1][t + k - 1], 1);
        old = _mm_insert_epi16 (old, w[2][t - 1], 2);
        b = _mm_insert_epi16 (b, w[2][t + k - 1], 2);
        old = _mm_insert_epi16 (old, w[3][t - 1], 3);
        b = _mm_insert_epi16 (b, w[3][t + k - 1], 3);
        old = _mm_insert_epi16 (old, w[4][t - 1], 4);
        b = _mm_insert_epi16 (b, w[4][t + k - 1], 4);
        old = _mm_insert_epi16 (old, w[5][t - 1], 5);
        b = _mm_insert_epi16 (b, w[5][t + k - 1], 5);
        old = _mm_insert_epi16 (old, w[6][t - 1], 6);
        b = _mm_insert_epi16 (b, w[6][t + k - 1], 6);
        old = _mm_insert_epi16 (old, w[7][t - 1], 7);
        b = _mm_insert_epi16 (b, w[7][t + k - 1], 7);
        // A true compare is -1: subtracting it counts one.
        bv = _mm_add_epi16 (_mm_sub_epi16 (bv, _mm_cmplt_epi16 (b, mv)), _mm_cmplt_epi16 (old, mv));
        ev = _mm_add_epi16 (_mm_sub_epi16 (ev, _mm_cmpeq_epi16 (b, mv)), _mm_cmpeq_epi16 (old, mv));
        const __m128i stays = _mm_andnot_si128 (_mm_cmpgt_epi16 (bv, rv),
                                                _mm_cmpgt_epi16 (_mm_add_epi16 (bv, ev), rv));
        auto moving = (unsigned)(~_mm_movemask_epi8 (stays) & 0x5555);
        if (moving != 0)
        {
            store (runs.m, mv);
            store (runs.below, bv);
            store (runs.equal, ev);
            do
            {
                const int l = __builtin_ctz (moving) / 2;
                moving &= moving - 1;
                int lm = runs.m[l], lb = runs.below[l], le = runs.equal[l];
                BinScan::followRank (w[l] + t, k, r, lm, lb, le);
                // Into the registers directly: a vector load of values just stored one by one
                // would wait for the stores.
                const __m128i lane = load (laneMask[l]);
                mv = _mm_or_si128 (_mm_andnot_si128 (lane, mv),
                                   _mm_and_si128 (lane, _mm_set1_epi16 ((short)lm)));
                bv = _mm_or_si128 (_mm_andnot_si128 (lane, bv),
                                   _mm_and_si128 (lane, _mm_set1_epi16 ((short)lb)));
                ev = _mm_or_si128 (_mm_andnot_si128 (lane, ev),
                                   _mm_and_si128 (lane, _mm_set1_epi16 ((short)le)));
            } while (moving != 0);
        }
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (medians + (size_t)t * lanes), mv);
    }
    store (runs.m, mv);
    store (runs.below, bv);
    store (runs.equal, ev);
    return steps;
}
#endif
} // namespace

void FrequencyMedian::prepare (int maxNumBins, int newWindowLength)
{
    windowLength = std::max (newWindowLength, 1);
    histogram.setWindowLength (windowLength);
    network = MedianNetwork::forLength (windowLength);
    const int numBins = std::max (maxNumBins, 0);
    paddedBins.assign ((size_t)(numBins + 2 * (windowLength / 2) + 1), 0);
    laneMedians.assign ((size_t)(numBins + lanes), 0); // ceil(n / 8) steps of 8
}

void FrequencyMedian::process (const float* frame, int n, float* out) noexcept
{
    const int h = windowLength / 2;
    const int k = windowLength;
    if ((size_t)(n + 2 * h + 1) > paddedBins.size())
    {
        processByHistogram (frame, n, out);
        return;
    }

    // The window of P[j] is F[j + h - K + 1] ... F[j + h], bins beyond the frame counting as 0;
    // F[i] sits at paddedBins[i + h]. Since K is 2h or 2h + 1 every window is full, and the
    // median is the value of rank K / 2, as in HistogramMedian.
    std::uint16_t* const z = paddedBins.data();
    std::fill_n (z, h, 0);
    HistogramMedian::binsOf (frame, n, z + h);
    std::fill_n (z + n + h, h + 1, 0);
    if (n == 0)
        return;

    const std::uint16_t* window = z + (2 * h - k + 1);
    if (network != nullptr)
    {
        // Window j starts at window + j: row i of the network is the run shifted by i.
        const std::uint16_t* rows[MedianNetwork::maxWindowLength];
        for (int i = 0; i < k; ++i)
            rows[i] = window + i;
        network (rows, n, out);
        return;
    }

    const int r = k / 2;
    if (n >= lanes * minStepsPerLane)
    {
        processByLanes (window, n, out);
        return;
    }

    int m = 0, below = 0, equal = 0;
    startWindow (window, k, m, below, equal);
    out[0] = HistogramMedian::binCentre (m);
    for (int j = 1; j < n; ++j)
    {
        const int old = window[0];
        const int b = window[k];
        ++window;
        below += (b < m ? 1 : 0) - (old < m ? 1 : 0);
        equal += (b == m ? 1 : 0) - (old == m ? 1 : 0);

        BinScan::followRank (window, k, r, m, below, equal);
        out[(size_t)j] = HistogramMedian::binCentre (m);
    }
}

void FrequencyMedian::processByLanes (const std::uint16_t* window, int n, float* out) noexcept
{
    // The frame is cut into eight runs of windows, one per vector lane, each followed on its own
    // from a median found afresh. A window whose median stays costs a few vector operations,
    // the branch on whether a median moves is taken once per eight windows, and only the runs
    // whose median moves are visited one by one.
    LaneRuns runs = startRuns (window, n, windowLength);
    std::uint16_t* const medians = laneMedians.data();
    std::copy_n (runs.m, lanes, medians);
    int t = 1;
#if defined(__SSE2__)
    t = followRunsInLanes (window, runs, medians);
#endif
    followRunsOneByOne (window, runs, t, medians);

    for (int l = 0; l < lanes; ++l)
        for (int i = 0; i < runs.steps; ++i)
            out[runs.start[l] + i] =
                HistogramMedian::binCentre (medians[(size_t)i * lanes + (size_t)l]);
}

void FrequencyMedian::processByHistogram (const float* frame, int n, float* out) noexcept
{
    histogram.clear();

    const int h = windowLength / 2;
    const auto binAt = [frame, n] (int k)
    { return k >= 0 && k < n ? HistogramMedian::binOf (frame[(size_t)k]) : 0; };

    for (int k = -h; k < h; ++k)
        histogram.addBin (binAt (k));
    for (int j = 0; j < n; ++j)
    {
        histogram.addBin (binAt (j + h));
        out[(size_t)j] = histogram.getMedian();
    }
}

std::size_t FrequencyMedian::getMemoryBytes() const noexcept
{
    return histogram.getMemoryBytes() + heapBytes (paddedBins) + heapBytes (laneMedians);
}
} // namespace trisep
