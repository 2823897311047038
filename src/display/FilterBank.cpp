/*
 * Builds triangular filters whose feet and apex are evenly spaced on a display scale and turns
 * them into per-bin weights by exact area integration. resample is the entry point: it compares
 * the stored geometry and calls build only when the length, rate or band count differ, so repeated
 * spectra of one shape reuse the weights. Each weight is the share of a filter's triangle area
 * that lies over one bin's unit interval, so a filter that is not clipped at the last bin has
 * weights adding to 1.
 */
#include "display/FilterBank.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace trisep
{
FilterBank::FilterBank (ScaleKind kind_) : kind (kind_) {}

float FilterBank::area (float l, float c, float r, float x0, float x1) noexcept
{
    // An interval that misses the triangle contributes 0. Otherwise, sorting the five abscissas
    // gives the breakpoints of a piecewise-linear integrand. For example, l 0, c 1, r 2 over [0,
    // 1] sorts to {0, 0, 1, 1, 2}, and only the piece [0, 1] counts: (0 + 1) / 2 * 1 = 0.5.
    if (r < x0 || l > x1)
        return 0.0f;
    std::array<float, 5> q = {l, c, r, x0, x1};
    std::sort (q.begin(), q.end());
    auto height = [l, c, r] (float u)
    {
        if (u <= l || u >= r)
            return 0.0f;
        if (u <= c)
            return (u - l) / (c - l);
        return 1.0f - (u - c) / (r - c);
    };
    // Between consecutive sorted abscissas the triangle is linear, so each piece inside
    // [x0, x1] is an exact trapezoid.
    float sum = 0.0f;
    for (size_t i = 0; i + 1 < q.size(); ++i)
        if (x1 > q[i] && x0 < q[i + 1])
            sum += (height (q[i]) + height (q[i + 1])) / 2.0f * (q[i + 1] - q[i]);
    return sum;
}

void FilterBank::build (int dataSize, float sampleRate, int numFilters)
{
    ++buildCount;
    bank.filters.clear();
    bank.dataSize = dataSize;
    bank.sampleRate = sampleRate;
    bank.numFilters = numFilters;
    bank.filters.resize ((size_t)numFilters);
    for (auto& filter : bank.filters)
        filter.weights.assign ((size_t)dataSize, 0.0f);

    const float nyquist = 0.5f * sampleRate;
    // Bin positions run to dataSize + 1 at Nyquist: the top filter's right foot lies beyond the
    // last bin and that filter sums to slightly less than 1.
    const float binsPerHz = (float)((double)(dataSize + 1) / (double)nyquist);
    std::vector<float> edges ((size_t)numFilters + 2);
    for (int j = 0; j < numFilters + 2; ++j)
    {
        // There are numFilters + 2 edges from 0 to 1, and filter m uses edges m - 1, m and m + 1.
        // mapFromScale gives a fraction of Nyquist, which becomes Hz and then a fractional bin.
        const float e = (float)j / (float)(numFilters + 1);
        edges[(size_t)j] = nyquist * Scale::mapFromScale (kind, e, 0.0f, nyquist) * binsPerHz;
    }

    const float lastIndex = (float)(dataSize - 1);
    for (int m = 1; m <= numFilters; ++m)
    {
        auto& filter = bank.filters[(size_t)m - 1];
        float l = edges[(size_t)m - 1];
        const float c = edges[(size_t)m];
        float r = edges[(size_t)m + 1];
        // Widening keeps the centre and grows both feet equally to a width of 2, then shifts the
        // pair inside 0..lastIndex. For example, l 3.2 and r 4.0 become 2.6 and 4.6. With fewer
        // than two bins nothing is widened.
        if (dataSize >= 2 && r - l < 2.0f)
        {
            const float d = (2.0f - (r - l)) * 0.5f;
            l -= d;
            r += d;
            if (l < 0.0f)
            {
                r -= l;
                l = 0.0f;
            }
            if (r > lastIndex)
            {
                l -= r - lastIndex;
                r = lastIndex;
            }
            filter.widened = true;
        }
        filter.left = l;
        filter.centre = c;
        filter.right = r;
        filter.firstBin = (int)std::floor (l);
        // lastBin is clamped to the final bin, while a negative firstBin is clamped to 0 only in
        // the loops that read it.
        filter.lastBin = std::min ((int)std::ceil (r), dataSize - 1);
        // This equals (r - l) / 2, the area of a unit-height triangle.
        const float triangleArea = (r - c) * 0.5f + (c - l) * 0.5f;
        if (!(triangleArea > 0.0f))
            continue; // a single input bin leaves no room for a triangle: the band reads 0
        // Bin k covers [k, k + 1], clipped to the feet. Dividing by the triangle area turns each
        // piece into a share: l 0, c 1, r 2 give bins 0 and 1 a weight of 0.5 each.
        for (int k = std::max (0, filter.firstBin); k <= filter.lastBin; ++k)
            filter.weights[(size_t)k] +=
                area (l, c, r, std::max (l, (float)k), std::min (r, (float)(k + 1))) / triangleArea;
    }
}

void FilterBank::resample (std::vector<float>& out, const std::vector<float>& magnitudes,
                           float sampleRate, int numFilters)
{
    const int dataSize = (int)magnitudes.size();
    // sampleRate is compared exactly, so any change, however small, rebuilds every filter.
    if (buildCount == 0 || dataSize != bank.dataSize || sampleRate != bank.sampleRate ||
        numFilters != bank.numFilters)
        build (dataSize, sampleRate, numFilters);

    // out always ends with numFilters entries, each the dot product of the input with that band's
    // weights.
    out.assign ((size_t)numFilters, 0.0f);
    for (int i = 0; i < numFilters; ++i)
    {
        const auto& filter = bank.filters[(size_t)i];
        float sum = 0.0f;
        for (int k = std::max (0, filter.firstBin); k <= filter.lastBin && k < dataSize; ++k)
            sum += magnitudes[(size_t)k] * filter.weights[(size_t)k];
        out[(size_t)i] = sum;
    }
}
} // namespace trisep
