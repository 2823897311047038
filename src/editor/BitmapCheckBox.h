#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace trisep
{

// A two-state toggle drawn from two images. Message thread.
class BitmapCheckBox : public juce::Component, public juce::SettableTooltipClient
{
public:
    // Decodes the off image and the on image from encoded image data (PNG, ...).
    BitmapCheckBox (const void* uncheckedData, size_t uncheckedSize, const void* checkedData,
                    size_t checkedSize);

    // A release anywhere (even outside after pressing inside) toggles the box.
    void mouseUp (const juce::MouseEvent& event) override;

    // Draws the image of the current state stretched to the box.
    void paint (juce::Graphics& g) override;

    // Sets the state from outside and repaints; onStateChange is not called.
    void setState (bool shouldBeOn);

    // Current state.
    bool getState() const noexcept { return isOn; }

    // Called with the new state after a click changed it.
    std::function<void (bool)> onStateChange;
    // Image of the off state; invalid when it could not be decoded.
    juce::Image uncheckedImage;
    // Image of the on state; invalid when it could not be decoded.
    juce::Image checkedImage;

private:
    bool isOn = false;
};

} // namespace trisep
