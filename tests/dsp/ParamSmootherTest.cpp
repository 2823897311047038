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
