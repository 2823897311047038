/*
 * Tests Scale's static mappings between values and normalised positions for each ScaleKind, the
 * in-place vector form of those mappings, and MelScale's hertz and mel conversions. mapToScale
 * takes a value and a lo..hi range to a position, and mapFromScale undoes it. The tests check end
 * points, known points, forward-then-inverse round trips, agreement between the scalar and vector
 * forms, and that an empty range gives 0 instead of a division by zero.
 */
#include "display/Scale.h"
#include "display/MelScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace trisep;

// LogOffset takes its input as a fraction of 0..hi, as the 1000/22050 below shows. The ends map to
// 0 and 1 for every hi tried, and inverse-then-forward must return y.
TEST (Scale, LogOffsetEndsAndRoundTrip)
{
    for (float hi : {1.0f, 11025.0f, 22050.0f, 48000.0f, 96000.0f})
    {
        EXPECT_EQ (Scale::mapToScale (ScaleKind::LogOffset, 0.0f, 0.0f, hi), 0.0f) << hi;
        EXPECT_EQ (Scale::mapToScale (ScaleKind::LogOffset, 1.0f, 0.0f, hi), 1.0f) << hi;
        for (float y = 0.0f; y <= 1.0f; y += 0.05f)
        {
            const float x = Scale::mapFromScale (ScaleKind::LogOffset, y, 0.0f, hi);
            // powf/log10 in float around a range of up to 1e5: a few 1e-6 of the span.
            EXPECT_NEAR (Scale::mapToScale (ScaleKind::LogOffset, x, 0.0f, hi), y, 2e-5f)
                << hi << " " << y;
        }
    }
    // Known point: 1 kHz on a 0..22050 Hz axis.
    EXPECT_NEAR (Scale::mapToScale (ScaleKind::LogOffset, 1000.0f / 22050.0f, 0.0f, 22050.0f),
                 0.5056f, 1e-4f);
}

// Decibel places an amplitude's dB value in lo..hi. Zero and tiny amplitudes (1e-9 is -180 dB)
// clamp to the floor at 0, but nothing clamps above: 10 is +20 dB, giving (20 + 119) / 129 =
// 139/129. The amplitude -1 lands where 1 does, at 0 dB, 119/129.
TEST (Scale, DecibelFloorAndNoClampAbove)
{
    EXPECT_EQ (Scale::mapToScale (ScaleKind::Decibel, 0.0f, -119.0f, 10.0f), 0.0f);
    EXPECT_EQ (Scale::mapToScale (ScaleKind::Decibel, 1e-16f, -119.0f, 10.0f), 0.0f);
    EXPECT_EQ (Scale::mapToScale (ScaleKind::Decibel, 1e-9f, -119.0f, 10.0f), 0.0f); // -180 dB
    EXPECT_NEAR (Scale::mapToScale (ScaleKind::Decibel, 10.0f, -119.0f, 10.0f), 139.0f / 129.0f,
                 1e-5f);
    EXPECT_NEAR (Scale::mapToScale (ScaleKind::Decibel, -1.0f, -119.0f, 10.0f), 119.0f / 129.0f,
                 1e-5f);
    EXPECT_NEAR (Scale::mapFromScale (ScaleKind::Decibel, 119.0f / 129.0f, -119.0f, 10.0f), 1.0f,
                 1e-5f);
}

struct RoundTripCase
{
    ScaleKind kind;
    float lo, hi;
    float x; // forward input
};

static std::string kindName (ScaleKind kind)
{
    static const char* const names[] = {
        "Identity",       "Normalised",    "Decibel",    "LogOffset",  "LogPlusOne",
        "LogWarp",        "Mel",           "MelAlias",   "MelInverse", "MelInverseAlias",
        "DecibelInverse", "MelCompressed", "NaturalLog", "Exp"};
    const int k = (int)kind;
    return k >= 0 && k < 14 ? names[k] : "kind" + std::to_string (k);
}

void PrintTo (const RoundTripCase& c, std::ostream* os)
{
    *os << kindName (c.kind) << ", " << c.x << " in " << c.lo << ".." << c.hi;
}

class ScaleRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

// The tolerance becomes relative for inputs larger than 1: NaturalLog at x = 3 allows 3e-4.
TEST_P (ScaleRoundTrip, InverseUndoesForward)
{
    const auto p = GetParam();
    const float y = Scale::mapToScale (p.kind, p.x, p.lo, p.hi);
    const float back = Scale::mapFromScale (p.kind, y, p.lo, p.hi);
    EXPECT_NEAR (back, p.x, 1e-4f * std::max (1.0f, std::abs (p.x)));
}

// Test names join the kind and the case index, which keeps the two Decibel and the two LogOffset
// cases apart.
INSTANTIATE_TEST_SUITE_P (
    Kinds, ScaleRoundTrip,
    ::testing::Values (RoundTripCase{ScaleKind::Normalised, -20.0f, 30.0f, 7.5f},
                       RoundTripCase{ScaleKind::Decibel, -119.0f, 10.0f, 0.01f},
                       RoundTripCase{ScaleKind::Decibel, -60.0f, 0.0f, 0.5f},
                       RoundTripCase{ScaleKind::LogOffset, 0.0f, 24000.0f, 0.3f},
                       RoundTripCase{ScaleKind::LogOffset, 20.0f, 20000.0f, 0.7f},
                       RoundTripCase{ScaleKind::LogPlusOne, 0.0f, 22050.0f, 0.25f},
                       RoundTripCase{ScaleKind::LogWarp, 0.0f, 1.0f, 0.4f},
                       RoundTripCase{ScaleKind::Mel, 0.0f, 22050.0f, 0.6f},
                       RoundTripCase{ScaleKind::MelAlias, 100.0f, 8000.0f, 0.2f},
                       RoundTripCase{ScaleKind::MelCompressed, 0.0f, 22050.0f, 0.35f},
                       RoundTripCase{ScaleKind::NaturalLog, 0.0f, 1.0f, 3.0f}),
    [] (const auto& param)
    { return kindName (param.param.kind) + "_" + std::to_string (param.index); });

TEST (Scale, OtherForwardKinds)
{
    // MelInverse is the inverse of Mel on normalised positions.
    const float m = Scale::mapToScale (ScaleKind::Mel, 0.3f, 0.0f, 16000.0f);
    EXPECT_NEAR (Scale::mapToScale (ScaleKind::MelInverse, m, 0.0f, 16000.0f), 0.3f, 1e-5f);
    EXPECT_NEAR (Scale::mapToScale (ScaleKind::MelInverseAlias, m, 0.0f, 16000.0f), 0.3f, 1e-5f);
    // DecibelInverse reads x as a position in the dB range: -20 dB at the bottom of -20..0.
    EXPECT_NEAR (Scale::mapToScale (ScaleKind::DecibelInverse, 0.0f, -20.0f, 0.0f), 0.1f, 1e-6f);
    EXPECT_NEAR (Scale::mapToScale (ScaleKind::DecibelInverse, 1.0f, -20.0f, 0.0f), 1.0f, 1e-6f);
    // Exp over 0..1 gives e^x for the forward mapping, while its mapFromScale returns the input
    // unchanged. LogWarp sends 0 and 1 to 0 and 1 even over 5..9, so its input is a fraction, not
    // a value in that range.
    EXPECT_NEAR (Scale::mapToScale (ScaleKind::Exp, 1.0f, 0.0f, 1.0f), std::exp (1.0f), 1e-6f);
    EXPECT_EQ (Scale::mapToScale (ScaleKind::LogWarp, 0.0f, 5.0f, 9.0f), 0.0f);
    EXPECT_NEAR (Scale::mapToScale (ScaleKind::LogWarp, 1.0f, 5.0f, 9.0f), 1.0f, 1e-6f);
    // MelCompressed lifts the middle: m / (1 - (1 - m) * 0.75) at m = 0.5 is 0.8.
    const float half = Scale::mapFromScale (ScaleKind::Mel, 0.5f, 0.0f, 22050.0f);
    EXPECT_NEAR (Scale::mapToScale (ScaleKind::MelCompressed, half, 0.0f, 22050.0f), 0.8f, 1e-5f);
    // Identity, and a value outside the enum, pass the input through unchanged.
    EXPECT_EQ (Scale::mapToScale (ScaleKind::Identity, 3.5f, 0.0f, 1.0f), 3.5f);
    EXPECT_EQ (Scale::mapToScale ((ScaleKind)99, 3.5f, 0.0f, 1.0f), 3.5f);
    EXPECT_EQ (Scale::mapFromScale (ScaleKind::Exp, 0.25f, 0.0f, 1.0f), 0.25f);
}

