/*
 * Keeps numBands averages in normalised dB. addValues converts each linear magnitude to dB,
 * normalises it against minDB..maxDB and blends it into the history. The getters read the history
 * back as amplitudes or as it is stored, and the constructor and reset fill it with defaultDB in
 * the same normalised form.
 */
#include "display/SmoothAvgHistogramDB.h"

#include "display/Decibels.h"

#include <algorithm>
#include <cmath>

namespace trisep
{
SmoothAvgHistogramDB::SmoothAvgHistogramDB (float smoothFactor_, float defaultDB, float minDB_,
                                            float maxDB_)
    : smoothFactor (smoothFactor_), defaultValue ((defaultDB - minDB_) / (maxDB_ - minDB_)),
      minDB (minDB_), maxDB (maxDB_)
{
    history.assign ((size_t)numBands, defaultValue);
}

void SmoothAvgHistogramDB::addValues (const std::vector<float>& values) noexcept
{
    if (values.size() != history.size())
        return;
    const float r = (float)(1.0 / ((double)maxDB - (double)minDB));
    const double keep = (double)smoothFactor;
    for (size_t i = 0; i < history.size(); ++i)
    {
        const float v = values[i];
        float d = minDB;
        // Magnitudes below 1e-15 also count as minDB.
        if (std::isfinite (v) && std::abs (v) >= 1e-15f)
            d = (float)(std::log (std::abs (v)) * kDbPerNeper);
        const float n = (d - minDB) * r;
        // new = n * (1 - k) + k * old. With k 0.9, an old value of 0.5 and n 1, the band moves to
        // 0.55.
        history[i] = (float)((double)n * (1.0 - keep) + (double)(smoothFactor * history[i]));
    }
}

void SmoothAvgHistogramDB::getValues (std::vector<float>& out) const
{
    out.resize (history.size());
    for (size_t i = 0; i < history.size(); ++i)
        out[i] = std::exp (kNeperPerDb * (minDB + (maxDB - minDB) * history[i]));
}

void SmoothAvgHistogramDB::getValuesDB (std::vector<float>& out) const
{
    out = history;
}

void SmoothAvgHistogramDB::reset (float newSmoothFactor) noexcept
{
    // A factor that is not positive keeps the current one, but the history is refilled either way.
    if (newSmoothFactor > 0.0f)
        smoothFactor = newSmoothFactor;
    std::fill (history.begin(), history.end(), defaultValue);
}
} // namespace trisep
