#include "separation/HighQualitySeparator.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <malloc.h>
#include <time.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int blockSize = 4096;

double threadSeconds()
{
    timespec ts{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + 1e-9 * (double)ts.tv_nsec;
}

size_t heapBytes()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Ten seconds of tones, decaying noise hits every 250 ms and a little steady noise (as the
// real-time separator's benchmark uses).
std::vector<float> musicLike (double fs)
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

// One channel through the offline separator, streamed block by block on this thread. The
// stream never ends: the signal repeats, so every iteration does steady-state work.
void BM_HighQuality (benchmark::State& state)
{
    const double fs = (double)state.range (0);
    const auto x = musicLike (fs);
    std::vector<float> s (blockSize), t (blockSize), z (blockSize);

    const size_t heapBefore = heapBytes();
    auto p = std::make_unique<trisep::HighQualitySeparator>();
    p->prepare (fs, blockSize);
    const size_t heapAfter = heapBytes();

    const juce::ScopedNoDenormals noDenormals;
    size_t pos = 0;
    const auto next = [&]
    {
        p->process (x.data() + pos, s.data(), t.data(), z.data(), blockSize);
        pos += blockSize;
        if (pos + blockSize > x.size())
            pos = 0;
    };
    // Past the latency, so that both rounds do their full work.
    for (int i = 0; i < (int)(2.0 * fs / blockSize); ++i)
        next();

    long long samples = 0;
    const double t0 = threadSeconds();
    for (auto _ : state)
    {
        next();
        benchmark::DoNotOptimize (s.data());
        samples += blockSize;
    }
    const double cpuPerSecond = (threadSeconds() - t0) / ((double)samples / fs);
    state.counters["x_realtime"] = 1.0 / cpuPerSecond;
    state.counters["MiB_per_channel"] = (double)(heapAfter - heapBefore) / (1024.0 * 1024.0);
    state.counters["latency"] = p->getLatency();
}

// One round on its own (0: sines against the rest, 1: transients against noise).
void BM_HighQualityRound (benchmark::State& state)
{
    const double fs = 44100.0;
    const auto x = musicLike (fs);
    std::vector<float> a (blockSize), b (blockSize);
    trisep::FuzzyMedianRound round;
    round.prepare (trisep::HighQualitySeparator::getRoundSettings (fs, (int)state.range (0)));
    const juce::ScopedNoDenormals noDenormals;
    size_t pos = 0;
    long long samples = 0;
    const double t0 = threadSeconds();
    for (auto _ : state)
    {
        round.process (x.data() + pos, a.data(), b.data(), blockSize);
        benchmark::DoNotOptimize (a.data());
        pos += blockSize;
        if (pos + blockSize > x.size())
            pos = 0;
        samples += blockSize;
    }
    state.counters["x_realtime"] = ((double)samples / fs) / (threadSeconds() - t0);
}
} // namespace

BENCHMARK (BM_HighQuality)->Arg (44100)->Arg (96000)->MinTime (3.0);
BENCHMARK (BM_HighQualityRound)->Arg (0)->Arg (1);

BENCHMARK_MAIN();
