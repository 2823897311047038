#pragma once

namespace trisep
{
/** Decibels to a linear factor, exp(x * ln(10)/20) in single precision. Real-time safe. */
float dbToAmp (float db) noexcept;

/** The power of two nearest to x, a tie going to the larger. x must be at least 1. */
int nearestPowerOfTwo (int x) noexcept;

/** sin(x) by a Padé approximant, close for x in [-pi, pi] and drifting away outside. The float
    operations and their order are those of JUCE's FastMathApproximations::sin, with which the
    separator's masks were first computed: changing either would change every mask in its last
    bits. Real-time safe. */
inline float fastSin (float x) noexcept
{
    // The integer constants become floats where each meets a float, exactly as in the template
    // instantiated for float; 11511339840 needs a 64-bit integer and rounds the same way.
    const float x2 = x * x;
    const float numerator =
        -x * (-11511339840 + x2 * (1640635920 + x2 * (-52785432 + x2 * 479249)));
    const float denominator = 11511339840 + x2 * (277920720 + x2 * (3177720 + x2 * 18361));
    return numerator / denominator;
}
} // namespace trisep
