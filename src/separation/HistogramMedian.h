#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

    /** binOf for n values, written without branches so that the compiler vectorises it. */
    static void binsOf (const float* x, int n, std::uint16_t* bins) noexcept
    {
        for (int i = 0; i < n; ++i)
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
        const int at = upperBound (s, n, b);
        for (int i = n; i > at; --i)
            s[i] = s[i - 1];
        s[at] = b;
    }

    /** Replaces one copy of bin old by bin b in the sorted run s[0 .. n - 1]. */
    static void replaceSorted (std::uint16_t* s, int n, std::uint16_t old, std::uint16_t b) noexcept
    {
        // The leaving copy of the old bin is the one nearest to the new bin's place, and values
        // equal to either stay where they are: only the values strictly between the two move,
        // one step each.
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

    /** The value a median in this bin reports. */
    static float binCentre (int bin) noexcept { return ((float)bin + 0.5f) * binWidth + minValue; }

private:
    static constexpr float inverseBinWidth = (float)(1.0 / (double)binWidth);

    // Branch-free searches of the sorted window: the comparisons are unpredictable, and a
    // conditional move per halving step beats a mispredicted branch for windows this short.
    static int lowerBound (const std::uint16_t* s, int n, std::uint16_t v) noexcept
    {
        if (n == 0)
            return 0;
        const std::uint16_t* base = s;
        while (n > 1)
        {
            const int half = n / 2;
            base = base[half] < v ? base + half : base;
            n -= half;
        }
        return (int)(base - s) + (*base < v ? 1 : 0);
    }

    static int upperBound (const std::uint16_t* s, int n, std::uint16_t v) noexcept
    {
        if (n == 0)
            return 0;
        const std::uint16_t* base = s;
        while (n > 1)
        {
            const int half = n / 2;
            base = base[half] <= v ? base + half : base;
            n -= half;
        }
        return (int)(base - s) + (*base <= v ? 1 : 0);
    }

    int windowLength = 1;
    int position = 0;
    int count = 0;
    std::vector<std::uint16_t> ring;
    std::vector<std::uint16_t> sorted;
};
} // namespace trisep
