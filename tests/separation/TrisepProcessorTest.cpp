#include "separation/TrisepProcessor.h"
#include "TestSignals.h"
#include "dsp/NumericHelpers.h"
#include "dsp/ParamSmoother.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

using trisep::ParamSmoother;
using trisep::TrisepProcessor;
using trisep::TrisepProcessorStep0;
using trisep::TrisepProcessorStep1;
using namespace trisep::test;

namespace
{
struct Run
{
    std::vector<float> out, sines, transients, noise;
};

// Processes x in the given blocks, calling before (block index) ahead of each block.
Run process (TrisepProcessor& p, const std::vector<float>& x, const std::vector<int>& blocks,
             const std::function<void (size_t)>& before = {})
{
    Run r;
    std::vector<float> in, out, part;
    size_t pos = 0;
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        if (before)
            before (b);
        in.assign (x.begin() + (long)pos, x.begin() + (long)pos + blocks[b]);
        p.process (in, out);
        EXPECT_EQ (out.size(), in.size());
        r.out.insert (r.out.end(), out.begin(), out.end());
        p.getSinesBuffer (part);
        EXPECT_EQ (part.size(), in.size());
        r.sines.insert (r.sines.end(), part.begin(), part.end());
        p.getTransientsBuffer (part);
        r.transients.insert (r.transients.end(), part.begin(), part.end());
        p.getNoiseBuffer (part);
        r.noise.insert (r.noise.end(), part.begin(), part.end());
        pos += (size_t)blocks[b];
    }
    return r;
}

double energy (const std::vector<float>& x, size_t from)
{
    double e = 0;
    for (size_t i = from; i < x.size(); ++i)
        e += (double)x[i] * x[i];
    return e;
}
} // namespace

TEST (TrisepProcessor, SizesAndLatencyForEveryRate)
{
    struct Row
    {
        double fs;
        int n0, l0, k0, stage0, n1, l1, k1, d, latency;
    };
    const Row rows[] = {
        {22050, 4096, 4, 93, 5120, 256, 70, 6, 2432, 7552},
        {32000, 8192, 4, 128, 10240, 256, 100, 4, 3392, 13632},
        {44100, 8192, 4, 93, 10240, 512, 70, 6, 4864, 15104},
        {48000, 8192, 6, 85, 12288, 512, 76, 5, 5248, 17536},
        {88200, 16384, 4, 93, 20480, 1024, 70, 6, 9728, 30208},
        {96000, 16384, 6, 85, 24576, 1024, 76, 5, 10496, 35072},
        {176400, 32768, 4, 93, 40960, 2048, 70, 6, 19456, 60416},
        {192000, 32768, 6, 85, 49152, 2048, 76, 5, 20992, 70144},
    };
    TrisepProcessor reused;
    EXPECT_EQ (reused.getLatency(), 0);
    for (const auto& row : rows)
    {
        const float fs = (float)row.fs;
        ASSERT_EQ (trisep::nearestPowerOfTwo ((int)(row.fs / 5.0)), row.n0);
        ASSERT_EQ (trisep::nearestPowerOfTwo ((int)(row.fs / 86.0)), row.n1);
        TrisepProcessorStep0 s0 (row.n0, fs);
        TrisepProcessorStep1 s1 (row.n1, fs);
        EXPECT_EQ (s0.getTimeLength(), row.l0) << row.fs;
        EXPECT_EQ (s0.getFreqLength(), row.k0) << row.fs;
        EXPECT_EQ (row.n0 + s0.getLatency(), row.stage0) << row.fs;
        EXPECT_EQ (s1.getTimeLength(), row.l1) << row.fs;
        EXPECT_EQ (s1.getFreqLength(), row.k1) << row.fs;
        EXPECT_EQ (row.n1 + s1.getLatency(), row.d) << row.fs;

        TrisepProcessor fresh;
        fresh.reset (row.fs);
        EXPECT_EQ (fresh.getLatency(), row.latency) << row.fs;
        reused.reset (row.fs);
        EXPECT_EQ (reused.getLatency(), row.latency) << row.fs;
    }
}

TEST (TrisepProcessor, SilenceGivesExactZerosAndProcessBeforeResetIsSilent)
{
    TrisepProcessor p;
    std::vector<float> x (700, 0.5f), y;
    p.process (x, y);
    for (float v : y)
        ASSERT_EQ (v, 0.0f);

    p.reset (44100.0);
    const auto r =
        process (p, std::vector<float> (3 * 44100, 0.0f), blockPattern ("441", 3 * 44100));
    for (size_t i = 0; i < r.out.size(); ++i)
        ASSERT_EQ (r.out[i], 0.0f) << i;
}

