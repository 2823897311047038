#include "dsp/Delay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

using trisep::Delay;

namespace
{
std::vector<float> run (Delay& d, const std::vector<float>& in)
{
    std::vector<float> out;
    for (float x : in)
        out.push_back (d.process (x));
    return out;
}
} // namespace

TEST (Delay, WholeSampleDelays)
{
    Delay d3 (3.0f);
    EXPECT_EQ (run (d3, {1, 2, 3, 4, 5}), (std::vector<float>{0, 0, 0, 1, 2}));
    Delay d0 (0.0f);
    EXPECT_EQ (run (d0, {1, 2, 3}), (std::vector<float>{0, 1, 2}));
}

TEST (Delay, GrowRepeatsNewestSample)
{
    Delay d (3.0f);
    auto out = run (d, {1, 2, 3, 4});
    d.setDelay (5.0f);
    auto more = run (d, {5, 6, 7, 8, 9, 10, 11});
    out.insert (out.end(), more.begin(), more.end());
    // 4 (the last sample before the change) comes out in its own place and twice more.
    EXPECT_EQ (out, (std::vector<float>{0, 0, 0, 1, 2, 3, 4, 4, 4, 5, 6}));
}

TEST (Delay, ShrinkSkipsNewestSamples)
{
    Delay d (5.0f);
    auto out = run (d, {1, 2, 3, 4, 5, 6, 7});
    d.setDelay (3.0f);
    auto more = run (d, {8, 9, 10, 11, 12});
    out.insert (out.end(), more.begin(), more.end());
    // 6 and 7, the two samples written last before the change, are skipped.
    EXPECT_EQ (out, (std::vector<float>{0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 8, 9}));
}

TEST (Delay, ShrinkAcrossRingStartAndBeyondNewLength)
{
    // Reference: a shrink keeps the stream as it was and skips the m newest samples; checked for
    // every ring phase, including runs that cross index 0 and m larger than the new length.
    for (int oldDelay : {5, 9, 40})
        for (int newDelay : {1, 3, 4})
            for (int phase = 0; phase < oldDelay + 3; ++phase)
            {
                Delay d ((float)oldDelay);
                std::vector<float> input;
                for (int i = 0; i < phase + oldDelay + 2; ++i)
                    input.push_back ((float)(i + 1));
                auto out = run (d, input);
                d.setDelay ((float)newDelay);
                const int m = oldDelay - newDelay;
                const int written = (int)input.size();
                std::vector<float> expected;
                // Old stream continues: next output would be sample (written - oldDelay + 1).
                for (int s = written - oldDelay + 1; s <= written - m; ++s)
                    expected.push_back (s >= 1 ? (float)s : 0.0f);
                std::vector<float> fresh;
                for (int i = 0; i < 10; ++i)
                    fresh.push_back (1000.0f + (float)i);
                auto after = run (d, fresh);
                std::vector<float> want = expected;
                for (float f : fresh)
                    want.push_back (f);
                want.resize (after.size());
                EXPECT_EQ (after, want)
                    << "old " << oldDelay << " new " << newDelay << " phase " << phase;
            }
}

// Blocks of several lengths, whole and fractional delays (the shortest ring included), with
// non-finite samples that the interpolation must carry exactly as the one-sample form does.
TEST (Delay, BlockEqualsSamples)
{
    for (float delay : {0.0f, 1.0f, 2.5f, 7.0f, 7.3f, 40.75f})
        for (int block : {1, 3, 50, 200})
        {
            Delay a (delay), b (delay);
            std::vector<float> x;
            for (int i = 0; i < 200; ++i)
                x.push_back ((float)(i * i % 13) * 0.37f);
            x[60] = std::numeric_limits<float>::infinity();
            x[90] = std::numeric_limits<float>::quiet_NaN();
            const auto ref = run (a, x);
            for (size_t i = 0; i < x.size(); i += (size_t)block)
                b.process (x.data() + i, (int)std::min ((size_t)block, x.size() - i));
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_TRUE (std::memcmp (&x[i], &ref[i], sizeof (float)) == 0)
                    << "delay " << delay << " block " << block << " sample " << i << ": " << x[i]
                    << " vs " << ref[i];
        }
}

TEST (Delay, ResetClears)
{
    Delay d (2.0f);
    run (d, {1, 2, 3});
    d.reset();
    EXPECT_EQ (run (d, {4, 5, 6}), (std::vector<float>{0, 0, 4}));
}
