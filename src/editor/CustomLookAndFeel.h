#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace trisep
{

// The editor's look: JUCE's V4 look with restyled tooltips (navy box, grey border, light text).
// One per editor, installed as the process default while the editor lives. Message thread.
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // Places a tooltip box beside the mouse, away from the centre of parentArea, kept inside it.
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;

    // Draws the tooltip box of the given size in pixels with the text centred on one line.
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    // Tooltip box for a first text line of textWidth x textHeight pixels; pure geometry, any
    // thread.
    static juce::Rectangle<int> placeTooltip (float textWidth, float textHeight,
                                              juce::Point<int> screenPos,
                                              juce::Rectangle<int> parentArea);

    // Font of the tooltip text: default sans-serif, 16 px, plain.
    static juce::Font getTooltipFont();
};

} // namespace trisep
