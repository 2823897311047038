/*
 * Tests the display classes that turn data into view positions. Curve maps an array of values to
 * x/y pixel coordinates across a view, optionally through an x or y scale. Axis places labelled
 * ticks on a scale, and FreqAxis and AmpAxis fill an Axis with frequency and decibel ticks. Call
 * order matters: the view size and scales must be set before setValues reads them, and
 * FreqAxis::reset follows init on the same Axis. Many expected numbers come from the decibel range
 * -119..10, where 0 dB sits at 119/129 of the way up.
 */
#include "display/AmpAxis.h"
#include "display/Axis.h"
#include "display/Curve.h"
#include "display/FreqAxis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace trisep;

namespace
{
// Returns the tick at a table index, not a looked-up value. Callers pass the k-constants below, so
// any change to the order or count of FreqAxis's ticks must be mirrored in them.
const Axis::Tick& tickWithValue (const Axis& axis, int index)
{
    return axis.getTicks()[(size_t)index];
}

// Index of each frequency in the 39-tick table.
constexpr int k100Hz = 9, k500Hz = 13, k1kHz = 18, k10kHz = 27, k20kHz = 28, k40kHz = 30,
              k80kHz = 34, k100kHz = 36, k200kHz = 37;
} // namespace

// A new Curve holds 256 undefined points. With 256 values over a view 464 wide, x steps by 464/255
// per point, so index 255 lands on the right edge. y is the value times the height: index 51 holds
// 51/255 = 0.2, which gives 39.6.
TEST (Curve, StartsUndefinedAndPlacesPointsAcrossTheView)
{
    Curve curve;
    ASSERT_EQ (curve.getXs().size(), 256u);
    EXPECT_GE (curve.getXs()[0], Curve::undefinedThreshold);
    EXPECT_GE (curve.getYs()[255], Curve::undefinedThreshold);

    curve.setViewSize (464.0f, 198.0f);
    std::vector<float> values (256);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = (float)i / 255.0f;
    curve.setValues (values, false, false);
    const auto& xs = curve.getXs();
    EXPECT_EQ (xs[0], 0.0f);
    EXPECT_NEAR (xs[1], 464.0f / 255.0f, 1e-4f);
    EXPECT_NEAR (xs[255], 464.0f, 1e-2f); // accumulated float steps
    EXPECT_NEAR (curve.getYs()[51], 198.0f * 0.2f, 1e-3f);

    // Fractional view sizes are truncated to whole pixels.
    curve.setViewSize (100.9f, 50.7f);
    // With two values, the second point takes the full truncated width of 100 and height of 50.
    curve.setValues ({0.0f, 1.0f}, false, false);
    EXPECT_EQ (curve.getXs()[1], 100.0f);
    EXPECT_EQ (curve.getYs()[1], 50.0f);

    // clearValues keeps the point count of the last setValues (2 here) and marks every point as
    // undefinedValue. An empty input then empties both arrays.
    curve.clearValues();
    EXPECT_EQ (curve.getXs().size(), 2u);
    EXPECT_EQ (curve.getXs()[0], Curve::undefinedValue);
    EXPECT_EQ (curve.getYs()[1], Curve::undefinedValue);

    curve.setValues ({}, false, false);
    EXPECT_TRUE (curve.getXs().empty());
    EXPECT_TRUE (curve.getYs().empty());
}

