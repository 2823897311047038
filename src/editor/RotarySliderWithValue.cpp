#include "RotarySliderWithValue.h"

#include "FontRegistry.h"

#include <algorithm>
#include <cmath>

namespace trisep
{

RotarySliderWithValue::RotarySliderWithValue (const juce::String& unit, int mode)
    : slider (mode), sizeMode (mode)
{
    displayInterval = 1.0;
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.onValueChange = [this] { updateValueLabel(); };
    addAndMakeVisible (slider);

    valueLabel.setEditable (true, false, false);
    valueLabel.setFont (FontRegistry::getInstance().getFont ("OpenSans-ExtraBold", 19.0f));
    valueLabel.setColour (juce::Label::textColourId, juce::Colour (0xff939393));
    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.onTextChange = [this] { labelTextChanged(); };
    addAndMakeVisible (valueLabel);

    suffix = unit;
    updateValueLabel();
}

void RotarySliderWithValue::resized()
{
    const int side = CustomRotarySlider::sideForSizeMode (sizeMode);
    const int x = (getWidth() - side) / 2;
    slider.setBounds (x, 0, side, side);
    valueLabel.setBounds (x - (72 - side) / 2, side + 25, 72, 20);
}

void RotarySliderWithValue::mouseDoubleClick (const juce::MouseEvent& event)
{
    slider.mouseDoubleClick (event);
}

void RotarySliderWithValue::setTooltip (const juce::String& newTooltip)
{
    juce::SettableTooltipClient::setTooltip (newTooltip);
    slider.setTooltip (newTooltip);
}

juce::String RotarySliderWithValue::formatValue (double value, double interval,
                                                 const juce::String& unit)
{
    const int decimals = std::max (0, (int)(-std::log10 (interval)));
    // std::round rounds halves away from zero.
    const double shown = decimals == 0 ? std::round (value) : value;
    return juce::String (shown, decimals, false) + " " + unit;
}

double RotarySliderWithValue::parseEntry (const juce::String& text)
{
    auto entry = text.trim();
    const int space = entry.indexOfChar (' ');
    if (space >= 0)
        entry = entry.substring (0, space);
    // JUCE reads "nan" as a number. Typed, it means no number at all: a NaN would reach the
    // parameter and the host, and the knob could not draw its pointer. An infinity is left for
    // the slider to clamp to the end of its range.
    const double value = entry.getDoubleValue();
    return std::isnan (value) ? 0.0 : value;
}

void RotarySliderWithValue::updateValueLabel()
{
    valueLabel.setText (formatValue (slider.getValue(), displayInterval, suffix),
                        juce::dontSendNotification);
}

void RotarySliderWithValue::labelTextChanged()
{
    slider.setValue (parseEntry (valueLabel.getText()), juce::sendNotificationAsync);
}

} // namespace trisep
