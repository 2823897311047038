#pragma once

#include "display/Scale.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace trisep
{
/** A list of ticks (normalised position along the axis, label) with the axis style. Written on
    the message thread; the drawing thread reads it only through SpectrumView snapshots. */
class Axis
{
public:
    /** Position 0..1 along the axis (values outside fall outside the view) and its label. */
    struct Tick
    {
        float position = 0.0f;
        std::string label;
    };

    Axis() = default;

    /** Replaces the ticks: each pair is (value as decimal text, label). A value is placed with
        the axis scale over minValue..maxValue; text that is not a number reads as 0. */
    void setData (const std::vector<std::pair<std::string, std::string>>& pairs);

    /** Mapping of tick values to positions. */
    void setScale (ScaleKind kind, float minValue, float maxValue) noexcept;
    /** Sets only the value range of the mapping. */
    void setRange (float minValue, float maxValue) noexcept;
    /** Grid line colour, RGBA 0-255. */
    void setLineColour (std::array<int, 4> colour) noexcept { lineColour = colour; }
    /** Label colour, RGBA 0-255. */
    void setLabelColour (std::array<int, 4> colour) noexcept { labelColour = colour; }
    /** Label offsets from the left and bottom edges, as fractions of the view size. */
    void setOffsets (float x, float y) noexcept;
    /** Grid line width in pixels. */
    void setLineWidth (float width) noexcept { lineWidth = width; }

    /** Ticks in the order given. */
    const std::vector<Tick>& getTicks() const noexcept { return ticks; }
    /** Scale of the value-to-position mapping. */
    ScaleKind getScaleKind() const noexcept { return scaleKind; }
    /** Value at position 0. */
    float getMinValue() const noexcept { return minValue; }
    /** Value at position 1. */
    float getMaxValue() const noexcept { return maxValue; }
    /** Grid line colour, RGBA 0-255. */
    const std::array<int, 4>& getLineColour() const noexcept { return lineColour; }
    /** Label colour, RGBA 0-255. */
    const std::array<int, 4>& getLabelColour() const noexcept { return labelColour; }
    /** Label offset from the left edge, fraction of the width. */
    float getOffsetX() const noexcept { return offsetX; }
    /** Label offset from the bottom edge, fraction of the height. */
    float getOffsetY() const noexcept { return offsetY; }
    /** Line width in pixels. */
    float getLineWidth() const noexcept { return lineWidth; }

private:
    std::vector<Tick> ticks;
    ScaleKind scaleKind = ScaleKind::Identity;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    std::array<int, 4> lineColour = {0, 0, 0, 0};
    std::array<int, 4> labelColour = {0, 0, 0, 0};
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float lineWidth = 1.0f;
};
} // namespace trisep
