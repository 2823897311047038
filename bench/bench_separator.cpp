#include "dsp/NumericHelpers.h"
#include "dsp/ScopedNoDenormals.h"
#include "separation/MedianBank.h"
#include "separation/TrisepProcessor.h"
#include "separation/TrisepProcessorStep0.h"
#include "separation/TrisepProcessorStep1.h"
#include "spectral/MultiOutOverlapAdd.h"
#include "spectral/RealFft.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
using trisep::bench::heapBytes;
using trisep::bench::musicLike;
using trisep::bench::threadSeconds;

constexpr int blockSize = 512;

// The transforms alone that the separator's frames need: per frame of each stage one forward
// and two inverse real transforms of the stage's size, fed with the same 512-sample block
// schedule, on aligned out-of-place buffers. With FFTW_ESTIMATE these are the separator's own
// plans; with FFTW_MEASURE they are the fastest FFTW finds, the floor that no separator built on
// these transforms can beat.
struct FftOnly
{
    struct Stage
    {
        int n = 0;
        float* real = nullptr;
        fftwf_complex* bins = nullptr;
        fftwf_plan forward = nullptr, inverse = nullptr;
        long long written = 0;
        long long framed = 0;
    };

    FftOnly (double fs, unsigned flags)
    {
        trisep::RealFft::makePlannerThreadSafe();
        for (int s = 0; s < 2; ++s)
        {
            Stage& st = stages[s];
            st.n = stageSize (fs, s);
            st.real = fftwf_alloc_real ((size_t)st.n);
            st.bins = fftwf_alloc_complex ((size_t)st.n / 2 + 1);
            st.forward = fftwf_plan_dft_r2c_1d (st.n, st.real, st.bins, flags);
            st.inverse = fftwf_plan_dft_c2r_1d (st.n, st.bins, st.real, flags | FFTW_DESTROY_INPUT);
            for (size_t i = 0; i < (size_t)st.n; ++i)
                st.real[i] = (float)std::sin ((double)i);
        }
    }

    ~FftOnly()
    {
        for (Stage& st : stages)
        {
            fftwf_destroy_plan (st.forward);
            fftwf_destroy_plan (st.inverse);
            fftwf_free (st.real);
            fftwf_free (st.bins);
        }
    }

    static int stageSize (double fs, int stage)
    {
        return trisep::nearestPowerOfTwo ((int)(fs / (stage == 0 ? 5.0 : 86.0)));
    }

    void block (int numSamples)
    {
        for (Stage& st : stages)
        {
            st.written += numSamples;
            // Frame k completes once more than k * hop + N samples have arrived.
            while (st.written > st.framed * (st.n / 4) + st.n)
            {
                fftwf_execute (st.forward);
                fftwf_execute (st.inverse);
                fftwf_execute (st.inverse);
                ++st.framed;
            }
        }
        benchmark::DoNotOptimize (stages[0].real);
        benchmark::DoNotOptimize (stages[1].real);
    }

    Stage stages[2];
};

// CPU seconds per second of audio for the transforms alone, the best of a few runs. The values
// run away to infinities and NaNs, which cost nothing extra; denormals are flushed as in the
// separator.
double fftSecondsPerAudioSecond (double fs, unsigned flags)
{
    const trisep::ScopedNoDenormals noDenormals;
    double best = 1e9;
    FftOnly f (fs, flags);
    for (int run = 0; run < 5; ++run)
    {
        const int blocks = (int)(2.0 * fs / blockSize);
        const double t0 = threadSeconds();
        for (int b = 0; b < blocks; ++b)
            f.block (blockSize);
        best = std::min (best, (threadSeconds() - t0) / (blocks * (double)blockSize / fs));
    }
    return best;
}

void BM_Separator (benchmark::State& state)
{
    const double fs = (double)state.range (0);
    const auto x = musicLike (fs);
    std::vector<float> y (blockSize);

    const size_t heapBefore = heapBytes();
    auto p = std::make_unique<trisep::TrisepProcessor>();
    p->reset (fs);
    const size_t heapAfter = heapBytes();

    trisep::ScopedNoDenormals noDenormals;
    size_t pos = 0;
    const auto next = [&]
    {
        p->process (x.data() + pos, y.data(), blockSize);
        pos += blockSize;
        if (pos + blockSize > x.size())
            pos = 0;
    };
    // Past the latency, so that every stage does its full work.
    for (int i = 0; i < (int)(fs / blockSize); ++i)
        next();

    long long samples = 0;
    const double t0 = threadSeconds();
    for (auto _ : state)
    {
        next();
        benchmark::DoNotOptimize (y.data());
        samples += blockSize;
    }
    const double separatorCpu = (threadSeconds() - t0) / ((double)samples / fs);
    const double fftCpu = fftSecondsPerAudioSecond (fs, FFTW_ESTIMATE);
    const double floorCpu = fftSecondsPerAudioSecond (fs, FFTW_MEASURE);

    state.counters["x_realtime"] = 1.0 / separatorCpu;
    state.counters["fft_x_realtime"] = 1.0 / fftCpu;
    state.counters["fft_ratio"] = separatorCpu / fftCpu;
    state.counters["floor_x_realtime"] = 1.0 / floorCpu;
    state.counters["limit_ratio"] = separatorCpu / floorCpu;
    state.counters["MiB_per_channel"] = (double)(heapAfter - heapBefore) / (1024.0 * 1024.0);
    state.counters["latency"] = p->getLatency();
    state.SetLabel ("latency " + std::to_string (p->getLatency()) + " samples");
}

