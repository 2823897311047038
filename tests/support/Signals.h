#pragma once

#include <cmath>
#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

namespace trisep::test
{
/** numSamples of a sine of freqHz at sampleRate, starting at phase 0. */
inline std::vector<float> sine (std::size_t numSamples, double freqHz, double sampleRate,
                                float amplitude)
{
    std::vector<float> x (numSamples);
    for (std::size_t i = 0; i < numSamples; ++i)
        x[i] = amplitude * (float)std::sin (2.0 * M_PI * freqHz * (double)i / sampleRate);
    return x;
}

/** numSamples of seeded white noise, uniform in [-amplitude, amplitude]. */
inline std::vector<float> noise (std::size_t numSamples, float amplitude, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> x (numSamples);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

/** Equal lengths and equal bit patterns, so that even the sign of a zero counts. */
inline bool bitIdentical (const std::vector<float>& a, const std::vector<float>& b)
{
    // memcmp may not be given the null data() of an empty vector, even for zero bytes.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0);
}
} // namespace trisep::test
