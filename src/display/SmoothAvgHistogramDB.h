#pragma once

#include <vector>

namespace trisep
{
/** Per-band exponential average of a spectrum in normalised decibels: 0 is minDB, 1 is maxDB,
    values outside 0..1 are kept. Not thread-safe; used on the thread that feeds the display. */
class SmoothAvgHistogramDB
{
public:
    /** smoothFactor: weight of the old value (0..1); decibel values in dB. */
    SmoothAvgHistogramDB (float smoothFactor, float defaultDB, float minDB, float maxDB);

    /** One averaging step with numValues() linear magnitudes; any other length is ignored.
        A NaN or infinite magnitude counts as the floor (minDB), so that one bad value cannot
        stick in the history. */
    void addValues (const std::vector<float>& values) noexcept;

    /** out receives the averaged values as linear amplitudes. */
    void getValues (std::vector<float>& out) const;

    /** out receives the averaged values as normalised decibel positions. */
    void getValuesDB (std::vector<float>& out) const;

    /** Number of bands (256). */
    int numValues() const noexcept { return (int)history.size(); }

    /** Replaces the factor when smoothFactor > 0, then refills the history with the default. */
    void reset (float smoothFactor) noexcept;

    /** Current weight of the old value. */
    float getSmoothFactor() const noexcept { return smoothFactor; }

    /** Bands per spectrum. */
    static constexpr int numBands = 256;

private:
    std::vector<float> history;
    float smoothFactor;
    float defaultValue;
    float minDB;
    float maxDB;
};
} // namespace trisep
