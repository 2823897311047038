#pragma once

#include "separation/SortedRun.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trisep
{
/** Despite its name it keeps no histogram: it keeps its window sorted.

    Running median over a sliding window of values in [0, 1], quantised to 8192 bins.

    The result is the centre of the bin of the order statistic count/2 (the upper middle value
    for an even count); an empty window gives 1. Values are clamped into [0, 1] before
    quantising (NaN counts as 0). The window is held as its bin indices in arrival order and in
    sorted order, so the memory is sized to the window, not to the 8192 bins.

    `setWindowLength` allocates; `clear`, `add` and `getMedian` are real-time safe.
*/
class HistogramMedian
{
public:
    static constexpr int numBins = 8192;
    static constexpr float minValue = 0.0f;
    static constexpr float maxValue = 1.0f;
    static constexpr float binWidth = (maxValue - minValue) / (float)numBins;

    /** windowLength: the number of values the window holds, at least 1. Allocates. */
    explicit HistogramMedian (int windowLength = 1);

    /** Empties the window and sets its length. Allocates. */
    void setWindowLength (int windowLength);

    /** Empties the window. */
    void clear() noexcept;

    /** Adds a value; once the window is full the oldest value leaves. */
    void add (float x) noexcept { addBin (binOf (x)); }

    /** Adds a value already quantised with binOf. */
    void addBin (int bin) noexcept;

    /** The median of the values in the window. */
    float getMedian() const noexcept
    {
        return count > 0 ? binCentre (sorted[(std::size_t) (count / 2)]) : maxValue;
    }

    /** Values in the window now, at most the window length. */
    int getCount() const noexcept { return count; }
    /** Values the full window holds. */
    int getWindowLength() const noexcept { return windowLength; }

    /** The bin of x: clamped into [0, 1] in float (NaN as 0), scaled and truncated, at most
        numBins - 1. */
    static int binOf (float x) noexcept
    {
        if (!(x > minValue))
            x = minValue;
        else if (x > maxValue)
            x = maxValue;
        const int b = (int)((x - minValue) * inverseBinWidth);
        return b < numBins ? b : numBins - 1;
    }

    /** binOf for n values, eight at a time. */
    static void binsOf (const float* x, int n, std::uint16_t* bins) noexcept
    {
        int i = 0;
#if defined(__SSE2__)
        // max(x, 0) gives its second operand for NaN, and bins up to numBins fit a signed
        // 16-bit lane, so the clamp, the truncation and the last bin's limit are binOf's.
        const __m128 low = _mm_set1_ps (minValue), high = _mm_set1_ps (maxValue);
        const __m128 scale = _mm_set1_ps (inverseBinWidth);
        const __m128i top = _mm_set1_epi16 ((short)(numBins - 1));
        const auto binsOf4 = [&] (const float* p)
        {
            const __m128 v = _mm_min_ps (_mm_max_ps (_mm_loadu_ps (p), low), high);
            return _mm_cvttps_epi32 (_mm_mul_ps (_mm_sub_ps (v, low), scale));
        };
        for (; i + 8 <= n; i += 8)
        {
            const __m128i b = _mm_packs_epi32 (binsOf4 (x + i), binsOf4 (x + i + 4));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (bins + i), _mm_min_epi16 (b, top));
        }
#endif
        for (; i < n; ++i)
        {
            float v = x[i] > minValue ? x[i] : minValue;
            v = v > maxValue ? maxValue : v;
            const int b = (int)((v - minValue) * inverseBinWidth);
            bins[i] = (std::uint16_t) (b < numBins ? b : numBins - 1);
        }
    }

    /** Inserts bin b into the sorted run s[0 .. n - 1] (room for n + 1 values). */
    static void insertSorted (std::uint16_t* s, int n, std::uint16_t b) noexcept
    {
        SortedRun::insert (s, n, b);
    }

    /** Replaces one copy of bin old by bin b in the sorted run s[0 .. n - 1]. */
    static void replaceSorted (std::uint16_t* s, int n, std::uint16_t old, std::uint16_t b) noexcept
    {
        SortedRun::replace (s, n, old, b);
    }

    /** The value a median in this bin reports. */
    static float binCentre (int bin) noexcept
    {
        return ((float)bin + 0.5f) * binWidth + minValue;
    }

    /** binCentre for n bins, eight at a time with the same float operations. */
    static void binCentres (const std::uint16_t* bins, int n, float* centres) noexcept
    {
        int i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128 half = _mm_set1_ps (0.5f), width = _mm_set1_ps (binWidth);
        const __m128 offset = _mm_set1_ps (minValue);
        const auto centre4 = [&] (__m128i b)
        { return _mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_cvtepi32_ps (b), half), width), offset); };
        for (; i + 8 <= n; i += 8)
        {
            const __m128i b = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (bins + i));
            _mm_storeu_ps (centres + i, centre4 (_mm_unpacklo_epi16 (b, zero)));
            _mm_storeu_ps (centres + i + 4, centre4 (_mm_unpackhi_epi16 (b, zero)));
        }
#endif
        for (; i < n; ++i)
            centres[i] = binCentre (bins[i]);
    }

private:
    static constexpr float inverseBinWidth = (float)(1.0 / (double)binWidth);

    int windowLength = 1;
    int position = 0;
    int count = 0;
    std::vector<std::uint16_t> ring;
    std::vector<std::uint16_t> sorted;
};
} // namespace trisep
