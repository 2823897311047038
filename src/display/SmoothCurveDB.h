#pragma once

#include "display/SmoothAvgHistogramDB.h"

#include <vector>

namespace trisep
{
class Curve;

/** Turns each new magnitude spectrum into the points of one curve: 256 bands on the curve's
    frequency scale, normalised decibels, a per-band exponential average, then the curve's
    points. Not thread-safe; runs on the thread that feeds the display (the message thread). */
class SmoothCurveDB
{
public:
    /** curve is not owned and must outlive this object; decibels in dB, sampleRate in Hz. */
    SmoothCurveDB (Curve& curve, float smoothFactor, float defaultDB, float minDB, float maxDB,
                   float sampleRate);

    /** One display update with a linear magnitude spectrum (bins 0 Hz .. sampleRate / 2). */
    void setValues (const std::vector<float>& magnitudes);

    /** Restarts the average from the default (keeping the factor when smoothFactor <= 0) and
        places the bands for a new sample rate in Hz from the next update on. */
    void reset (float sampleRate, float smoothFactor) noexcept;

    /** The owned average. */
    const SmoothAvgHistogramDB& getAverage() const noexcept { return average; }
    /** Sample rate in Hz used to place the bands. */
    float getSampleRate() const noexcept { return sampleRate; }

private:
    float minDB;
    float maxDB;
    SmoothAvgHistogramDB average;
    Curve& curve;
    float sampleRate;
    std::vector<float> bands;
    std::vector<float> output;
};
} // namespace trisep
