#pragma once

#include "display/Scale.h"

namespace trisep
{
class Axis;

/** Fills a horizontal Axis with frequency ticks from 10 Hz to 300 kHz, labelled at the round
    values up to the highest analysis bin. Message thread. */
class FreqAxis
{
public:
    FreqAxis() = default;

    /** Takes the axis (not owned; must outlive this object), bufferSize (bins of the analysed
        spectrum) and sampleRate in Hz; styles the axis and builds its ticks. */
    void init (Axis* axis, int bufferSize, float sampleRate);

    /** Re-targets to a new bin count and sample rate (Hz): range 0 .. sampleRate / 2. */
    void reset (int bufferSize, float sampleRate);

    /** Rebuilds the ticks; nothing without an axis. */
    void update();

    /** Highest frequency (Hz) that keeps its label. */
    float getMaxShownHz() const noexcept;

    /** Bins per analysed spectrum. */
    int getBufferSize() const noexcept { return bufferSize; }
    /** Sample rate in Hz. */
    float getSampleRate() const noexcept { return sampleRate; }

    /** Number of ticks built. */
    static constexpr int numTicks = 39;

private:
    Axis* axis = nullptr;
    int bufferSize = 2048;
    float sampleRate = 44100.0f;
    ScaleKind scaleKind = ScaleKind::LogOffset;
};
} // namespace trisep
