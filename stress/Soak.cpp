// Runs a long stretch of audio through the stereo processor offline, with random automation of
// every parameter group in every block, and checks that the output stays finite and that the
// resident memory stays flat once the first minute of audio is through. The CPU time per block
// of the first and of the last minute is printed side by side: a denormal slowdown or a growing
// structure shows as a later minute that costs more. Those times are reported, not judged: the
// machines are shared and noisy.
//
// The signal cycles through a minute-long programme: tones with clicks, full-scale noise, a
// decaying tail into digital silence (where denormals would appear) and silence itself.
//
// Usage: trisep_soak [AUDIO_SECONDS] [SEED]     (defaults: 3600 s, seed 1)
#include "processor/VTTrisepAudioProcessor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
using trisep::VTTrisepAudioProcessor;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr double twoPi = juce::MathConstants<double>::twoPi;
// Growth allowed after the first minute: allocator bookkeeping and page-granular accounting,
// far below what one leaked block per processed block would add up to over an hour.
constexpr double allowedGrowthMiB = 4.0;

double residentMiB()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (double)resident * (double)sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

double threadCpuMicroseconds()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1.0e6 + (double)t.tv_nsec * 1.0e-3;
}

/** One minute of programme, repeated: a different texture every 15 s. */
class Programme
{
public:
    explicit Programme (unsigned seed) : rng (seed) {}

    void fill (float* left, float* right, int n)
    {
        for (int k = 0; k < n; ++k, ++t)
        {
            const double secondInMinute = std::fmod ((double)t / sampleRate, 60.0);
            const double time = (double)t / sampleRate;
            float l = 0.0f, r = 0.0f;
            if (secondInMinute < 15.0)
            {
                const float tone = 0.3f * (float)std::sin (twoPi * 220.0 * time) +
                                   0.2f * (float)std::sin (twoPi * 1375.0 * time);
                const bool click = (t % 11025) < 32;
                l = tone + (click ? 0.8f : 0.0f);
                r = tone * 0.7f - (click ? 0.8f : 0.0f);
            }
            else if (secondInMinute < 30.0)
            {
                l = uniform (rng);
                r = uniform (rng);
            }
            else if (secondInMinute < 45.0)
            {
                // An exponential decay from full scale reaches the denormal range after about
                // ten seconds and then pure zero.
                const double gain = std::exp (-9.0 * (secondInMinute - 30.0));
                l = (float)(gain * std::sin (twoPi * 440.0 * time));
                r = (float)(gain * uniform (rng));
            }
            left[k] = l;
            right[k] = r;
        }
    }

private:
    std::mt19937 rng;
    std::uniform_real_distribution<float> uniform{-1.0f, 1.0f};
    long long t = 0;
};

struct Summary
{
    double meanUs = 0.0, medianUs = 0.0, p99Us = 0.0, maxUs = 0.0;
};

Summary summarise (std::vector<double> times)
{
    Summary s;
    if (times.empty())
        return s;
    std::sort (times.begin(), times.end());
    double sum = 0.0;
    for (double v : times)
        sum += v;
    s.meanUs = sum / (double)times.size();
    s.medianUs = times[times.size() / 2];
    s.p99Us = times[std::min (times.size() - 1, times.size() * 99 / 100)];
    s.maxUs = times.back();
    return s;
}
} // namespace

