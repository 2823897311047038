#pragma once

#include "CustomRotarySlider.h"

namespace trisep
{

// A knob with an editable value text and unit under it. Message thread.
class RotarySliderWithValue : public juce::Component, public juce::SettableTooltipClient
{
public:
    // suffix: unit shown after the value ("dB", "Hz"); sizeMode as for CustomRotarySlider.
    RotarySliderWithValue (const juce::String& suffix, int sizeMode);

    // Lays out the knob at the top centre and the 72 x 20 value text 25 px below it.
    void resized() override;

    // A double-click anywhere on the composite resets the knob.
    void mouseDoubleClick (const juce::MouseEvent& event) override;

    // Sets the tooltip of the composite and of its knob.
    void setTooltip (const juce::String& newTooltip) override;

    // Rewrites the value text from the knob's value without notification.
    void updateValueLabel();

    // Reads the edited value text and sets the knob (asynchronous notification).
    void labelTextChanged();

    // Canonical value text: value with the decimals the display interval implies, a space and
    // the suffix. Pure; any thread.
    static juce::String formatValue (double value, double displayInterval,
                                     const juce::String& suffix);

    // The number a user typed: trimmed, cut at the first space, leading number or 0 (also for
    // "nan"); an infinity stays infinite. Pure.
    static double parseEntry (const juce::String& text);

    // The knob; public so that the editor can attach it to its parameter.
    CustomRotarySlider slider;
    // The editable value text under the knob.
    juce::Label valueLabel{"ValueLabel", ""};
    // Copy of the knob's size mode.
    int sizeMode;
    // Unit text shown after the value.
    juce::String suffix;
    // Step that fixes the decimals of the value text (1 -> none, 0.1 -> one, 0.01 -> two).
    double displayInterval = 1.0;
};

} // namespace trisep
