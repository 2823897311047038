/*
 * Checks how SmoothAvgHistogramDB keeps a 256-band history as decibel positions normalised to its
 * floor-to-top range, and moves that history by a fixed factor on each update. The average is
 * tested for geometric decay towards the floor, for the share of a step covered after k updates,
 * for ignoring input of the wrong length, for its reset rules, and for how it handles non-finite
 * magnitudes. SmoothCurveDB is tested for writing normalised positions straight into a Curve whose
 * decibel scale matches its own, and amplitudes otherwise. It is also tested for reducing longer
 * spectra through the curve's filter bank, which is built again after a reset.
 */
#include "display/Curve.h"
#include "display/FilterBank.h"
#include "display/SmoothAvgHistogramDB.h"
#include "display/SmoothCurveDB.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace trisep;

namespace
{
// Copies out the current normalised history, so each check reads a fresh vector.
std::vector<float> dbValues (const SmoothAvgHistogramDB& avg)
{
    std::vector<float> v;
    avg.getValuesDB (v);
    return v;
}

// Inverse of 20·log10: -20 dB gives 0.1 and +20 dB gives 10.
float amplitudeOf (float db)
{
    return std::pow (10.0f, db / 20.0f);
}
} // namespace

TEST (SmoothAvgHistogramDB, ZerosDecayTowardsTheFloor)
{
    const float s = 0.9f;
    SmoothAvgHistogramDB avg (s, -60.0f, -119.0f, 10.0f);
    // -60 dB sits 59 dB above the -119 floor on the 129 dB span from -119 to 10, so the history
    // starts at 59/129 ≈ 0.457 before any input.
    const float start = 59.0f / 129.0f;
    EXPECT_NEAR (dbValues (avg)[0], start, 1e-6f);
    const std::vector<float> zeros (256, 0.0f);
    for (int k = 1; k <= 20; ++k)
    {
        avg.addValues (zeros);
        const auto v = dbValues (avg);
        // A zero spectrum reads as the floor, position 0, so each update keeps only the factor s
        // of the old position: start · 0.9^k after k updates.
        EXPECT_NEAR (v[0], start * std::pow (s, (float)k), 1e-5f) << k;
        // Every band gets the same input, so the first and last bands must stay identical.
        EXPECT_EQ (v[0], v[255]);
    }
}

TEST (SmoothAvgHistogramDB, ConstantInputCoversItsShareOfTheStep)
{
    const float s = 0.9032f;
    SmoothAvgHistogramDB avg (s, -119.0f, -119.0f, 10.0f);
    const std::vector<float> level (256, amplitudeOf (-20.0f));
    for (int k = 0; k < 10; ++k)
        avg.addValues (level);
    // -20 dB lies 99 dB above the floor.
    const float target = 99.0f / 129.0f;
    // 1 - 0.9032^10 = 0.639 of the way from the floor.
    EXPECT_NEAR (dbValues (avg)[100] / target, 1.0f - std::pow (s, 10.0f), 1e-4f);

    // After 410 updates 0.9032^410 is negligible, so the amplitudes read back as -20 dB, which is
    // 0.1.
    for (int k = 0; k < 400; ++k)
        avg.addValues (level);
    std::vector<float> amps;
    avg.getValues (amps);
    ASSERT_EQ (amps.size(), 256u);
    EXPECT_NEAR (amps[7], amplitudeOf (-20.0f), 1e-4f);
}

TEST (SmoothAvgHistogramDB, WrongLengthIsIgnoredAndResetRules)
{
    SmoothAvgHistogramDB avg (0.5f, -119.0f, -119.0f, 10.0f);
    const auto before = dbValues (avg);
    // Only spectra of exactly numValues() entries are taken; 255 or 257 entries leave the history
    // untouched.
    avg.addValues (std::vector<float> (255, 1.0f));
    avg.addValues (std::vector<float> (257, 1.0f));
    EXPECT_EQ (dbValues (avg), before);
    EXPECT_EQ (avg.numValues(), 256);

    avg.addValues (std::vector<float> (256, 1.0f));
    EXPECT_NE (dbValues (avg), before);
    // A reset puts the history back to its starting state. A factor of 0 or below keeps the old
    // factor, and only a positive one replaces it.
    avg.reset (0.0f);
    EXPECT_EQ (avg.getSmoothFactor(), 0.5f);
    EXPECT_EQ (dbValues (avg), before);
    avg.addValues (std::vector<float> (256, 1.0f));
    avg.reset (-1.0f);
    EXPECT_EQ (avg.getSmoothFactor(), 0.5f);
    EXPECT_EQ (dbValues (avg), before);
    avg.reset (0.75f);
    EXPECT_EQ (avg.getSmoothFactor(), 0.75f);
}

