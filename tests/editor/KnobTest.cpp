/*
 * Tests the rotary knob alone and inside its wrapper with a value label. CustomRotarySlider maps a
 * value to a proportion of travel raised to skewPower, and that proportion to an angle over a 260
 * degree sweep. The tests check this mapping both ways, plus clamping, forced sizes, double-click
 * reset and the rendered pointer. RotarySliderWithValue formats with as many decimals as its
 * display interval needs. It parses typed text by its leading number and rewrites the label once
 * the slider has clamped the value.
 */
#include "CustomRotarySlider.h"
#include "RotarySliderWithValue.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using trisep::CustomRotarySlider;
using trisep::RotarySliderWithValue;

namespace
{
// Converts radians to degrees.
constexpr double degrees = 180.0 / 3.14159265358979323846;

struct MappingCase
{
    double start, end, skew, value, proportion, angleDeg;
};

void PrintTo (const MappingCase& c, std::ostream* os)
{
    *os << c.value << " in " << c.start << ".." << c.end << " skew " << c.skew;
}

class KnobMapping : public ::testing::TestWithParam<MappingCase>
{
};

// The proportion is ((value - start) / (end - start)) raised to skewPower, and the angle is
// (proportion - 0.5) × 260 degrees. For 20 + 19980/256 in 20..20000 at skew 0.25, (1/256)^0.25 =
// 0.25, giving -65 degrees. 1268.75 gives (1/16)^0.25 = 0.5, giving 0.
TEST_P (KnobMapping, ValueProportionAndAngleAgree)
{
    const auto c = GetParam();
    CustomRotarySlider knob (1);
    knob.setRange (c.start, c.end, 0.0);
    knob.skewPower = c.skew;

    const double p = knob.valueToProportionOfLength (c.value);
    EXPECT_NEAR (p, c.proportion, 1e-9);
    EXPECT_NEAR (knob.proportionOfLengthToValue (c.proportion), c.value, 1e-9 * (c.end - c.start));
    // The angle is computed in float.
    EXPECT_NEAR (CustomRotarySlider::angleForProportion (p) * degrees, c.angleDeg, 1e-4);
}

INSTANTIATE_TEST_SUITE_P (Knobs, KnobMapping,
                          ::testing::Values (MappingCase{-12.0, 12.0, 1.0, -12.0, 0.0, -130.0},
                                             MappingCase{-12.0, 12.0, 1.0, 0.0, 0.5, 0.0},
                                             MappingCase{-12.0, 12.0, 1.0, 12.0, 1.0, 130.0},
                                             MappingCase{-12.0, 12.0, 1.0, 6.0, 0.75, 65.0},
                                             MappingCase{20.0, 20000.0, 0.25, 20.0, 0.0, -130.0},
                                             MappingCase{20.0, 20000.0, 0.25, 1268.75, 0.5, 0.0},
                                             MappingCase{20.0, 20000.0, 0.25, 20000.0, 1.0, 130.0},
                                             MappingCase{20.0, 20000.0, 0.25,
                                                         20.0 + 19980.0 / 256.0, 0.25, -65.0}));

// Values below start or above end map to exactly 0 and 1.
TEST (KnobMapping, ValuesOutsideTheRangeStayAtTheEnds)
{
    CustomRotarySlider knob (1);
    knob.setRange (20.0, 20000.0, 0.0);
    knob.skewPower = 0.25;
    EXPECT_EQ (knob.valueToProportionOfLength (-5.0), 0.0);
    EXPECT_EQ (knob.valueToProportionOfLength (1.0e6), 1.0);
}

// Setting the value through proportionOfLengthToValue, as a drag does, must land on the skewed
// middle, not on the linear one, 10010.
TEST (KnobMapping, DraggingHalfTheTravelReachesTheSkewedMiddle)
{
    CustomRotarySlider knob (2);
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setRange (20.0, 20000.0, 0.0);
    knob.skewPower = 0.25;
    knob.setValue (20.0);
    // JUCE maps a drag through proportionOfLengthToValue: half of the travel.
    knob.setValue (knob.proportionOfLengthToValue (0.5));
    EXPECT_NEAR (knob.getValue(), 1268.75, 1e-9);
}

// Mode 1 forces 72 x 72, and the other modes tried, 0 and 7, force 36 x 36. The given position is
// kept.
TEST (Knob, SizeIsForcedByItsMode)
{
    CustomRotarySlider large (1), small (0), other (7);
    large.setBounds (3, 4, 10, 10);
    small.setBounds (5, 6, 100, 50);
    other.setBounds (0, 0, 72, 72);
    EXPECT_EQ (large.getBounds(), juce::Rectangle<int> (3, 4, 72, 72));
    EXPECT_EQ (small.getBounds(), juce::Rectangle<int> (5, 6, 36, 36));
    EXPECT_EQ (other.getBounds(), juce::Rectangle<int> (0, 0, 36, 36));
}

// The knob is disabled only through its parent, so the reset must follow the inherited enabled
// state. Once the parent is enabled again, a double-click sets doubleClickValue.
TEST (Knob, DoubleClickResetsOnlyWhenEnabled)
{
    juce::Component parent;
    CustomRotarySlider knob (1);
    parent.addAndMakeVisible (knob);
    knob.setRange (-12.0, 12.0, 0.1);
    knob.doubleClickValue = 3.0;
    knob.setValue (-6.0);

    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, {}, {},
                                  {}, {}, {}, &knob, &knob, juce::Time(), {}, juce::Time(), 2,
                                  false);
    parent.setEnabled (false);
    knob.mouseDoubleClick (event);
    EXPECT_DOUBLE_EQ (knob.getValue(), -6.0);

