#include "separation/BestQualitySeparator.h"
#include "StemSeparation.h"
#include "TestSignals.h"
#include "separation/LearnedMaskRound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

using trisep::BestQualitySeparator;
using namespace trisep::test;

namespace
{
// Feeds blocks of lengths drawn from a seed (1 to maxBlock), then drains in such blocks.
Stems separateInRandomBlocks (trisep::StemSeparator& separator, const std::vector<float>& x,
                              double fs, int maxBlock, unsigned seed)
{
    separator.prepare (fs, maxBlock);
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> length (1, maxBlock);
    std::vector<float> parts[3];
    for (auto& p : parts)
        p.assign ((size_t)maxBlock, 0.0f);
    float* const stems[] = {parts[0].data(), parts[1].data(), parts[2].data()};
    Stems out;
    auto keep = [&] (int n)
    {
        for (int s = 0; s < 3; ++s)
            out[s].insert (out[s].end(), parts[s].begin(), parts[s].begin() + n);
    };
    for (size_t pos = 0; pos < x.size();)
    {
        const int n = (int)std::min<size_t> ((size_t)length (random), x.size() - pos);
        keep (separator.process (x.data() + pos, n, stems));
        pos += (size_t)n;
    }
    separator.endInput();
    while (const int n = separator.drain (stems, length (random)))
        keep (n);
    return out;
}
} // namespace

// The stems do not depend on how the input is cut: blocks of one size, of sizes drawn at random
// (one sample included), and one block for everything give the same stems bit for bit, with
// the input's length, summing to the input.
TEST (BestQualitySeparator, StemsDoNotDependOnTheBlocks)
{
    const double fs = 44100.0;
    const auto x = musicLike ((size_t)(3.3 * fs), fs, 9);
    BestQualitySeparator whole (false);
    const Stems expected = separateWhole (whole, x, fs, (int)x.size());
    ASSERT_EQ (expected.sines.size(), x.size());
    double error = 0.0, energy = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double d =
            (double)expected.sines[i] + expected.transients[i] + expected.noise[i] - x[i];
        error += d * d;
        energy += (double)x[i] * x[i];
    }
    EXPECT_LT (10.0 * std::log10 (error / energy), -100.0);
    for (const int block : {4096, 1000, 64})
    {
        BestQualitySeparator separator (false);
        const Stems got = separateWhole (separator, x, fs, block);
        for (int s = 0; s < 3; ++s)
            EXPECT_TRUE (bitIdentical (got[s], expected[s])) << "block " << block << " stem " << s;
    }
    BestQualitySeparator separator (false);
    const Stems got = separateInRandomBlocks (separator, x, fs, 3000, 4);
    for (int s = 0; s < 3; ++s)
        EXPECT_TRUE (bitIdentical (got[s], expected[s])) << "random blocks, stem " << s;
}

// Both cores for one channel: round 1 (and round 2's analysis) on the worker give the serial
// stems bit for bit, at 44.1 kHz and at a rate whose sizes are derived.
TEST (BestQualitySeparator, TwoThreadsGiveTheSerialStemsBitForBit)
{
    for (const double fs : {44100.0, 22050.0})
    {
        SCOPED_TRACE (fs);
        const auto x = musicLike ((size_t)(3.7 * fs), fs, 5);
        BestQualitySeparator serialRounds (false);
        const Stems expected = separateWhole (serialRounds, x, fs, 65536);
        for (const int block : {BestQualitySeparator::chunkSize * 5 + 13, 1000})
        {
            BestQualitySeparator pipelined (true);
            const Stems got = separateWhole (pipelined, x, fs, block);
            for (int s = 0; s < 3; ++s)
                EXPECT_TRUE (bitIdentical (got[s], expected[s]))
                    << "block " << block << " stem " << s;
        }
    }
}

// Drain: an input shorter than the latency, shorter than a hop, one sample and none still come
// out with their length; a reset starts a new stream that gives the first one's stems again.
TEST (BestQualitySeparator, DrainGivesEveryInputItsLengthAndResetStartsAnew)
{
    const double fs = 44100.0;
    const auto x = musicLike (20000, fs, 3);
    for (const size_t length : {(size_t)20000, (size_t)100, (size_t)1, (size_t)0})
    {
        const std::vector<float> part (x.begin(), x.begin() + (long)length);
        BestQualitySeparator separator (true);
        const Stems first = separateWhole (separator, part, fs, 512);
        EXPECT_EQ (first.sines.size(), length);
        EXPECT_EQ (first.noise.size(), length);
        separator.reset();
        Stems again;
        std::vector<float> parts[3];
        for (auto& p : parts)
            p.assign (512, 0.0f);
        float* const stems[] = {parts[0].data(), parts[1].data(), parts[2].data()};
        for (size_t pos = 0; pos < part.size(); pos += 512)
        {
            const int n = separator.process (part.data() + pos,
                                             (int)std::min<size_t> (512, part.size() - pos), stems);
            for (int s = 0; s < 3; ++s)
                again[s].insert (again[s].end(), parts[s].begin(), parts[s].begin() + n);
        }
        separator.endInput();
        while (const int n = separator.drain (stems, 512))
            for (int s = 0; s < 3; ++s)
                again[s].insert (again[s].end(), parts[s].begin(), parts[s].begin() + n);
        for (int s = 0; s < 3; ++s)
            EXPECT_TRUE (bitIdentical (again[s], first[s])) << "length " << length << " stem " << s;
    }
}

// Memory is fixed by the sample rate: the same for any stream's length, and it does not change
// while a long stream runs; the latency is the one known without preparing.
TEST (BestQualitySeparator, MemoryIsFixedWhateverTheLength)
{
    for (const double fs : {44100.0, 96000.0})
    {
        BestQualitySeparator separator (true);
        separator.prepare (fs, 4096);
        const auto before = separator.getMemoryBytes();
        EXPECT_GT (before, 0u);
        EXPECT_EQ (separator.getLatency(), BestQualitySeparator::getLatencyAt (fs));
        EXPECT_EQ (separator.getLatency(),
                   trisep::getStemSeparatorLatency (trisep::SeparatorQuality::best, fs));
        const auto x = musicLike ((size_t)(2.0 * fs), fs, 1);
        std::vector<float> s (4096), t (4096), z (4096);
        float* const stems[] = {s.data(), t.data(), z.data()};
        for (int pass = 0; pass < 3; ++pass) // six seconds of input
            for (size_t pos = 0; pos < x.size(); pos += 4096)
                separator.process (x.data() + pos, (int)std::min<size_t> (4096, x.size() - pos),
                                   stems);
        EXPECT_EQ (separator.getMemoryBytes(), before) << fs;
        // Well under a megabyte per second of look-ahead: what memory there is, is fixed.
        EXPECT_LT (before, (size_t)(64u << 20)) << fs;
    }
}
