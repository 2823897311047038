#include "spectral/RealFft.h"
#include "separation/TrisepProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

using trisep::RealFft;

namespace
{
std::vector<float> noise (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = d (rng);
    return x;
}
} // namespace

// Forward against a DFT in double precision, and forward then inverse back to N times the input,
// both to float rounding, for the smallest size and the separator's sizes.
TEST (RealFft, MatchesDoublePrecisionDftBothWays)
{
    for (int n : {2, 16, 512, 8192})
    {
        RealFft fft;
        fft.prepare (n);
        ASSERT_EQ (fft.getSize(), n);
        const std::vector<float> x = noise ((size_t)n, (unsigned)n);
        std::copy (x.begin(), x.end(), fft.getReal());
        fft.forward();

        double maxError = 0.0;
        for (int k = 0; k <= n / 2; k += std::max (1, n / 64))
        {
            std::complex<double> sum;
            for (int i = 0; i < n; ++i)
                sum += (double)x[(size_t)i] * std::polar (1.0, -2.0 * M_PI * k * i / n);
            maxError =
                std::max (maxError, std::abs (sum - std::complex<double> (fft.getComplex()[k])));
        }
        EXPECT_LT (maxError, 1e-5 * std::sqrt ((double)n) * std::log2 ((double)n) + 1e-6) << n;

        fft.inverse();
        double roundTrip = 0.0;
        for (int i = 0; i < n; ++i)
            roundTrip =
                std::max (roundTrip, std::abs (fft.getReal()[i] / n - (double)x[(size_t)i]));
        EXPECT_LT (roundTrip, 1e-5) << n;
    }
}

// Hosts prepare many instances on several threads at once, and each prepare makes FFTW plans.
// Every separator prepared that way must give bit for bit what one prepared alone gives (a plan
// damaged by a concurrent planner would not), and under ThreadSanitizer the run must be clean.
TEST (RealFft, ManySeparatorsPreparedAtOnceOnSeveralThreads)
{
    const double rates[] = {44100.0, 48000.0, 96000.0, 22050.0};
    const std::vector<float> x = noise (20000, 7);

    const auto render = [&x] (double fs)
    {
        trisep::TrisepProcessor p;
        p.reset (fs);
        std::vector<float> y;
        p.process (x, y);
        return y;
    };

    std::vector<std::vector<float>> expected;
    for (double fs : rates)
        expected.push_back (render (fs));

    constexpr int numThreads = 8;
    constexpr int instancesPerThread = 3;
    std::vector<std::vector<float>> got ((size_t)(numThreads * instancesPerThread));
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back (
            [&, t]
            {
                // Bare transforms of assorted sizes are planned in between, as other plug-ins'
                // instances would.
                for (int i = 0; i < instancesPerThread; ++i)
                {
                    RealFft extra;
                    extra.prepare (64 << ((t + i) % 6));
                    const int index = t * instancesPerThread + i;
                    got[(size_t)index] = render (rates[(size_t)index % 4]);
                }
            });
    for (auto& th : threads)
        th.join();

    for (size_t i = 0; i < got.size(); ++i)
    {
        const auto& e = expected[i % 4];
        ASSERT_EQ (got[i].size(), e.size());
        EXPECT_EQ (std::memcmp (got[i].data(), e.data(), e.size() * sizeof (float)), 0)
            << "instance " << i << " at " << rates[i % 4] << " Hz";
    }
}

// FFTW chooses its vector code by CPU at run time, and its AVX and SSE2 plans round differently.
// The transforms are kept on the code every x86-64 CPU has, so these bits are the same on all of
// them (checked under emulated CPUs without AVX and without SSE4, see docs/development.md), and
// every output of the tool stays comparable bit for bit between machines.
TEST (RealFft, SameBitsOnEveryCpu)
{
    std::uint64_t hash = 1469598103934665603ull;
    const auto mix = [&hash] (const void* data, std::size_t bytes)
    {
        for (std::size_t i = 0; i < bytes; ++i)
            hash = (hash ^ static_cast<const unsigned char*> (data)[i]) * 1099511628211ull;
    };
    for (int n = 64; n <= 32768; n *= 2)
    {
        RealFft fft;
        fft.prepare (n);
        std::uint32_t x = 12345;
        for (int i = 0; i < n; ++i)
        {
            x = x * 1664525u + 1013904223u;
            fft.getReal()[i] = (float)(x >> 8) / 16777216.0f - 0.5f;
        }
        fft.forward();
        mix (fft.getComplex(), sizeof (std::complex<float>) * (std::size_t) (n / 2 + 1));
        fft.inverse();
        mix (fft.getReal(), sizeof (float) * (std::size_t)n);
    }
    EXPECT_EQ (hash, 0x2eac13572d9730bfull);
}
