#include "separation/PipelinedSeparator.h"
#include "StemSeparation.h"
#include "TestSignals.h"
#include "separation/HighQualitySeparator.h"
#include "separation/TrisepProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

using trisep::HighQualitySeparator;
using trisep::PipelinedSeparator;
using trisep::TrisepProcessor;
using namespace trisep::test;

namespace
{
// The reference: one separator on one thread, in host-sized blocks, from a cold start, over
// `lead` zeros, `x` and `tail` zeros.
Stems serial (const std::vector<float>& x, double fs, int lead, int tail)
{
    TrisepProcessor p;
    p.reset (fs);
    p.resetAfterSilence (0);
    std::vector<float> in ((size_t)lead, 0.0f);
    in.insert (in.end(), x.begin(), x.end());
    in.insert (in.end(), (size_t)tail, 0.0f);
    Stems c;
    std::vector<float> out (in.size());
    for (size_t pos = 0; pos < in.size(); pos += 512)
    {
        const int n = (int)std::min<size_t> (512, in.size() - pos);
        p.process (in.data() + pos, out.data() + pos, n);
        c.sines.insert (c.sines.end(), p.getSinesData(), p.getSinesData() + n);
        c.transients.insert (c.transients.end(), p.getTransientsData(), p.getTransientsData() + n);
        c.noise.insert (c.noise.end(), p.getNoiseData(), p.getNoiseData() + n);
    }
    return c;
}

bool bitIdentical (const std::vector<float>& a, const float* b, size_t n)
{
    return a.size() == n && std::memcmp (a.data(), b, n * sizeof (float)) == 0;
}
} // namespace

// Stage 1 of one chunk runs beside stage 0 of the next, and the output is advanced by the
// latency: every stem must still be bit for bit that of one separator on one thread, shifted by
// its latency, for blocks shorter than a chunk, not a multiple of it, and many chunks long, and
// with the second thread or without it. The reset stands as if silence had been processed with
// the frames on multiples of their hops counted from the input's first sample, so the stems are
// complete from the first sample: the reference is a cold start fed a power of two of silence
// (a whole number of every frame) longer than the latency in front of the input.
TEST (PipelinedSeparator, AlignedStemsOfTheSerialSeparator)
{
    for (double fs : {44100.0, 96000.0})
    {
        std::vector<float> x = musicLike ((size_t)(3.0 * fs), fs, 11);
        const std::vector<float> loud = noise ((size_t)(0.3 * fs), 4.0f, 12);
        x.insert (x.end(), loud.begin(), loud.end());
        x.insert (x.end(), (size_t)(0.5 * fs), 0.0f);
        TrisepProcessor probe;
        probe.reset (fs);
        const int latency = probe.getLatency();
        int lead = 1;
        while (lead < latency)
            lead *= 2;
        const Stems expected = serial (x, fs, lead, latency);

        struct Case
        {
            int block;
            bool worker;
        };
        const Case cases[] = {{1000, true},
                              {PipelinedSeparator::chunkSize, true},
                              {3 * PipelinedSeparator::chunkSize + 77, true},
                              {(int)x.size(), true},
                              {3 * PipelinedSeparator::chunkSize + 77, false}};
        for (const auto& c : cases)
        {
            PipelinedSeparator separator (c.worker);
            const Stems got = separateWhole (separator, x, fs, c.block);
            for (int s = 0; s < 3; ++s)
                EXPECT_TRUE (bitIdentical (got[s], expected[s].data() + lead + latency, x.size()))
                    << "fs " << fs << " block " << c.block << " worker " << c.worker << " stem "
                    << s;
        }
    }
}

// An input shorter than the latency still gives stems of its own length: the drain goes on
// through the dropped samples until it has something to write.
TEST (PipelinedSeparator, AnInputShorterThanTheLatencyKeepsItsLength)
{
    const double fs = 44100.0;
    for (const size_t length : {size_t{0}, size_t{1}, size_t{300}})
    {
        const auto x = musicLike (length, fs, 3);
        PipelinedSeparator separator;
        const Stems got = separateWhole (separator, x, fs, 256);
        for (int s = 0; s < 3; ++s)
            EXPECT_EQ (got[s].size(), length) << "stem " << s;
    }
}