int main (int argc, char** argv)
{
    const double audioSeconds = argc > 1 ? std::atof (argv[1]) : 3600.0;
    const unsigned seed = argc > 2 ? (unsigned)std::strtoul (argv[2], nullptr, 10) : 1u;
    if (!(audioSeconds >= 120.0))
    {
        std::fprintf (stderr, "usage: trisep_soak [AUDIO_SECONDS >= 120] [SEED]\n");
        return 2;
    }

    VTTrisepAudioProcessor p;
    p.prepareToPlay (sampleRate, blockSize);
    auto& params = p.getParameters();

    const long long totalBlocks = (long long)(audioSeconds * sampleRate) / blockSize;
    const long long blocksPerMinute = (long long)(60.0 * sampleRate) / blockSize;
    const long long blocksPerSecond = (long long)sampleRate / blockSize;

    Programme programme (seed);
    std::mt19937 automation (seed * 31u + 7u);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> noise, sines, out;
    std::vector<double> firstMinute, lastMinute;
    firstMinute.reserve ((size_t)blocksPerMinute);
    lastMinute.reserve ((size_t)blocksPerMinute);

    double baselineMiB = 0.0, peakMiB = 0.0;
    long long nonFinite = 0, firstBadBlock = -1;
    const auto wallStart = std::chrono::steady_clock::now();

    for (long long b = 0; b < totalBlocks; ++b)
    {
        programme.fill (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);

        // A host's automation: a few parameters move in every block, the switches now and then.
        for (int i = 0; i < 3; ++i)
        {
            auto* param = params[(int)(automation() % 6)];
            param->setValueNotifyingHost (unit (automation));
        }
        if (automation() % 64 == 0)
        {
            auto* toggle = params[6 + (int)(automation() % 6)];
            toggle->setValueNotifyingHost (toggle->getValue() > 0.5f ? 0.0f : 1.0f);
        }

        const double before = threadCpuMicroseconds();
        p.processBlock (buffer, midi);
        const double cost = threadCpuMicroseconds() - before;

        if (b < blocksPerMinute)
            firstMinute.push_back (cost);
        else if (b >= totalBlocks - blocksPerMinute)
            lastMinute.push_back (cost);

        for (int c = 0; c < 2; ++c)
        {
            const float* y = buffer.getReadPointer (c);
            for (int k = 0; k < blockSize; ++k)
            {
                if (!std::isfinite (y[k]))
                {
                    ++nonFinite;
                    if (firstBadBlock < 0)
                        firstBadBlock = b;
                }
            }
        }

        // The editor's timer takes the spectra about every 33 ms.
        if (b % 3 == 0)
            p.getSpectra (noise, sines, out);

        if (b % blocksPerSecond == 0)
        {
            const double rss = residentMiB();
            if (b == blocksPerMinute - blocksPerMinute % blocksPerSecond)
                baselineMiB = rss;
            if (b >= blocksPerMinute)
                peakMiB = std::max (peakMiB, rss);
        }
    }
    peakMiB = std::max (peakMiB, residentMiB());

    const double wallSeconds =
        std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
    const auto first = summarise (firstMinute);
    const auto last = summarise (lastMinute);
    const double blockBudgetUs = 1.0e6 * blockSize / sampleRate;

    std::printf ("soak: %.0f s of stereo audio at %.0f Hz in %.1f s (%.1fx real time), "
                 "%lld blocks of %d\n",
                 audioSeconds, sampleRate, wallSeconds, audioSeconds / wallSeconds, totalBlocks,
                 blockSize);
    std::printf ("soak: CPU per block (us, real-time budget %.0f)   first minute   last minute\n",
                 blockBudgetUs);
    std::printf ("soak:   mean                                    %12.1f  %12.1f\n", first.meanUs,
                 last.meanUs);
    std::printf ("soak:   median                                  %12.1f  %12.1f\n", first.medianUs,
                 last.medianUs);
    std::printf ("soak:   99th percentile                         %12.1f  %12.1f\n", first.p99Us,
                 last.p99Us);
    std::printf ("soak:   max                                     %12.1f  %12.1f\n", first.maxUs,
                 last.maxUs);
    std::printf ("soak: resident memory after the first minute %.1f MiB, peak after it %.1f MiB "
                 "(growth %.2f MiB, allowed %.1f)\n",
                 baselineMiB, peakMiB, peakMiB - baselineMiB, allowedGrowthMiB);

    bool ok = true;
    if (nonFinite != 0)
    {
        std::fprintf (stderr, "soak: %lld non-finite output samples, first in block %lld\n",
                      nonFinite, firstBadBlock);
        ok = false;
    }
    if (peakMiB - baselineMiB > allowedGrowthMiB)
    {
        std::fprintf (stderr, "soak: resident memory grew by %.2f MiB after the first minute\n",
                      peakMiB - baselineMiB);
        ok = false;
    }
    std::printf ("soak: %s\n", ok ? "passed" : "FAILED");
    return ok ? 0 : 1;
}
