#pragma once

namespace trisep
{
/** One-pole glide of a control value towards a target, ending exactly on it.

    The time constant is smoothTimeMs / (2 pi) ms. In float the glide stalls a few hundred ulps
    short of the target, at a value that depends on where it started; it then jumps onto the
    target and stays there, so that every glide to one target ends on the same value. All
    methods are real-time safe; the owner calls them from one thread at a time (prepare, then
    the audio thread).
*/
class ParamSmoother
{
public:
    /** Starts settled at initialValue; sampleRate in Hz, smoothTimeMs in ms. */
    ParamSmoother (float initialValue, float sampleRate, float smoothTimeMs);

    /** Stores the rate (steps per second) and, when not negative, the time; jumps to the target. */
    void reset (float sampleRate, float smoothTimeMs = -1.0f) noexcept;

    /** Sets the value approached; the current value is untouched. */
    void setTargetValue (float value) noexcept { targetValue = value; }

    /** Takes one step and returns the new current value. */
    float process() noexcept
    {
        if (currentValue != targetValue)
        {
            // The step is monotonic in the current value, so the glide never oscillates: it
            // either moves or has stalled for good.
            const float next = targetValue * b + a * currentValue;
            currentValue = next == currentValue ? targetValue : next;
        }
        return currentValue;
    }

    float getCurrentValue() const noexcept { return currentValue; }
    float getTargetValue() const noexcept { return targetValue; }
    float getSmoothTimeMs() const noexcept { return smoothTimeMs; }
    /** Share of the current value kept per step. */
    float getPole() const noexcept { return a; }

private:
    float smoothTimeMs = 0.0f;
    float sampleRate = 44100.0f;
    float a = 0.0f;
    float b = 1.0f;
    float currentValue = 0.0f;
    float targetValue = 0.0f;
};
} // namespace trisep
