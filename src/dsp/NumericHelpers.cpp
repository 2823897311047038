/*
 * Converts decibels to a linear factor and rounds an integer to its nearest power of two.
 */
#include "dsp/NumericHelpers.h"

#include <cmath>
#include <cstdlib>

namespace trisep
{
float dbToAmp (float db) noexcept
{
    return std::exp (db * 0.115129255f);
}

int nearestPowerOfTwo (int x) noexcept
{
    const double l = std::log2 ((double)x);
    const int lo = (int)std::pow (2.0, std::floor (l));
    const int hi = (int)std::pow (2.0, std::ceil (l));
    // For x = 5, lo is 4 and hi is 8, so 4 is returned.
    return std::abs (x - lo) < std::abs (x - hi) ? lo : hi;
}
} // namespace trisep