// With unit gains the remix is the input, delayed by the reported latency from the very first
// sample, with the residual gain of one or two overlap-add stages (0.980 to 0.990).
TEST (TrisepProcessor, OutputIsTheInputDelayedByTheLatency)
{
    for (double fs : {44100.0, 48000.0})
        for (const char* pattern : {"512", "441", "random"})
        {
            TrisepProcessor p;
            p.reset (fs);
            const int latency = p.getLatency();
            const size_t total = (size_t)(3.0 * fs);
            const auto x = musicLike (total, fs, 1);
            const auto r = process (p, x, blockPattern (pattern, total));

            // Nothing arrives early. The masks spread a frame's content over the whole frame,
            // and the first frames reach back into the silence the reset stands after, so the
            // first output may lead by less than one long and one short frame.
            const int n0 = trisep::nearestPowerOfTwo ((int)(fs / 5.0));
            const int n1 = trisep::nearestPowerOfTwo ((int)(fs / 86.0));
            for (int m = 0; m <= latency - n0 - n1; ++m)
                ASSERT_EQ (r.out[(size_t)m], 0.0f) << pattern << " at " << m;

            const size_t from = (size_t)latency + (size_t)(0.5 * fs);
            int bestLag = 0;
            double best = -1;
            for (int lag = latency - 300; lag <= latency + 300; ++lag)
            {
                double c = 0;
                for (size_t m = from; m < total; m += 3)
                    c += (double)r.out[m] * x[m - (size_t)lag];
                if (c > best)
                {
                    best = c;
                    bestLag = lag;
                }
            }
            EXPECT_EQ (bestLag, latency) << fs << " " << pattern;

            double err = 0, ref = 0;
            for (size_t m = from; m < total; ++m)
            {
                const double e = r.out[m] - x[m - (size_t)latency];
                err += e * e;
                ref += (double)x[m - (size_t)latency] * x[m - (size_t)latency];
            }
            EXPECT_LT (std::sqrt (err / ref), 0.02) << fs << " " << pattern;
        }
}

// After a reset the separator stands exactly as if it had just processed a latency of silence:
// a signal from the first sample gives, bit for bit, what a cold start gives when that silence
// is fed in front of it and its output dropped. Gains apart from 1 (and a mute) keep the
// components from summing back to the input, so every frame's placement shows.
TEST (TrisepProcessor, ResetStandsAsIfALatencyOfSilenceHadBeenProcessed)
{
    struct Gains
    {
        float sines, transients, noise;
        bool noiseMuted;
    };
    const Gains gainCases[] = {{2.0f, 0.5f, 0.25f, false}, {0.7f, 3.0f, 1.0f, true}};
    for (double fs : {44100.0, 48000.0, 96000.0})
        for (const char* pattern : {"512", "random"})
            for (const auto& g : gainCases)
            {
                const auto setUp = [&g, fs] (TrisepProcessor& p)
                {
                    p.setSinesGain (g.sines);
                    p.setTransientsGain (g.transients);
                    p.setNoiseGain (g.noise);
                    p.setNoiseMuted (g.noiseMuted);
                    p.reset (fs);
                };
                const auto x = musicLike ((size_t)(1.2 * fs), fs, 21);

                TrisepProcessor p;
                setUp (p);
                const auto r = process (p, x, blockPattern (pattern, x.size()));

                TrisepProcessor cold;
                setUp (cold);
                cold.resetAfterSilence (0);
                const size_t latency = (size_t)cold.getLatency();
                ASSERT_EQ (latency, (size_t)p.getLatency());
                std::vector<float> padded (latency, 0.0f);
                padded.insert (padded.end(), x.begin(), x.end());
                auto expected = process (cold, padded, blockPattern (pattern, padded.size()));
                for (auto* v :
                     {&expected.out, &expected.sines, &expected.transients, &expected.noise})
                    v->erase (v->begin(), v->begin() + (long)latency);

                SCOPED_TRACE (testing::Message()
                              << fs << " Hz, blocks " << pattern << ", sines gain " << g.sines);
                EXPECT_TRUE (bitIdentical (r.out, expected.out));
                EXPECT_TRUE (bitIdentical (r.sines, expected.sines));
                EXPECT_TRUE (bitIdentical (r.transients, expected.transients));
                EXPECT_TRUE (bitIdentical (r.noise, expected.noise));
            }
}

