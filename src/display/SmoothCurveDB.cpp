/*
 * Reduces each magnitude spectrum to the average's band count, adds it to the per-band average,
 * and hands the smoothed values to the curve as that update's points. The bands and output vectors
 * are members, so they persist from one update to the next.
 */
#include "display/SmoothCurveDB.h"

#include "display/Curve.h"

#include <cmath>

namespace trisep
{
SmoothCurveDB::SmoothCurveDB (Curve& curve_, float smoothFactor, float defaultDB, float minDB_,
                              float maxDB_, float sampleRate_)
    : minDB (minDB_), maxDB (maxDB_), average (smoothFactor, defaultDB, minDB_, maxDB_),
      curve (curve_), sampleRate (sampleRate_)
{
}

void SmoothCurveDB::setValues (const std::vector<float>& magnitudes)
{
    const int numBands = average.numValues();
    const auto& xScale = curve.getXScale();
    // Bands are copied directly only when the curve's x scale is linear and the input already has
    // one value per band. Every other case goes through the scale's filter bank, asking it for
    // numBands values.
    if (xScale.kind == ScaleKind::Identity && (int)magnitudes.size() == numBands)
        bands = magnitudes;
    else
        curve.getScale().applyFilterBank (xScale.kind, bands, magnitudes, sampleRate, numBands);

    // When the curve's y scale is this decibel range, the normalised history is already its
    // y position; otherwise the curve gets amplitudes and maps them itself.
    const auto& yScale = curve.getYScale();
    const bool sameScale = yScale.kind == ScaleKind::Decibel &&
                           std::abs ((double)yScale.minValue - (double)minDB) < 1e-15 &&
                           std::abs ((double)yScale.maxValue - (double)maxDB) < 1e-15;

    // The average is updated before either read, so the curve always shows the history including
    // this spectrum.
    average.addValues (bands);
    if (sameScale)
        average.getValuesDB (output);
    else
        average.getValues (output);

    curve.clearValues();
    curve.setValues (output, false, !sameScale);
}

void SmoothCurveDB::reset (float newSampleRate, float smoothFactor) noexcept
{
    average.reset (smoothFactor);
    sampleRate = newSampleRate;
}
} // namespace trisep