    parent.setEnabled (true);
    knob.mouseDoubleClick (event);
    EXPECT_DOUBLE_EQ (knob.getValue(), 3.0);
}

// The pointer of the knob image is blue (#6a6aff) on a navy (#19193b) face; it runs from about
// 12 to 33 px from the centre of a 72 px knob.
juce::Colour pixelAlongPointer (CustomRotarySlider& knob, double angleDeg, float radius)
{
    const auto image = trisep::test::render (knob);
    const double a = angleDeg / degrees;
    // Angles run clockwise from straight up. At radius 22, 0 degrees samples (36, 14) and 90
    // degrees samples (58, 36).
    const int x = juce::roundToInt (36.0 + radius * std::sin (a));
    const int y = juce::roundToInt (36.0 - radius * std::cos (a));
    return image.getPixelAt (x, y);
}

// At both ends and the middle of the range, the pixel 22 px out along the pointer must be near
// blue. The pixel a quarter turn further must be near navy, which shows that the pointer turns
// with the value.
TEST (Knob, PointerTurnsThroughTheSweep)
{
    const juce::Colour blue (0xff6a6aff), navy (0xff19193b);
    CustomRotarySlider knob (1);
    knob.setRange (-12.0, 12.0, 0.0);
    knob.setSize (72, 72);
    ASSERT_NE (knob.knobDrawable, nullptr);

    for (const auto& [value, angle] :
         {std::pair{-12.0, -130.0}, std::pair{0.0, 0.0}, std::pair{12.0, 130.0}})
    {
        knob.setValue (value);
        SCOPED_TRACE (angle);
        // Anti-aliasing blends the 3.5 px wide line with the face at its edges.
        EXPECT_TRUE (trisep::test::near (pixelAlongPointer (knob, angle, 22.0f), blue, 40));
        EXPECT_TRUE (trisep::test::near (pixelAlongPointer (knob, angle + 90.0, 22.0f), navy, 12));
    }
}

// When disabled, even the corner outside the face gets alpha 0xbb with no red, so the darkening
// covers the whole bounds.
TEST (Knob, DisabledKnobIsDarkened)
{
    juce::Component parent;
    CustomRotarySlider knob (1);
    parent.addAndMakeVisible (knob);
    knob.setSize (72, 72);

    // The corner lies outside the round face: transparent when enabled.
    EXPECT_EQ (trisep::test::render (knob).getPixelAt (1, 1).getAlpha(), 0);
    parent.setEnabled (false);
    const auto corner = trisep::test::render (knob).getPixelAt (1, 1);
    EXPECT_EQ (corner.getAlpha(), 0xbb);
    EXPECT_EQ (corner.getRed(), 0);
}

struct FormatCase
{
    double value, interval;
    const char* suffix;
    const char* text;
};

