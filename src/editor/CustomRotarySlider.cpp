/*
 * Draws a knob as the embedded SVG rotated by the value's share of travel, and replaces the
 * slider's linear position mapping with a power law set by skewPower. paint takes its angle from
 * valueToProportionOfLength, so a skew changes both dragging and the drawn pointer. resized pins
 * the component to the side length of its KnobSize.
 */
#include "editor/CustomRotarySlider.h"

#include "BinaryData.h"

#include <cmath>

namespace trisep
{

CustomRotarySlider::CustomRotarySlider (KnobSize size) : knobSize (size)
{
    knobDrawable = juce::Drawable::createFromImageData (BinaryData::knob_svg,
                                                        (size_t)BinaryData::knob_svgSize);
}

void CustomRotarySlider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (isEnabled())
        setValue (doubleClickValue, juce::sendNotificationSync);
}

int CustomRotarySlider::sideFor (KnobSize size) noexcept
{
    return size == KnobSize::large ? 72 : 36;
}

// Proportion 0.5 gives 0 rad, straight up; 0 and 1 give -2.269 and +2.269 rad.
float CustomRotarySlider::angleForProportion (double proportion) noexcept
{
    // 260 degrees of travel centred on straight up: -130 deg ... +130 deg.
    return (float)(proportion * 4.537856055185257 - 2.2689280275926285);
}

void CustomRotarySlider::paint (juce::Graphics& g)
{
    const float w = (float)getWidth();
    const float h = (float)getHeight();

    if (knobDrawable != nullptr)
    {
        const auto angle = angleForProportion (valueToProportionOfLength (getValue()));
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::rotation (angle, w * 0.5f, h * 0.5f));
        knobDrawable->drawWithin (g, {0.0f, 0.0f, w, h}, juce::RectanglePlacement::centred, 1.0f);
    }

    // A translucent black fill dims the face already drawn.
    if (!isEnabled())
        g.fillAll (juce::Colour (0xbb000000));
}

void CustomRotarySlider::resized()
{
    const int side = sideFor (knobSize);
    if (getWidth() != side || getHeight() != side)
        setSize (side, side);
}

double CustomRotarySlider::proportionOfLengthToValue (double proportion)
{
    const auto range = getRange();
    // Clamping the proportion keeps the returned value within the range.
    const double p = juce::jlimit (0.0, 1.0, proportion);
    // With skewPower 2 on a 0 to 100 range, p = 0.25 gives 100 * sqrt(0.25) = 50.
    return range.getStart() + range.getLength() * std::pow (p, 1.0 / skewPower);
}

double CustomRotarySlider::valueToProportionOfLength (double value)
{
    const auto range = getRange();
    // An empty or inverted range maps every value to 0.
    if (range.getLength() <= 0.0)
        return 0.0;

    // Clamped so that a value outside the range never raises a negative base to a fraction.
    const double ratio = juce::jlimit (0.0, 1.0, (value - range.getStart()) / range.getLength());
    return std::pow (ratio, skewPower);
}

} // namespace trisep