// mapVectorToScale must match mapToScale element by element for every kind. An infinite scalar
// result is compared exactly, since a tolerance is meaningless there.
TEST (Scale, VectorFormMatchesScalarAndGuardsEmptyRanges)
{
    const ScaleKind kinds[] = {ScaleKind::Normalised,
                               ScaleKind::Decibel,
                               ScaleKind::LogOffset,
                               ScaleKind::LogPlusOne,
                               ScaleKind::LogWarp,
                               ScaleKind::Mel,
                               ScaleKind::MelAlias,
                               ScaleKind::MelInverse,
                               ScaleKind::MelInverseAlias,
                               ScaleKind::DecibelInverse,
                               ScaleKind::MelCompressed,
                               ScaleKind::NaturalLog,
                               ScaleKind::Exp};
    const std::vector<float> inputs = {0.0f, 0.01f, 0.2f, 0.5f, 0.77f, 1.0f};
    for (auto kind : kinds)
    {
        std::vector<float> v = inputs;
        Scale::mapVectorToScale (kind, v, 0.0f, 22050.0f);
        for (size_t i = 0; i < inputs.size(); ++i)
        {
            const float s = Scale::mapToScale (kind, inputs[i], 0.0f, 22050.0f);
            if (std::isinf (s)) // DecibelInverse of thousands of dB
            {
                EXPECT_EQ (v[i], s);
                continue;
            }
            // Reciprocal multiply against division: a couple of ulps.
            EXPECT_NEAR (v[i], s, 1e-6f * std::max (1.0f, std::abs (s)))
                << (int)kind << " at " << inputs[i];
        }
    }
    // With lo equal to hi, these kinds write 0 for every element instead of dividing by zero.
    for (auto kind :
         {ScaleKind::Normalised, ScaleKind::Decibel, ScaleKind::LogOffset, ScaleKind::LogPlusOne,
          ScaleKind::Mel, ScaleKind::MelInverse, ScaleKind::MelCompressed})
    {
        std::vector<float> v = {0.5f, 2.0f};
        Scale::mapVectorToScale (kind, v, 100.0f, 100.0f);
        EXPECT_EQ (v[0], 0.0f) << (int)kind;
        EXPECT_EQ (v[1], 0.0f) << (int)kind;
    }
    std::vector<float> untouched = {-3.0f, 7.0f};
    // Identity leaves the vector as it was, values outside 0..1 included.
    Scale::mapVectorToScale (ScaleKind::Identity, untouched, 0.0f, 1.0f);
    EXPECT_EQ (untouched, (std::vector<float>{-3.0f, 7.0f}));
}

// The expected values follow 2595·log10(1 + hz/700): at 700 Hz the log term is log10 2, and 1000
// Hz comes to about 1000 mel. The round-trip tolerance is scaled by hz + 1, so 0 Hz still gets an
// absolute margin of 1e-4.
TEST (MelScale, KnownPointsAndInverse)
{
    EXPECT_NEAR (MelScale::hzToMel (1000.0f), 999.99f, 0.05f);
    EXPECT_NEAR (MelScale::hzToMel (700.0f), 2595.0f * std::log10 (2.0f), 1e-3f);
    for (float hz : {0.0f, 50.0f, 440.0f, 8000.0f, 20000.0f})
        EXPECT_NEAR (MelScale::melToHz (MelScale::hzToMel (hz)), hz, 1e-4f * (hz + 1.0f));
}