TEST (SmoothAvgHistogramDB, NonFiniteMagnitudeCountsAsTheFloor)
{
    SmoothAvgHistogramDB bad (0.8f, -40.0f, -119.0f, 10.0f), ref (0.8f, -40.0f, -119.0f, 10.0f);
    std::vector<float> spectrum (256, amplitudeOf (-30.0f)), floor = spectrum;
    spectrum[3] = std::numeric_limits<float>::quiet_NaN();
    spectrum[4] = std::numeric_limits<float>::infinity();
    spectrum[5] = -std::numeric_limits<float>::infinity();
    // The reference puts zero amplitude where the other spectrum holds NaN, +inf and -inf, and
    // both averages must end up identical.
    floor[3] = floor[4] = floor[5] = 0.0f;
    bad.addValues (spectrum);
    ref.addValues (floor);
    EXPECT_EQ (dbValues (bad), dbValues (ref));

    // The bands recover with the next good spectra instead of staying NaN or infinite.
    const std::vector<float> good (256, amplitudeOf (-30.0f));
    for (int k = 0; k < 100; ++k)
        bad.addValues (good);
    const auto v = dbValues (bad);
    for (int i : {3, 4, 5})
        EXPECT_NEAR (v[(size_t)i], 89.0f / 129.0f, 1e-4f) << i;
}

TEST (SmoothCurveDB, MatchingScaleGetsNormalisedHistoryOtherScaleGetsAmplitudes)
{
    // Identity x with 256 values: the bands are the input, so band i is value i.
    std::vector<float> spectrum (256, amplitudeOf (-20.0f));
    spectrum[0] = amplitudeOf (-140.0f); // below the floor: a negative position
    spectrum[1] = amplitudeOf (20.0f);   // above the top: a position above 1

    Curve same;
    same.setViewSize (300.0f, 129.0f);
    same.setYScale (ScaleKind::Decibel, -119.0f, 10.0f);
    // A factor of 0.0001 lets one update cover almost the whole step, so the curve shows the input
    // itself.
    SmoothCurveDB sameDB (same, 0.0001f, -119.0f, -119.0f, 10.0f, 44100.0f);
    sameDB.setValues (spectrum);
    ASSERT_EQ (same.getYs().size(), 256u);
    // Height 129 px over 129 dB: one pixel per dB above -119.
    EXPECT_NEAR (same.getYs()[0], -21.0f, 0.02f);
    EXPECT_NEAR (same.getYs()[1], 139.0f, 0.02f);
    EXPECT_NEAR (same.getYs()[2], 99.0f, 0.02f);
    // The last band lands on the right edge of the 300 px view.
    EXPECT_NEAR (same.getXs()[255], 300.0f, 1e-3f);

    Curve other;
    other.setViewSize (300.0f, 100.0f);
    other.setYScale (ScaleKind::Decibel, -100.0f, 0.0f);
    SmoothCurveDB otherDB (other, 0.0001f, -119.0f, -119.0f, 10.0f, 44100.0f);
    otherDB.setValues (spectrum);
    EXPECT_EQ (other.getYs()[0], 0.0f); // the curve's own Decibel scale floors at 0
    // On the curve's own scale of -100 to 0 dB over 100 px, +20 dB lands at 120 px and -20 dB at
    // 80 px.
    EXPECT_NEAR (other.getYs()[1], 120.0f, 0.05f);
    EXPECT_NEAR (other.getYs()[2], 80.0f, 0.05f);
}

TEST (SmoothCurveDB, ResamplesThroughTheCurvesScaleAndResetRestarts)
{
    Curve curve;
    curve.setXScale (ScaleKind::LogOffset, 0.0f, 22050.0f);
    curve.setYScale (ScaleKind::Decibel, -119.0f, 10.0f);
    SmoothCurveDB smooth (curve, 0.5f, -119.0f, -119.0f, 10.0f, 44100.0f);
    // The curve's filter bank reduces 1025 bins to 256 bands. One update at factor 0.5 covers half
    // the step, 50 of the 100 dB from -119 to -19.
    smooth.setValues (std::vector<float> (1025, amplitudeOf (-19.0f)));
    ASSERT_NE (curve.getScale().getFilterBank (1), nullptr);
    EXPECT_EQ (curve.getScale().getFilterBank (1)->getBuildCount(), 1);
    ASSERT_EQ (curve.getYs().size(), 256u);
    // Half way from the floor to -19 dB: 50 of 129 dB, on a 256-pixel view.
    EXPECT_NEAR (curve.getYs()[128], 256.0f * 50.0f / 129.0f, 0.05f);

    // The reset takes a new rate and a factor. A factor of 0 keeps 0.5, and the history returns to
    // the floor. The next setValues builds the filter bank a second time, and the first update
    // again lands half way.
    smooth.reset (48000.0f, 0.0f);
    EXPECT_EQ (smooth.getAverage().getSmoothFactor(), 0.5f);
    EXPECT_EQ (smooth.getSampleRate(), 48000.0f);
    smooth.setValues (std::vector<float> (1025, amplitudeOf (-19.0f)));
    EXPECT_EQ (curve.getScale().getFilterBank (1)->getBuildCount(), 2);
    EXPECT_NEAR (curve.getYs()[128], 256.0f * 50.0f / 129.0f, 0.05f);
}