void PrintTo (const FormatCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class ValueText : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P (ValueText, Formats)
{
    const auto c = GetParam();
    EXPECT_EQ (RotarySliderWithValue::formatValue (c.value, c.interval, c.suffix),
               juce::String (c.text));
}

// The number of decimals follows the interval: 0.1 gives one, 0.01 gives two, and 1 or 10 give
// none. Halves round away from zero, as 1268.5 becomes 1269 and -2.5 becomes -3; 11.96 rounds up
// to 12.0.
INSTANTIATE_TEST_SUITE_P (Knobs, ValueText,
                          ::testing::Values (FormatCase{-6.0, 0.1, "dB", "-6.0 dB"},
                                             FormatCase{0.0, 0.1, "dB", "0.0 dB"},
                                             FormatCase{11.96, 0.1, "dB", "12.0 dB"},
                                             FormatCase{1268.5, 1.0, "Hz", "1269 Hz"},
                                             FormatCase{20.0, 1.0, "Hz", "20 Hz"},
                                             FormatCase{-2.5, 1.0, "dB", "-3 dB"},
                                             FormatCase{3.14159, 0.01, "dB", "3.14 dB"},
                                             FormatCase{1500.0, 10.0, "Hz", "1500 Hz"}));

struct EntryCase
{
    const char* typed;
    double value;
};

void PrintTo (const EntryCase& c, std::ostream* os)
{
    *os << '"' << c.typed << '"';
}

class ValueEntry : public ::testing::TestWithParam<EntryCase>
{
};

TEST_P (ValueEntry, ParsesTheLeadingNumber)
{
    EXPECT_DOUBLE_EQ (RotarySliderWithValue::parseEntry (GetParam().typed), GetParam().value);
}

// Leading spaces are skipped, and reading stops at the first character that cannot continue the
// number, so "12 000 Hz" gives 12. Infinities parse as HUGE_VAL with their sign, while NaN in any
// spelling gives 0.
INSTANTIATE_TEST_SUITE_P (Knobs, ValueEntry,
                          ::testing::Values (EntryCase{"3.5", 3.5}, EntryCase{"3.5 dB", 3.5},
                                             EntryCase{"  3.5  ", 3.5}, EntryCase{"-7.25dB", -7.25},
                                             EntryCase{"abc", 0.0}, EntryCase{"", 0.0},
                                             EntryCase{"12 000 Hz", 12.0}, EntryCase{"nan", 0.0},
                                             EntryCase{"-nan dB", 0.0}, EntryCase{"inf", HUGE_VAL},
                                             EntryCase{"-inf dB", -HUGE_VAL}));

// Each entry is parsed, clamped to -12..12 by the slider, and written back in the knob's own
// format once the message loop runs. Unreadable text and NaN both give 0, while infinities give
// the range ends.
TEST (ValueEntry, TypedTextSetsTheKnobAndIsRewritten)
{
    RotarySliderWithValue knob ("dB", 1);
    knob.slider.setRange (-12.0, 12.0, 0.1);
    knob.displayInterval = 0.1;
    knob.updateValueLabel();
    EXPECT_EQ (knob.valueLabel.getText(), "0.0 dB");

    struct Step
    {
        const char* typed;
        double value;
        const char* shown;
    };
    for (const auto& s : {Step{" 3.5 dB ", 3.5, "3.5 dB"}, Step{"99", 12.0, "12.0 dB"},
                          Step{"-100 dB", -12.0, "-12.0 dB"}, Step{"xyz", 0.0, "0.0 dB"},
                          Step{"inf", 12.0, "12.0 dB"}, Step{"nan", 0.0, "0.0 dB"},
                          Step{"-inf dB", -12.0, "-12.0 dB"}})
    {
        SCOPED_TRACE (s.typed);
        knob.valueLabel.setText (s.typed, juce::dontSendNotification);
        knob.labelTextChanged();
        ASSERT_TRUE (
            trisep::test::pumpUntil ([&] { return knob.valueLabel.getText() == s.shown; }));
        EXPECT_DOUBLE_EQ (knob.slider.getValue(), s.value);
    }
}

// When the typed text equals the current value, the label keeps the typed spelling, even after the
// message loop has run.
TEST (ValueEntry, TypingTheCurrentValueKeepsTheTypedText)
{
    RotarySliderWithValue knob ("dB", 1);
    knob.slider.setRange (-12.0, 12.0, 0.1);
    knob.displayInterval = 0.1;
    knob.slider.setValue (3.5);
    ASSERT_TRUE (trisep::test::pumpUntil ([&] { return knob.valueLabel.getText() == "3.5 dB"; }));
    knob.valueLabel.setText ("3.50", juce::dontSendNotification);
    knob.labelTextChanged();
    trisep::test::pump (50);
    EXPECT_EQ (knob.valueLabel.getText(), "3.50");
}

// Mode 1 puts the 72 px knob at the top and the 20 px label at the bottom of the 117 px height.
// Mode 2 centres the 36 px knob at (72 - 36) / 2 = 18 and puts the label at 81 - 20 = 61.
TEST (KnobWithValue, LaysOutKnobAndText)
{
    RotarySliderWithValue large ("dB", 1), small ("Hz", 2);
    large.setBounds (48, 230, 72, 117);
    small.setBounds (49, 406, 72, 81);
    EXPECT_EQ (large.slider.getBounds(), juce::Rectangle<int> (0, 0, 72, 72));
    EXPECT_EQ (large.valueLabel.getBounds(), juce::Rectangle<int> (0, 97, 72, 20));
    EXPECT_EQ (small.slider.getBounds(), juce::Rectangle<int> (18, 0, 36, 36));
    EXPECT_EQ (small.valueLabel.getBounds(), juce::Rectangle<int> (0, 61, 72, 20));
}

// The wrapper's tooltip goes to the slider, and the label gets none.
TEST (KnobWithValue, TooltipGoesToTheKnobNotTheText)
{
    RotarySliderWithValue knob ("dB", 1);
    knob.setTooltip ("Sines - Mix sines");
    EXPECT_EQ (knob.getTooltip(), "Sines - Mix sines");
    EXPECT_EQ (knob.slider.getTooltip(), "Sines - Mix sines");
    EXPECT_TRUE (knob.valueLabel.getTooltip().isEmpty());
}

} // namespace