// resetAt (T) stands where endless silence leaves a separator whose frames start on multiples of
// their hops counted from timeline zero, with the next sample at T: a cold start fed a silence
// whose length is T modulo every hop, and longer than the latency, then gives the same stream
// bit for bit, gains and a mute included, for positions on and off the hops, negative ones and
// the ends of the 64-bit timeline.
TEST (TrisepProcessor, ResetAtPutsTheFramesOnTheTimeline)
{
    const std::int64_t positions[] = {0,
                                      1,
                                      511,
                                      1000,
                                      7168,
                                      30000,
                                      44100,
                                      -1,
                                      -30000,
                                      std::numeric_limits<std::int64_t>::min(),
                                      std::numeric_limits<std::int64_t>::max()};
    for (double fs : {44100.0, 96000.0})
    {
        const auto setUp = [fs] (TrisepProcessor& p)
        {
            p.setSinesGain (0.25f);
            p.setTransientsGain (4.0f);
            p.setNoiseMuted (true);
            p.reset (fs);
        };
        const auto x = musicLike ((size_t)(0.8 * fs), fs, 31);
        TrisepProcessor probe;
        probe.reset (fs);
        // A power of two at least as long as the latency holds a whole number of every frame.
        std::int64_t period = 1;
        while (period < probe.getLatency())
            period *= 2;
        for (const auto position : positions)
        {
            SCOPED_TRACE (testing::Message() << fs << " Hz, position " << position);
            TrisepProcessor p;
            setUp (p);
            p.resetAt (position);
            const auto r = process (p, x, blockPattern ("random", x.size()));

            TrisepProcessor cold;
            setUp (cold);
            cold.resetAfterSilence (0);
            const auto lead = (size_t)(period + ((position % period) + period) % period);
            std::vector<float> padded (lead, 0.0f);
            padded.insert (padded.end(), x.begin(), x.end());
            auto expected = process (cold, padded, blockPattern ("441", padded.size()));
            for (auto* v : {&expected.out, &expected.sines, &expected.transients, &expected.noise})
                v->erase (v->begin(), v->begin() + (long)lead);
            EXPECT_TRUE (bitIdentical (r.out, expected.out));
            EXPECT_TRUE (bitIdentical (r.sines, expected.sines));
            EXPECT_TRUE (bitIdentical (r.transients, expected.transients));
        }
    }
}

