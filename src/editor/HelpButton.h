#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace trisep
{

// The round help button: navy normally, blue under the mouse; a release calls onClick.
// Message thread.
class HelpButton : public juce::Component, public juce::SettableTooltipClient
{
public:
    // Decodes the two embedded help images.
    HelpButton();

    // Shows the image for the mouse being over the button.
    void mouseEnter (const juce::MouseEvent& event) override;

    // Shows the normal image again.
    void mouseExit (const juce::MouseEvent& event) override;

    // Calls onClick wherever the button is released.
    void mouseUp (const juce::MouseEvent& event) override;

    // Draws the image of the current state stretched to the button.
    void paint (juce::Graphics& g) override;

    // True while the mouse is over the button.
    bool isMouseOver() const noexcept { return isOver; }

    // Called when the button is released.
    std::function<void()> onClick;
    // Image of the normal state; invalid when it could not be decoded.
    juce::Image normalImage;
    // Image shown under the mouse; invalid when it could not be decoded.
    juce::Image overImage;

private:
    bool isOver = false;
};

} // namespace trisep
