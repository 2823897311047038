#include "dsp/ParamSmoother.h"

#include <gtest/gtest.h>

#include <cmath>

using trisep::ParamSmoother;

TEST (ParamSmoother, GlidesWithOnePoleLaw)
{
    ParamSmoother s (1.0f, 44100.0f, 140.0f);
    EXPECT_NEAR (s.getPole(), 0.998983f, 1e-6f);
    s.setTargetValue (2.0f);
    float v = 0.0f;
    for (int i = 0; i < 1000; ++i)
        v = s.process();
    // 1 - a^1000 of the way from 1 to 2; float accumulation drifts slightly from the closed form.
    EXPECT_NEAR (v, 1.639f, 1e-3f);
}

TEST (ParamSmoother, ResetJumpsToTargetAndKeepsOrReplacesTime)
{
    ParamSmoother s (1.0f, 44100.0f, 140.0f);
    s.setTargetValue (3.0f);
    s.process();
    s.reset (48000.0f, -1.0f);
    EXPECT_EQ (s.getCurrentValue(), 3.0f);
    EXPECT_EQ (s.getSmoothTimeMs(), 140.0f);
    s.reset (48000.0f, 10.0f);
    EXPECT_EQ (s.getSmoothTimeMs(), 10.0f);
    EXPECT_NEAR (s.getPole(), (float)std::exp (-6.283185308 / 480.0), 1e-7f);
}

TEST (ParamSmoother, WetFrequencyPoleAtFortyFourK)
{
    ParamSmoother s (20.0f, 44100.0f, 0.546875f);
    EXPECT_NEAR (s.getPole(), 0.7707f, 1e-4f);
}

// Two bounces that start a glide from different values must end on the same gain: every glide
// ends exactly on its target, from above or below, near or far, at the per-sample and the
// per-block poles, and stays there. Without the final jump the float glide stalls up to a few
// hundred ulps short, at a value that depends on its start.
TEST (ParamSmoother, EveryGlideEndsExactlyOnTheTargetAndStaysThere)
{
    struct Case
    {
        float target;
        float timeMs;
    };
    const Case cases[] = {{0.25118864f, 140.0f},
                          {3.9810717f, 140.0f},
                          {1.0f, 140.0f},
                          {1234.5f, 0.546875f},
                          {20000.0f, 0.546875f}};
    for (const auto& c : cases)
        for (const float start :
             {0.0f, 0.5f * c.target, 0.999f * c.target, 1.001f * c.target, 4.0f * c.target + 1.0f})
        {
            ParamSmoother s (start, 44100.0f, c.timeMs);
            s.setTargetValue (c.target);
            int steps = 0;
            while (s.getCurrentValue() != c.target && steps < 1000000)
            {
                s.process();
                ++steps;
            }
            EXPECT_EQ (s.getCurrentValue(), c.target) << c.target << " from " << start;
            for (int i = 0; i < 1000; ++i)
                ASSERT_EQ (s.process(), c.target) << c.target << " from " << start;
        }
}
