#pragma once

namespace trisep
{
/** Decibels to a linear factor, exp(x * ln(10)/20) in single precision. Real-time safe. */
float dbToAmp (float db) noexcept;

/** The power of two nearest to x, a tie going to the larger. x must be at least 1. */
int nearestPowerOfTwo (int x) noexcept;
} // namespace trisep
