/*
 * Sizes, places and draws tooltips. getTooltipBounds measures the tip's first line in the tooltip
 * font, placeTooltip pads that size and sets the box beside the mouse inside parentArea, and
 * drawTooltip paints it in the same font, so the measured and drawn text agree.
 */
#include "editor/CustomLookAndFeel.h"

namespace trisep
{

juce::Font CustomLookAndFeel::getTooltipFont()
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), 16.0f, juce::Font::plain);
}

juce::Rectangle<int> CustomLookAndFeel::placeTooltip (float textWidth, float textHeight,
                                                      juce::Point<int> screenPos,
                                                      juce::Rectangle<int> parentArea)
{
    // Fixed padding around the text: a 100 x 20 px line gives a 124 x 40 px box.
    const int w = (int)(textWidth + 14.0f) + 10;
    const int h = (int)(textHeight + 10.0f) + 10;
    const int centreX = parentArea.getX() + parentArea.getWidth() / 2;
    const int centreY = parentArea.getY() + parentArea.getHeight() / 2;

    // Open towards the larger free side so the box does not cover the control under the mouse.
    const int x = screenPos.x > centreX ? screenPos.x - w - 12 : screenPos.x + 24;
    const int y = screenPos.y > centreY ? screenPos.y - h - 6 : screenPos.y + 6;
    // constrainedWithin shifts the box back inside parentArea and shrinks it only where it is
    // larger than the area.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

juce::Rectangle<int> CustomLookAndFeel::getTooltipBounds (const juce::String& tipText,
                                                          juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    juce::AttributedString text;
    text.append (tipText, getTooltipFont(), juce::Colours::white);

    juce::TextLayout layout;
    layout.createLayout (text, 1.0e7f);

    juce::Rectangle<float> firstLine;
    // Empty text has no lines, which leaves a zero-size first line and a 24 x 20 px box.
    if (layout.getNumLines() > 0)
        firstLine = layout.getLine (0).getLineBounds();
    return placeTooltip (firstLine.getWidth(), firstLine.getHeight(), screenPos, parentArea);
}

void CustomLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width,
                                     int height)
{
    g.fillAll (juce::Colour (0xff19193b));
    g.setColour (juce::Colour (0xff565667));
    g.drawRect (0, 0, width, height, 2);
    g.setColour (juce::Colour (0xffd1d8df));
    g.setFont (getTooltipFont());
    g.drawFittedText (text, 0, 0, width, height, juce::Justification::centred, 1);
}

} // namespace trisep
