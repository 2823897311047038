#include "TestSignals.h"
#include "separation/TrisepProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

using trisep::TrisepProcessor;
using namespace trisep::test;

namespace
{
// FNV-1a over the bit patterns, so that any change of any sample, even of its last bit or the
// sign of a zero, changes the result.
std::uint64_t hashBits (std::uint64_t h, const std::vector<float>& x)
{
    for (float v : x)
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &v, sizeof bits);
        for (int b = 0; b < 4; ++b)
        {
            h ^= (bits >> (8 * b)) & 0xffu;
            h *= 0x100000001b3ull;
        }
    }
    return h;
}

// Four seconds of music-like signal, a loud stretch (clamped medians, large magnitudes) and a
// silent one (zero magnitudes, empty-window paths), in 512-sample blocks; the output and the
// three parts all enter the hash.
std::uint64_t separatorHash (double fs)
{
    std::vector<float> x = musicLike ((size_t)(4.0 * fs), fs, 5);
    const std::vector<float> loud = noise ((size_t)(0.5 * fs), 8.0f, 6);
    x.insert (x.end(), loud.begin(), loud.end());
    x.insert (x.end(), (size_t)fs, 0.0f);

    TrisepProcessor p;
    p.reset (fs);
    std::uint64_t h = 0xcbf29ce484222325ull;
    std::vector<float> in, out, part;
    for (size_t pos = 0; pos < x.size(); pos += 512)
    {
        const size_t len = std::min<size_t> (512, x.size() - pos);
        in.assign (x.begin() + (long)pos, x.begin() + (long)(pos + len));
        p.process (in, out);
        h = hashBits (h, out);
        p.getSinesBuffer (part);
        h = hashBits (h, part);
        p.getTransientsBuffer (part);
        h = hashBits (h, part);
        p.getNoiseBuffer (part);
        h = hashBits (h, part);
    }
    return h;
}
} // namespace

// The separator's output for a fixed input, pinned bit for bit: faster magnitudes, medians, masks
// and copies must not change a single sample.
//
// When this fails, the separator's output changed. Do not re-pin to make it pass. Re-pin only
// when the change is meant to alter the output (a corrected algorithm, new constants, a
// different rounding that was decided on), and only after the separator's other tests pass and
// the new output has been checked by ear or against a reference. Then copy the value the failure
// prints ("fs 44100: 0x...") into `expected` for every sample rate, and say in the commit
// message why the output changed. A refactoring, a speed-up or a compiler flag must never need a
// re-pin: if one does, it changed the arithmetic (operation order, fused multiply-adds, fast
// math) and should be fixed instead.
//
// Pinned again when the reset began to stand as if a latency of silence had been processed
// (before, it started cold and the first frames faded in). The new values are the hashes that the
// earlier code gave for the same input with a latency of zeros fed in front of it and as many
// output samples dropped, computed with that code: the separation itself did not change. The
// later part of the old hashes could not be kept: the frames now fall a latency (modulo a hop)
// earlier relative to the input, and the masks depend on where they fall.
//
// Pinned again when the transforms moved to FFTW's planner on aligned buffers (vector codelets)
// and the inverse transform's 1/N went into the synthesis gain: every bin and sample is rounded
// differently, nothing else changed. Measured on the demo mix against the code before: the sum
// of the three parts (the output at unity gains) differs by 134 dB less than the signal, within
// float rounding; the parts by 76 to 96 dB less, where bins whose magnitudes sit on a median
// quantisation boundary fall on its other side. The transforms are planned with FFTW_ESTIMATE,
// so the plan, and with it the hash, does not depend on timings.
//
// Pinned again when FFTW was kept on its SSE2 codelets on every CPU (RealFft.cpp): before, a CPU
// with AVX got other plans than one without, and this hash, like every output of the tool,
// depended on the machine. The separation did not change; the transforms round differently.
TEST (SeparatorOutputPin, BitIdenticalToPinnedOutput)
{
    struct Case
    {
        double fs;
        std::uint64_t expected;
    };
    const Case cases[] = {{44100.0, 0xb34e0d6085a59716ull}, {48000.0, 0x4e4e3efece76a193ull}};
    for (const auto& c : cases)
    {
        const std::uint64_t h = separatorHash (c.fs);
        EXPECT_EQ (h, c.expected) << "fs " << c.fs << ": 0x" << std::hex << h;
    }
}
