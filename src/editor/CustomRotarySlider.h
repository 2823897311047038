#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace trisep
{

// The editor's two knob sizes.
enum class KnobSize
{
    large, // 72 x 72 pixels
    small  // 36 x 36 pixels
};

// A rotary knob whose face is the embedded knob image turned through 260 degrees, with a
// power-law position mapping and a double-click reset value. Message thread.
class CustomRotarySlider : public juce::Slider
{
public:
    explicit CustomRotarySlider (KnobSize size);

    // Sets the value to doubleClickValue (synchronous notification) when the knob is enabled.
    void mouseDoubleClick (const juce::MouseEvent& event) override;

    // Draws the knob face rotated by the value, darkened when disabled.
    void paint (juce::Graphics& g) override;

    // Keeps the top-left corner and forces the knob's fixed size.
    void resized() override;

    // start + (end - start) * p ^ (1 / skewPower).
    double proportionOfLengthToValue (double proportion) override;

    // ((v - start) / (end - start)) ^ skewPower, the ratio clamped to 0 ... 1.
    double valueToProportionOfLength (double value) override;

    // Pointer angle in radians (0 = straight up, clockwise positive) for a travel proportion.
    static float angleForProportion (double proportion) noexcept;

    // Side of the knob in pixels.
    static int sideFor (KnobSize size) noexcept;

    KnobSize knobSize;
    // Value set by a double-click, in the slider's units.
    double doubleClickValue = 0.0;
    // Exponent of the position mapping; 1 is linear.
    double skewPower = 1.0;
    // The knob face parsed from the embedded SVG; null when it could not be parsed.
    std::unique_ptr<juce::Drawable> knobDrawable;
};

} // namespace trisep