// Both cores for one channel of the offline separator: round 1 on the worker gives the serial
// stems bit for bit, at a rate whose frame sizes are derived, with a length that ends mid-chunk
// and blocks that are not a multiple of the chunk.
TEST (HighQualitySeparator, PipelinedRoundsGiveTheSerialStemsBitForBit)
{
    for (const double fs : {44100.0, 22050.0})
    {
        SCOPED_TRACE (fs);
        const auto x = musicLike ((size_t)(4.3 * fs), fs, 5);
        HighQualitySeparator serialRounds (false);
        const Stems expected = separateWhole (serialRounds, x, fs, 65536);
        for (const int block : {HighQualitySeparator::chunkSize * 5 + 13, 1000, 65536})
        {
            HighQualitySeparator pipelined (true);
            const Stems got = separateWhole (pipelined, x, fs, block);
            for (int s = 0; s < 3; ++s)
                EXPECT_TRUE (bitIdentical (got[s], expected[s].data(), x.size()))
                    << "block " << block << " stem " << s;
        }
    }
}

// Round 2's analysis runs on the worker up to two chunks ahead of the rest of the round: the two
// halves so apart must give process's output bit for bit, for the round whose time medians are
// networks and for the one that follows them, to the end of the drain.
TEST (FuzzyMedianRound, TheHalvesAheadOfEachOtherGiveProcesssOutputBitForBit)
{
    const double fs = 44100.0;
    const auto x = musicLike ((size_t)(3.1 * fs), fs, 7);
    constexpr size_t chunk = 1500;
    auto run = [&] (int round, bool halves)
    {
        trisep::FuzzyMedianRound r;
        r.prepare (HighQualitySeparator::getRoundSettings (fs, round), halves ? 2 * chunk : 0);
        std::vector<float> masked (x.size()), rest (x.size());
        size_t written = 0;
        int previous = 0; // with halves, chunk k is analysed before chunk k - 1 is synthesised
        for (size_t pos = 0; pos < x.size(); pos += chunk)
        {
            const int n = (int)std::min (chunk, x.size() - pos);
            if (halves)
            {
                r.analyse (x.data() + pos, n);
                written += (size_t)r.synthesise (masked.data() + written, rest.data() + written,
                                                 std::exchange (previous, n));
            }
            else
                written += (size_t)r.process (x.data() + pos, masked.data() + written,
                                              rest.data() + written, n);
        }
        written += (size_t)r.synthesise (masked.data() + written, rest.data() + written, previous);
        r.endInput();
        while (const int got = r.drain (masked.data() + written, rest.data() + written,
                                        (int)(x.size() - written)))
            written += (size_t)got;
        EXPECT_EQ (written, x.size());
        return std::make_pair (masked, rest);
    };
    for (const int round : {0, 1})
    {
        const auto [masked, rest] = run (round, false);
        const auto [aheadMasked, aheadRest] = run (round, true);
        EXPECT_TRUE (bitIdentical (aheadMasked, masked.data(), x.size())) << "round " << round;
        EXPECT_TRUE (bitIdentical (aheadRest, rest.data(), x.size())) << "round " << round;
    }
}

// Planning takes the latency without preparing a separator: it must be the one a prepared
// separator reports, at the rates whose frame sizes round differently and at the clamped ends.
TEST (StemSeparator, LatencyWithoutPreparingIsThePreparedOne)
{
    for (const auto quality : {trisep::SeparatorQuality::realtime, trisep::SeparatorQuality::high,
                               trisep::SeparatorQuality::best})
        for (const double fs : {1.0, 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0,
                                176400.0, 192000.0, 384000.0, 1.0e6})
        {
            if (quality != trisep::SeparatorQuality::realtime && (fs < 8000.0 || fs > 384000.0))
                continue; // the offline separator is never prepared outside the tool's rates
            const auto separator = trisep::createStemSeparator (quality, false);
            separator->prepare (fs, 64);
            EXPECT_EQ (trisep::getStemSeparatorLatency (quality, fs), separator->getLatency())
                << "quality " << (int)quality << " at " << fs << " Hz";
        }
}
