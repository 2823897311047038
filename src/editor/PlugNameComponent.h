#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace trisep
{

// Shows the plug-in's name image at its own size (130 x 14). Message thread.
class PlugNameComponent : public juce::Component
{
public:
    // Decodes the embedded name image and takes its size; 100 x 100 and blank when it fails.
    PlugNameComponent();

    // Draws the name image centred.
    void paint (juce::Graphics& g) override;

    // The name image; invalid when it could not be decoded.
    juce::Image image;
};

} // namespace trisep
