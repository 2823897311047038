#pragma once

#include "support/Signals.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace trisep::test
{
/** Tones with vibrato-free partials, a decaying hit every 0.25 s and a little noise. */
inline std::vector<float> musicLike (size_t n, double fs, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> x (n);
    const size_t hitEvery = (size_t)(0.25 * fs);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = (double)i / fs;
        double v = 0.2 * std::sin (2 * M_PI * 220.0 * t) + 0.1 * std::sin (2 * M_PI * 440.0 * t) +
                   0.07 * std::sin (2 * M_PI * 659.3 * t) + 0.05 * std::sin (2 * M_PI * 1318.5 * t);
        const double sinceHit = (double)(i % hitEvery) / fs;
        v += 0.4 * std::exp (-sinceHit * 60.0) * d (rng);
        v += 0.02 * d (rng);
        x[i] = (float)v;
    }
    return x;
}

/** Block lengths as hosts deliver them: a fixed size, "random" (0 to 5000, zero included), or
    "mixed" (a fixed cycle of odd sizes). */
inline std::vector<int> blockPattern (const std::string& name, size_t total)
{
    std::vector<int> sizes;
    std::mt19937 rng (99);
    std::uniform_int_distribution<int> d (0, 5000);
    const int cycle[] = {1, 441, 0, 3000, 2047, 64, 9000};
    size_t sum = 0;
    while (sum < total)
    {
        int s = name == "random"  ? d (rng)
                : name == "mixed" ? cycle[sizes.size() % (sizeof cycle / sizeof cycle[0])]
                                  : std::stoi (name);
        s = (int)std::min ((size_t)s, total - sum);
        sizes.push_back (s);
        sum += (size_t)s;
    }
    return sizes;
}
} // namespace trisep::test
