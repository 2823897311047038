#include "dsp/ScopedNoDenormals.h"
#include "separation/BestQualitySeparator.h"
#include "separation/HighQualitySeparator.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using trisep::bench::heapBytes;
using trisep::bench::musicLike;
using trisep::bench::threadSeconds;

constexpr int blockSize = 4096;

// One channel through the offline separator, streamed block by block on this thread. The
// stream never ends: the signal repeats, so every iteration does steady-state work.
template <typename Separator> void oneThread (benchmark::State& state)
{
    const double fs = (double)state.range (0);
    const auto x = musicLike (fs);
    std::vector<float> s (blockSize), t (blockSize), z (blockSize);
    float* const stems[] = {s.data(), t.data(), z.data()};

    const size_t heapBefore = heapBytes();
    auto p = std::make_unique<Separator> (false);
    p->prepare (fs, blockSize);
    const size_t heapAfter = heapBytes();

    const trisep::ScopedNoDenormals noDenormals;
    size_t pos = 0;
    const auto next = [&]
    {
        p->process (x.data() + pos, blockSize, stems);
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

// One channel with the rounds pipelined on two threads, as the command-line tool runs them, in
// blocks of the tool's size (65536: sixteen of the separator's chunks, which overlap). Wall
// clock, so it shows what the second core gives, and whatever else that core is running.
template <typename Separator> void twoThreads (benchmark::State& state)
{
    const double fs = (double)state.range (0);
    const auto x = musicLike (fs);
    constexpr int toolBlock = 65536;
    std::vector<float> s (toolBlock), t (toolBlock), z (toolBlock);
    float* const stems[] = {s.data(), t.data(), z.data()};
    Separator p (true);
    p.prepare (fs, toolBlock);

    size_t pos = 0;
    const auto next = [&]
    {
        p.process (x.data() + pos, toolBlock, stems);
        pos += toolBlock;
        if (pos + toolBlock > x.size())
            pos = 0;
    };
    for (int i = 0; i < (int)(2.0 * fs / toolBlock) + 1; ++i)
        next();

    long long samples = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        next();
        benchmark::DoNotOptimize (s.data());
        samples += toolBlock;
    }
    const double wall =
        std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
    state.counters["x_realtime_wall"] = ((double)samples / fs) / wall;
}

// One round on its own (0: sines against the rest, 1: transients against noise).
template <typename Separator, typename Round> void oneRound (benchmark::State& state)
{
    const double fs = 44100.0;
    const auto x = musicLike (fs);
    std::vector<float> a (blockSize), b (blockSize);
    Round round;
    round.prepare (Separator::getRoundSettings (fs, (int)state.range (0)));
    const trisep::ScopedNoDenormals noDenormals;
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

void BM_HighQuality (benchmark::State& state)
{
    oneThread<trisep::HighQualitySeparator> (state);
}

void BM_HighQualityTwoThreads (benchmark::State& state)
{
    twoThreads<trisep::HighQualitySeparator> (state);
}

void BM_HighQualityRound (benchmark::State& state)
{
    oneRound<trisep::HighQualitySeparator, trisep::FuzzyMedianRound> (state);
}

// The best quality (`split --quality best`), measured the same ways.
void BM_BestQuality (benchmark::State& state)
{
    oneThread<trisep::BestQualitySeparator> (state);
}

void BM_BestQualityTwoThreads (benchmark::State& state)
{
    twoThreads<trisep::BestQualitySeparator> (state);
}

void BM_BestQualityRound (benchmark::State& state)
{
    oneRound<trisep::BestQualitySeparator, trisep::LearnedMaskRound> (state);
}
} // namespace

BENCHMARK (BM_HighQuality)->Arg (44100)->Arg (96000)->MinTime (3.0);
BENCHMARK (BM_HighQualityTwoThreads)->Arg (44100)->Arg (96000)->MinTime (3.0)->UseRealTime();
BENCHMARK (BM_HighQualityRound)->Arg (0)->Arg (1);
BENCHMARK (BM_BestQuality)->Arg (44100)->Arg (96000)->MinTime (3.0);
BENCHMARK (BM_BestQualityTwoThreads)->Arg (44100)->Arg (96000)->MinTime (3.0)->UseRealTime();
BENCHMARK (BM_BestQualityRound)->Arg (0)->Arg (1);

BENCHMARK_MAIN();