// An impulse right after the reset comes out whole, exactly one latency later. From a cold
// start it would come out a hundredfold down and late, on the rising edge of the first frames.
TEST (TrisepProcessor, AnImpulseRightAfterResetComesOutWholeAtTheLatency)
{
    for (double fs : {44100.0, 48000.0, 96000.0})
    {
        TrisepProcessor p;
        p.reset (fs);
        const int latency = p.getLatency();
        std::vector<float> x ((size_t)(latency + 4096), 0.0f);
        x[100] = 1.0f;
        const auto r = process (p, x, blockPattern ("441", x.size()));
        const auto peak =
            std::max_element (r.out.begin(), r.out.end(),
                              [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_EQ (peak - r.out.begin(), 100 + latency) << fs;
        // The remix of one click is the click again, with the residual gain of two stages.
        EXPECT_GT (*peak, 0.9f) << fs;
    }
}

TEST (TrisepProcessor, ComponentsLandWhereTheyBelong)
{
    constexpr double fs = 44100.0;
    const size_t total = (size_t)(2.5 * fs);
    std::vector<float> click (total, 0.0f);
    click[(size_t)fs] = 1.0f;
    struct Case
    {
        const char* name;
        std::vector<float> x;
        int component; // 0 sines, 1 transients, 2 noise
        double minFraction;
    };
    const Case cases[] = {
        {"1 kHz sine", sine (total, 1000.0, fs, 0.5f), 0, 0.99},
        {"click", click, 1, 0.9},
        {"white noise", noise (total, 0.5f, 3), 2, 0.9},
    };
    for (const auto& c : cases)
    {
        TrisepProcessor p;
        p.reset (fs);
        const auto r = process (p, c.x, blockPattern ("512", total));
        // Measure once the stages have settled (the click sits well inside this span).
        const size_t from = c.component == 1 ? 0 : (size_t)p.getLatency() + 20000;
        const double e[] = {energy (r.sines, from), energy (r.transients, from),
                            energy (r.noise, from)};
        const double sum = e[0] + e[1] + e[2];
        ASSERT_GT (sum, 0.0) << c.name;
        EXPECT_GT (e[c.component] / sum, c.minFraction)
            << c.name << ": " << e[0] / sum << " " << e[1] / sum << " " << e[2] / sum;
        for (int k = 0; k < 3; ++k)
        {
            if (k != c.component)
            {
                EXPECT_GT (e[c.component], e[k]) << c.name;
            }
        }
    }
}

TEST (TrisepProcessor, AnyBlockLengthsGiveTheSameStreamAs512Blocks)
{
    constexpr double fs = 48000.0;
    const size_t total = (size_t)(2.0 * fs);
    const auto x = musicLike (total, fs, 5);
    TrisepProcessor ref;
    ref.reset (fs);
    const auto expected = process (ref, x, blockPattern ("512", total));

    for (const char* pattern : {"1", "441", "2047", "3000", "mixed", "random", "100000"})
    {
        TrisepProcessor p;
        p.reset (fs);
        const auto r = process (p, x, blockPattern (pattern, total));
        EXPECT_EQ (r.out, expected.out) << pattern;
        EXPECT_EQ (r.sines, expected.sines) << pattern;
        EXPECT_EQ (r.transients, expected.transients) << pattern;
        EXPECT_EQ (r.noise, expected.noise) << pattern;
    }
}

TEST (TrisepProcessor, ResetClearsHeldAudio)
{
    TrisepProcessor p;
    p.reset (44100.0);
    const auto x = noise (60000, 0.5f, 8);
    process (p, x, blockPattern ("3000", x.size()));
    for (double fs : {44100.0, 96000.0})
    {
        p.reset (fs);
        const auto r = process (p, std::vector<float> (40000, 0.0f), blockPattern ("441", 40000));
        for (size_t i = 0; i < r.out.size(); ++i)
            ASSERT_EQ (r.out[i], 0.0f) << fs << " at " << i;
    }
}

// The real-time reset, in the middle of a stream and with gains and a mute changed since the
// rate was set, leaves the separator exactly where a fresh one with those settings starts.
TEST (TrisepProcessor, ResetWithoutARateEqualsAFreshStart)
{
    constexpr double fs = 48000.0;
    const auto x = musicLike (60000, fs, 14);
    const auto settings = [] (TrisepProcessor& p)
    {
        p.setSinesGain (0.5f);
        p.setTransientsGain (1.5f);
        p.setTransientsMuted (true);
    };

    TrisepProcessor fresh;
    settings (fresh);
    fresh.reset (fs);
    const auto expected = process (fresh, x, blockPattern ("441", x.size()));

    TrisepProcessor p;
    p.reset (fs);
    process (p, noise (70000, 0.5f, 15), blockPattern ("3000", 70000));
    settings (p);
    p.reset();
    const auto r = process (p, x, blockPattern ("441", x.size()));
    EXPECT_TRUE (bitIdentical (r.out, expected.out));
    EXPECT_TRUE (bitIdentical (r.sines, expected.sines));
    EXPECT_TRUE (bitIdentical (r.noise, expected.noise));
}

TEST (TrisepProcessor, MuteIsImmediateAndTheSmootherHoldsWhileMuted)
{
    constexpr double fs = 44100.0;
    const size_t total = 60 * 512;
    const auto x = musicLike (total, fs, 9);
    const auto blocks = blockPattern ("512", total);

    TrisepProcessor ref; // unit gains: its components are the raw, delayed components
    ref.reset (fs);
    const auto raw = process (ref, x, blocks);

    // Sines: glide towards 0.25, muted while the target moves to 2, then unmuted.
    // Transients: gain 0 from block 40 on (a fade, not a step). Noise: muted in blocks 35-36.
    TrisepProcessor p;
    p.reset (fs);
    const auto r = process (p, x, blocks,
                            [&p] (size_t b)
                            {
                                if (b == 30)
                                    p.setSinesGain (0.25f);
                                if (b == 33)
                                {
                                    p.setSinesMuted (true);
                                    p.setSinesGain (2.0f);
                                }
                                if (b == 36)
                                    p.setSinesMuted (false);
                                if (b == 40)
                                    p.setTransientsGain (0.0f);
                                p.setNoiseMuted (b == 35 || b == 36);
                            });

    ParamSmoother sines (1.0f, (float)fs, 140.0f), transients (1.0f, (float)fs, 140.0f);
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        if (b == 30)
            sines.setTargetValue (0.25f);
        if (b == 33)
            sines.setTargetValue (2.0f);
        if (b == 40)
            transients.setTargetValue (0.0f);
        const bool sinesMuted = b >= 33 && b < 36;
        const bool noiseMuted = b == 35 || b == 36;
        for (size_t i = b * 512; i < (b + 1) * 512; ++i)
        {
            const float gs = sinesMuted ? 0.0f : sines.process();
            ASSERT_EQ (r.sines[i], raw.sines[i] * gs) << i;
            ASSERT_EQ (r.transients[i], raw.transients[i] * transients.process()) << i;
            ASSERT_EQ (r.noise[i], noiseMuted ? 0.0f : raw.noise[i]) << i;
            ASSERT_EQ (r.out[i], r.sines[i] + r.transients[i] + r.noise[i]) << i;
        }
    }
    // The comparisons above only mean something where the raw components carry signal.
    for (const auto* c : {&raw.sines, &raw.transients, &raw.noise})
        EXPECT_GT (energy (std::vector<float> (c->begin() + 30 * 512, c->begin() + 41 * 512), 0),
                   1e-3);

    // Everything muted: exact zeros, and the component copies are zero blocks of full length.
    p.setSinesMuted (true);
    p.setTransientsMuted (true);
    p.setNoiseMuted (true);
    std::vector<float> y, noise;
    p.process (musicLike (777, fs, 10), y);
    p.getNoiseBuffer (noise);
    ASSERT_EQ (noise.size(), 777u);
    for (size_t i = 0; i < y.size(); ++i)
    {
        ASSERT_EQ (y[i], 0.0f);
        ASSERT_EQ (noise[i], 0.0f);
    }

    // A block of length 0 outputs nothing and empties the copies.
    const std::vector<float> empty;
    p.process (empty, y);
    p.getSinesBuffer (noise);
    EXPECT_TRUE (y.empty());
    EXPECT_TRUE (noise.empty());
}

// Non-finite and huge input poisons the output only while it is inside the analysis frames,
// histories and rings; once they have passed, silence in gives exact zeros out again.
TEST (TrisepProcessor, RecoversFromNonFiniteInput)
{
    constexpr double fs = 44100.0;
    TrisepProcessor p;
    p.reset (fs);
    auto x = noise (20000, 0.5f, 4);
    x[5000] = std::numeric_limits<float>::quiet_NaN();
    x[6000] = std::numeric_limits<float>::infinity();
    x[7000] = 1e30f;
    x[8000] = -1e30f;
    x.resize (x.size() + (size_t)(2.0 * fs), 0.0f);
    const auto r = process (p, x, blockPattern ("512", x.size()));
    for (size_t i = x.size() - 10000; i < x.size(); ++i)
        ASSERT_EQ (r.out[i], 0.0f) << i;
}

// A host's nonsense rate gets a working setup instead of frame sizes of 0.
TEST (TrisepProcessor, ImpossibleSampleRatesAreClamped)
{
    TrisepProcessor low, reference;
    reference.reset (8000.0);
    const auto x = musicLike (30000, 8000.0, 12);
    const auto expected = process (reference, x, blockPattern ("512", x.size()));
    for (double fs : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), 100.0})
    {
        low.reset (fs);
        EXPECT_EQ (low.getLatency(), reference.getLatency()) << fs;
        EXPECT_EQ (process (low, x, blockPattern ("512", x.size())).out, expected.out) << fs;
    }
    TrisepProcessor high;
    high.reset (1e9);
    const auto y = process (high, noise (5000, 0.5f, 1), blockPattern ("512", 5000)).out;
    EXPECT_EQ (y.size(), 5000u);
    EXPECT_GT (high.getLatency(), 0);
}

// A step handed a frame of another size than it was reset for must not read out of bounds; the
// whole frame goes to output 0 so that the outputs still sum to the input.
TEST (TrisepProcessor, StepPassesMismatchedFramesThroughWhole)
{
    TrisepProcessorStep1 step (512, 44100.0f);
    trisep::Spectrum in (129);
    for (size_t k = 0; k < in.size(); ++k)
        in[k] = {(float)k, -(float)k};
    std::vector<trisep::Spectrum> outs (2, in);
    step.processSpectrum (in, outs);
    EXPECT_EQ (outs[0], in);
    EXPECT_EQ (outs[1], trisep::Spectrum (129));
}
