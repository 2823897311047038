#include "dsp/ParamSmoother.h"

#include <cmath>

namespace trisep
{
ParamSmoother::ParamSmoother (float initialValue, float rate, float timeMs)
    : smoothTimeMs (timeMs), currentValue (initialValue), targetValue (initialValue)
{
    reset (rate, -1.0f);
}

void ParamSmoother::reset (float rate, float timeMs) noexcept
{
    sampleRate = rate;
    if (timeMs >= 0.0f)
        smoothTimeMs = timeMs;

    // The product is formed in float, the exponential in double, as the coefficients were tuned.
    const float samplesPerTime = smoothTimeMs * 0.001f * sampleRate;
    a = (float)std::exp (-6.283185308 / (double)samplesPerTime);
    b = (float)(1.0 - (double)a);
    currentValue = targetValue;
}
} // namespace trisep
