#include "separation/PipelinedSeparator.h"
#include "TestSignals.h"
#include "separation/TrisepProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using trisep::PipelinedSeparator;
using trisep::TrisepProcessor;
using namespace trisep::test;

namespace
{
struct Components
{
    std::vector<float> sines, transients, noise;
};

// The reference: one separator on one thread, in host-sized blocks.
Components serial (const std::vector<float>& x, double fs)
{
    TrisepProcessor p;
    p.reset (fs);
    Components c;
    std::vector<float> in, out, part;
    for (size_t pos = 0; pos < x.size(); pos += 512)
    {
        in.assign (x.begin() + (long)pos, x.begin() + (long)std::min (x.size(), pos + 512));
        p.process (in, out);
        p.getSinesBuffer (part);
        c.sines.insert (c.sines.end(), part.begin(), part.end());
        p.getTransientsBuffer (part);
        c.transients.insert (c.transients.end(), part.begin(), part.end());
        p.getNoiseBuffer (part);
        c.noise.insert (c.noise.end(), part.begin(), part.end());
    }
    return c;
}

Components pipelined (const std::vector<float>& x, double fs, int block, bool worker)
{
    PipelinedSeparator p (fs, worker);
    Components c;
    for (auto* v : {&c.sines, &c.transients, &c.noise})
        v->assign (x.size(), -1.0f);
    for (size_t pos = 0; pos < x.size(); pos += (size_t)block)
    {
        const int n = (int)std::min (x.size() - pos, (size_t)block);
        p.process (x.data() + pos, c.sines.data() + pos, c.transients.data() + pos,
                   c.noise.data() + pos, n);
    }
    return c;
}

bool bitIdentical (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}
} // namespace

// Stage 1 of one chunk runs beside stage 0 of the next: every component must still come out bit
// for bit as from one separator on one thread, for blocks shorter than a chunk, not a multiple
// of it, and many chunks long, and with the second thread or without it.
TEST (PipelinedSeparator, BitIdenticalToSerialSeparator)
{
    for (double fs : {44100.0, 96000.0})
    {
        std::vector<float> x = musicLike ((size_t)(3.0 * fs), fs, 11);
        const std::vector<float> loud = noise ((size_t)(0.3 * fs), 4.0f, 12);
        x.insert (x.end(), loud.begin(), loud.end());
        x.insert (x.end(), (size_t)(0.5 * fs), 0.0f);
        const Components expected = serial (x, fs);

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
            const Components got = pipelined (x, fs, c.block, c.worker);
            EXPECT_TRUE (bitIdentical (got.sines, expected.sines))
                << "fs " << fs << " block " << c.block << " worker " << c.worker;
            EXPECT_TRUE (bitIdentical (got.transients, expected.transients))
                << "fs " << fs << " block " << c.block << " worker " << c.worker;
            EXPECT_TRUE (bitIdentical (got.noise, expected.noise))
                << "fs " << fs << " block " << c.block << " worker " << c.worker;
        }
    }
}
