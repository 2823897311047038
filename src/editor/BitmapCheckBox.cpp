/*
 * Draws one of two decoded images according to a boolean state. A mouse release flips the state,
 * repaints and reports it through onStateChange, while setState changes it without a callback.
 */
#include "editor/BitmapCheckBox.h"

namespace trisep
{

BitmapCheckBox::BitmapCheckBox (const void* uncheckedData, size_t uncheckedSize,
                                const void* checkedData, size_t checkedSize)
    : uncheckedImage (juce::ImageFileFormat::loadFrom (uncheckedData, uncheckedSize)),
      checkedImage (juce::ImageFileFormat::loadFrom (checkedData, checkedSize))
{
    isOn = false;
    setInterceptsMouseClicks (true, true);
}

void BitmapCheckBox::mouseUp (const juce::MouseEvent&)
{
    isOn = !isOn;
    repaint();
    if (onStateChange)
        onStateChange (isOn);
}

void BitmapCheckBox::paint (juce::Graphics& g)
{
    const auto& image = isOn ? checkedImage : uncheckedImage;
    // An image that failed to decode leaves the box undrawn.
    if (image.isValid())
        g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void BitmapCheckBox::setState (bool shouldBeOn)
{
    isOn = shouldBeOn;
    repaint();
}

} // namespace trisep