void BM_FftOnly (benchmark::State& state)
{
    const double fs = (double)state.range (0);
    const trisep::ScopedNoDenormals noDenormals;
    FftOnly f (fs, state.range (1) != 0 ? FFTW_MEASURE : FFTW_ESTIMATE);
    long long samples = 0;
    for (auto _ : state)
    {
        f.block (blockSize);
        samples += blockSize;
    }
    state.counters["x_realtime"] =
        benchmark::Counter ((double)samples / fs, benchmark::Counter::kIsRate);
}

// What FFTW_MEASURE planning of both stages' transforms costs at prepare time in a process that
// has planned nothing yet (the wisdom is forgotten first), beside FFTW_ESTIMATE.
void BM_MeasurePlanning (benchmark::State& state)
{
    const double fs = (double)state.range (0);
    double measureSeconds = 0.0, estimateSeconds = 0.0;
    for (auto _ : state)
    {
        for (unsigned flags : {FFTW_MEASURE, FFTW_ESTIMATE})
        {
            fftwf_forget_wisdom();
            const auto t0 = std::chrono::steady_clock::now();
            {
                FftOnly f (fs, flags);
            }
            const double seconds =
                std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
            (flags == FFTW_MEASURE ? measureSeconds : estimateSeconds) = seconds;
        }
    }
    fftwf_forget_wisdom();
    state.counters["measure_plan_ms"] = 1000.0 * measureSeconds;
    state.counters["estimate_plan_ms"] = 1000.0 * estimateSeconds;
    state.SetLabel ("N " + std::to_string (FftOnly::stageSize (fs, 0)) + " and " +
                    std::to_string (FftOnly::stageSize (fs, 1)));
}

// One stage on its own: engine and classification step, as the separator runs them.
template <typename Step> void BM_Stage (benchmark::State& state)
{
    const double fs = (double)state.range (0);
    const int n = trisep::nearestPowerOfTwo (
        (int)(fs / (std::is_same_v<Step, trisep::TrisepProcessorStep0> ? 5.0 : 86.0)));
    trisep::MultiOutOverlapAdd engine (n);
    Step step (n, (float)fs);
    engine.addProcessor (&step);
    engine.reset();
    const auto x = musicLike (fs);
    std::vector<float> a (blockSize), b (blockSize);
    float* outs[] = {a.data(), b.data()};
    trisep::ScopedNoDenormals noDenormals;
    size_t pos = 0;
    long long samples = 0;
    for (auto _ : state)
    {
        engine.feed (x.data() + pos, blockSize);
        engine.consumeOutputs (engine.getOutputs (outs, blockSize));
        pos += blockSize;
        if (pos + blockSize > x.size())
            pos = 0;
        samples += blockSize;
    }
    state.counters["x_realtime"] =
        benchmark::Counter ((double)samples / fs, benchmark::Counter::kIsRate);
}

// The time medians of one frame of 257 bins (stage 1 at 44.1 kHz uses windows of 70 frames,
// stage 0 windows of 4 over 4097 bins): one value per bin per step.
void BM_TimeMedians (benchmark::State& state)
{
    const int length = (int)state.range (0);
    constexpr int numBins = 257;
    trisep::MedianBank medians;
    medians.prepare (numBins, length);
    std::mt19937 rng (3);
    std::exponential_distribution<float> d (30.0f);
    std::vector<float> values (numBins * 1024);
    for (auto& v : values)
        v = d (rng);
    std::vector<float> out (numBins);
    size_t pos = 0;
    for (auto _ : state)
    {
        medians.add (values.data() + pos);
        medians.getMedians (out.data());
        benchmark::DoNotOptimize (out.data());
        pos += numBins;
        if (pos == values.size())
            pos = 0;
    }
    state.SetItemsProcessed (state.iterations() * numBins);
}
} // namespace

BENCHMARK (BM_TimeMedians)->Arg (4)->Arg (70);
BENCHMARK (BM_Separator)->Arg (44100)->Arg (96000)->MinTime (3.0);
BENCHMARK (BM_FftOnly)->ArgNames ({"fs", "measure"})->ArgsProduct ({{44100, 96000}, {0, 1}});
BENCHMARK (BM_MeasurePlanning)->Arg (44100)->Arg (96000)->Arg (384000)->Iterations (1);
BENCHMARK_TEMPLATE (BM_Stage, trisep::TrisepProcessorStep0)->Arg (44100);
BENCHMARK_TEMPLATE (BM_Stage, trisep::TrisepProcessorStep1)->Arg (44100);

BENCHMARK_MAIN();