// With both scales applied, each index's share of the 1000 points is mapped through LogOffset over
// 0..22050 before being scaled by the width. Index 46 is 0.046 of 22050 Hz, about 1 kHz. A y value
// of 0.5 on Identity over -1..1 is (0.5 + 1) / 2 = 0.75, which is 75 of 100.
TEST (Curve, ScalesApplyOnRequest)
{
    Curve curve;
    curve.setViewSize (1000.0f, 100.0f);
    curve.setXScale (ScaleKind::LogOffset, 0.0f, 22050.0f);
    curve.setYScale (ScaleKind::Identity, -1.0f, 1.0f);
    std::vector<float> values (1001, 0.5f);
    curve.setValues (values, true, true);
    EXPECT_NEAR (curve.getXs()[1000], 1000.0f, 0.05f);
    EXPECT_NEAR (curve.getXs()[46],
                 1000.0f * Scale::mapToScale (ScaleKind::LogOffset, 0.046f, 0.0f, 22050.0f), 0.01f);
    EXPECT_GT (curve.getXs()[46], 500.0f); // about 1 kHz sits past the middle
    EXPECT_NEAR (curve.getYs()[3], 75.0f, 1e-4f);

    curve.setYScale (ScaleKind::Identity, 2.0f, 2.0f);
    curve.setValues (values, false, true);
    EXPECT_EQ (curve.getYs()[3], 0.0f); // empty range gives 0, not a division by zero

    // With Decibel over -119..10, 0 is floored to the bottom and 1 (0 dB) sits at 119/129 of the
    // height.
    curve.setYScale (ScaleKind::Decibel, -119.0f, 10.0f);
    curve.setValues ({0.0f, 1.0f}, false, true);
    EXPECT_EQ (curve.getYs()[0], 0.0f);
    EXPECT_NEAR (curve.getYs()[1], 100.0f * 119.0f / 129.0f, 1e-3f);
}

// A 300-character name is cut to maxNameLength. Integer colour channels are stored as floats
// divided by 255, so 51 becomes 0.2, and setColour gives an alpha of 1. The description colour
// keeps its integers.
TEST (Curve, StyleSetters)
{
    Curve curve;
    curve.setDescription (std::string (300, 'a'), {1, 2, 3, 4});
    EXPECT_TRUE (curve.hasName());
    EXPECT_EQ (curve.getName().size(), Curve::maxNameLength);
    EXPECT_EQ (curve.getDescriptionColour()[3], 4);
    curve.setColour (255, 0, 51);
    EXPECT_FLOAT_EQ (curve.getColour()[2], 0.2f);
    EXPECT_EQ (curve.getColour()[3], 1.0f);
    curve.setFillColour (0, 0, 0, 127);
    EXPECT_FLOAT_EQ (curve.getFillColour()[3], 127.0f / 255.0f);
}

// Each tick's value string is parsed as a number and placed on the scale: "0" lands at 119/129 and
// "-119" lands at 0. A string that does not parse is taken as 0, so it lands where "0" does.
TEST (Axis, SetDataPlacesValuesOnTheScale)
{
    Axis axis;
    axis.setScale (ScaleKind::Identity, -119.0f, 10.0f);
    axis.setData ({{"0", "0dB"}, {"-119", "floor"}, {"junk", "x"}});
    ASSERT_EQ (axis.getTicks().size(), 3u);
    EXPECT_NEAR (axis.getTicks()[0].position, 119.0f / 129.0f, 1e-6f);
    EXPECT_EQ (axis.getTicks()[0].label, "0dB");
    EXPECT_EQ (axis.getTicks()[1].position, 0.0f);
    EXPECT_NEAR (axis.getTicks()[2].position, 119.0f / 129.0f, 1e-6f); // not a number: 0
}

