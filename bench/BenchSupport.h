#pragma once

#include <malloc.h>
#include <time.h>

#include <cmath>
#include <random>
#include <vector>

namespace trisep::bench
{
/** CPU time of the calling thread: the figure that other work on a shared machine disturbs least.
 */
inline double threadSeconds()
{
    timespec ts{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + 1e-9 * (double)ts.tv_nsec;
}

/** Bytes the heap holds now, mapped blocks included. */
inline size_t heapBytes()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

/** Ten seconds of tones, decaying noise hits every 250 ms and a little steady noise: every
    component present, so no stage of a separator idles. */
inline std::vector<float> musicLike (double fs)
{
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> x ((size_t)(10.0 * fs));
    const size_t hitEvery = (size_t)(0.25 * fs);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double)i / fs;
        double v = 0.2 * std::sin (2 * M_PI * 220.0 * t) + 0.1 * std::sin (2 * M_PI * 440.0 * t) +
                   0.07 * std::sin (2 * M_PI * 659.3 * t) + 0.05 * std::sin (2 * M_PI * 1318.5 * t);
        v += 0.4 * std::exp (-(double)(i % hitEvery) / fs * 60.0) * d (rng);
        v += 0.02 * d (rng);
        x[i] = (float)v;
    }
    return x;
}
} // namespace trisep::bench
