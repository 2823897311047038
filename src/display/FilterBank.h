#pragma once

#include "display/Scale.h"

#include <vector>

namespace trisep
{
/** Re-bins a linear-frequency magnitude spectrum into bands whose centres are evenly spaced on
    a display scale, with overlapping triangular filters of unit area. Narrow filters (below two
    bins) are widened to two bins so that low bands do not fall between bins.

    Filters are built on the first resample and rebuilt only when the input length, sample rate
    or band count changes. Not thread-safe; used from the thread that updates its curve. */
class FilterBank
{
public:
    /** One triangular filter: feet and apex in fractional bins, weights over the input bins. */
    struct Filter
    {
        std::vector<float> weights; // one per input bin, zero outside firstBin..lastBin
        int firstBin = -1;
        int lastBin = -1;
        float left = 0.0f;   // left foot after widening
        float centre = 0.0f; // apex
        float right = 0.0f;  // right foot after widening
        bool widened = false;
    };

    /** Geometry the filters were built for. */
    struct FilterBankObj
    {
        int dataSize = 0;
        float sampleRate = 0.0f;
        int numFilters = 0;
        std::vector<Filter> filters;
    };

    /** kind must be one of the kinds with a filter-bank cache position (Scale). */
    explicit FilterBank (ScaleKind kind);

    /** Resizes out to numFilters and fills band i with the weighted sum of its filter's bins.
        Rebuilds the filters first when the input length, sampleRate (Hz, exact comparison) or
        numFilters differs from the stored geometry. Allocates only when rebuilding. */
    void resample (std::vector<float>& out, const std::vector<float>& magnitudes, float sampleRate,
                   int numFilters);

    /** Current geometry and filters (for inspection). */
    const FilterBankObj& getFilterBankObj() const noexcept { return bank; }
    /** How many times the filters were built. */
    int getBuildCount() const noexcept { return buildCount; }
    /** The scale this bank warps to. */
    ScaleKind getKind() const noexcept { return kind; }

    /** Exact integral over [x0, x1] of the triangle that is 0 at l and r and 1 at c. */
    static float area (float l, float c, float r, float x0, float x1) noexcept;

private:
    void build (int dataSize, float sampleRate, int numFilters);

    ScaleKind kind;
    FilterBankObj bank;
    int buildCount = 0;
};
} // namespace trisep
