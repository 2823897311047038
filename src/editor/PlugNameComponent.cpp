/*
 * Decodes the embedded name PNG once, at construction, and sizes the component to it (100 x 100
 * when decoding fails); paint draws it centred in the bounds, or draws nothing when it is invalid.
 */
#include "editor/PlugNameComponent.h"

#include "BinaryData.h"

namespace trisep
{

PlugNameComponent::PlugNameComponent()
    : image (juce::ImageFileFormat::loadFrom (BinaryData::plugname_png,
                                              (size_t)BinaryData::plugname_pngSize))
{
    if (image.isValid())
        setSize (image.getWidth(), image.getHeight());
    else
        setSize (100, 100);
}

void PlugNameComponent::paint (juce::Graphics& g)
{
    if (image.isValid())
        g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
}

} // namespace trisep
