#pragma once

namespace trisep
{
/** One-pole glide of a control value towards a target.

    The time constant is smoothTimeMs / (2 pi) ms. All methods are real-time safe; the owner
    calls them from one thread at a time (prepare, then the audio thread).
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
        currentValue = targetValue * b + a * currentValue;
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
