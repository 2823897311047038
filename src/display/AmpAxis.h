#pragma once

namespace trisep
{
class Axis;

/** Fills a vertical Axis with decibel ticks from -160 to 40 dB every 20 dB; ticks outside the
    range get a blank label. Message thread. */
class AmpAxis
{
public:
    AmpAxis() = default;

    /** Takes the axis (not owned; must outlive this object) and its range in dB; styles the
        axis and builds its ticks. */
    void init (Axis* axis, float minDB, float maxDB);

    /** Rebuilds the ticks; nothing without an axis. */
    void update();

    /** Bottom of the range in dB. */
    float getMinDB() const noexcept { return minDB; }
    /** Top of the range in dB. */
    float getMaxDB() const noexcept { return maxDB; }

    /** Number of ticks built. */
    static constexpr int numTicks = 11;

private:
    Axis* axis = nullptr;
    float minDB = -60.0f;
    float maxDB = 0.0f;
};
} // namespace trisep
