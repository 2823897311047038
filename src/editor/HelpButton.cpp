/*
 * Shows the normal or hover image, decoded from embedded data, as the mouse enters and leaves, and
 * calls onClick on every mouse release; each state change repaints.
 */
#include "editor/HelpButton.h"

#include "BinaryData.h"

namespace trisep
{

HelpButton::HelpButton()
    : normalImage (juce::ImageFileFormat::loadFrom (BinaryData::help_button_png,
                                                    (size_t)BinaryData::help_button_pngSize)),
      overImage (juce::ImageFileFormat::loadFrom (BinaryData::help_button_over_png,
                                                  (size_t)BinaryData::help_button_over_pngSize))
{
    isOver = false;
    setInterceptsMouseClicks (true, true);
}

void HelpButton::mouseEnter (const juce::MouseEvent&)
{
    isOver = true;
    repaint();
}

void HelpButton::mouseExit (const juce::MouseEvent&)
{
    isOver = false;
    repaint();
}

void HelpButton::mouseUp (const juce::MouseEvent&)
{
    // The release fires onClick even after the pointer has left the button, and an unset onClick
    // is skipped.
    if (onClick)
        onClick();
}

void HelpButton::paint (juce::Graphics& g)
{
    const auto& image = isOver ? overImage : normalImage;
    // A failed decode leaves that state undrawn.
    if (image.isValid())
        g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

} // namespace trisep