TEST (FreqAxis, TickPositionsAt44k)
{
    Axis axis;
    FreqAxis freq;
    freq.init (&axis, 2048, 44100.0f);
    ASSERT_EQ (axis.getTicks().size(), 39u);
    EXPECT_EQ (axis.getScaleKind(), ScaleKind::LogOffset);
    EXPECT_EQ (axis.getMaxValue(), 22050.0f);
    EXPECT_EQ (axis.getLineColour(), (std::array<int, 4>{48, 48, 48, 255}));
    EXPECT_EQ (axis.getLabelColour(), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ (axis.getLineWidth(), 1.25f);

    const std::pair<int, float> expected[] = {{k100Hz, 0.1866f},
                                              {k500Hz, 0.4002f},
                                              {k1kHz, 0.5056f},
                                              {k10kHz, 0.8722f},
                                              {k20kHz, 0.9842f}};
    for (const auto& [index, position] : expected)
    {
        EXPECT_NEAR (tickWithValue (axis, index).position, position, 1e-4f) << index;
        EXPECT_NEAR (464.0f * tickWithValue (axis, index).position, 464.0f * position, 0.05f);
    }
    // Ticks must rise strictly, so the table's order is its frequency order.
    for (size_t i = 1; i < axis.getTicks().size(); ++i)
        EXPECT_GT (axis.getTicks()[i].position, axis.getTicks()[i - 1].position);
    EXPECT_GT (axis.getTicks().back().position, 1.0f); // 300 kHz lies beyond Nyquist
    EXPECT_EQ (freq.getMaxShownHz(), 22050.0f);
    EXPECT_EQ (tickWithValue (axis, k20kHz).label, "20KHz");
}

// The expected maxShown values equal half the rate times (bins - 1) / bins. For example, 22050 ×
// 1024/1025 ≈ 22028.5.
struct LabelCase
{
    int bufferSize;
    float sampleRate;
    float maxShown;
    std::vector<int> shown;   // tick indices that keep their label
    std::vector<int> blanked; // tick indices whose label becomes ""
};

// Gives each parameter a readable description in gtest failure output.
void PrintTo (const LabelCase& c, std::ostream* os)
{
    *os << c.bufferSize << " bins at " << c.sampleRate << " Hz";
}

class FreqAxisLabels : public ::testing::TestWithParam<LabelCase>
{
};

// reset after init retargets the same Axis: its top becomes half the new rate. Ticks above the
// highest shown frequency stay in the table but have their label set to "".
TEST_P (FreqAxisLabels, BlankAboveTheHighestBin)
{
    const auto& p = GetParam();
    Axis axis;
    FreqAxis freq;
    freq.init (&axis, 2048, 44100.0f);
    freq.reset (p.bufferSize, p.sampleRate);
    EXPECT_NEAR (freq.getMaxShownHz(), p.maxShown, 0.05f);
    EXPECT_EQ (axis.getMaxValue(), 0.5f * p.sampleRate);
    for (int i : p.shown)
        EXPECT_NE (tickWithValue (axis, i).label, "") << i;
    for (int i : p.blanked)
        EXPECT_EQ (tickWithValue (axis, i).label, "") << i;
}

// The name generator turns each rate into a test name such as at44100Hz.
INSTANTIATE_TEST_SUITE_P (
    Rates, FreqAxisLabels,
    ::testing::Values (LabelCase{1025, 44100.0f, 22028.5f, {k100Hz, k20kHz}, {k40kHz, k80kHz}},
                       LabelCase{2049, 96000.0f, 47976.6f, {k20kHz, k40kHz}, {k80kHz, k100kHz}},
                       LabelCase{4097, 192000.0f, 95976.6f, {k80kHz}, {k100kHz, k200kHz}}),
    [] (const auto& param) { return "at" + std::to_string ((int)param.param.sampleRate) + "Hz"; });

// Over -119..10 there are 11 ticks; those outside -100..0 dB carry a single space rather than an
// empty label. The outermost ticks fall below 0 and above 1. The second Axis is initialised with
// the AmpAxis's own default range, and index 4 is blank there while 5 and 8 keep their labels, so
// which labels are blanked depends on the range passed in.
TEST (AmpAxis, LabelsAndPositionsForTheDisplayRange)
{
    Axis axis;
    AmpAxis amp;
    amp.init (&axis, -119.0f, 10.0f);
    const std::vector<std::string> expected = {" ",     " ",     " ",   "-100dB", "-80dB", "-60dB",
                                               "-40dB", "-20dB", "0dB", " ",      " "};
    ASSERT_EQ (axis.getTicks().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (axis.getTicks()[i].label, expected[i]) << i;
    EXPECT_NEAR (axis.getTicks()[8].position, 119.0f / 129.0f, 1e-6f);
    EXPECT_LT (axis.getTicks()[0].position, 0.0f);
    EXPECT_GT (axis.getTicks()[10].position, 1.0f);
    EXPECT_EQ (axis.getOffsetX(), 0.008620689623057842f);
    EXPECT_EQ (axis.getScaleKind(), ScaleKind::Identity);

    AmpAxis defaults;
    Axis other;
    defaults.init (&other, defaults.getMinDB(), defaults.getMaxDB());
    EXPECT_EQ (other.getTicks()[5].label, "-60dB");
    EXPECT_EQ (other.getTicks()[4].label, " ");
    EXPECT_EQ (other.getTicks()[8].label, "0dB");
}
