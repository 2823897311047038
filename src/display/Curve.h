#pragma once

#include "display/Scale.h"

#include <array>
#include <string>
#include <vector>

namespace trisep
{
/** One drawable line of the spectrum view: style, scales and points in pixels (x from the
    left, y from the bottom). A coordinate at or above undefinedThreshold marks a point that is
    not drawn. Written on the message thread; the drawing thread reads it only through
    SpectrumView snapshots, never directly. */
class Curve
{
public:
    /** A scale kind with its range. */
    struct ScaleRange
    {
        ScaleKind kind = ScaleKind::Identity;
        float minValue = 0.0f;
        float maxValue = 1.0f;
    };

    /** The value written into undefined points. */
    static constexpr float undefinedValue = 1.0e16f;
    /** Coordinates at or above this are undefined. */
    static constexpr float undefinedThreshold = 1.0e16f;
    /** Longest legend text; longer names are cut. */
    static constexpr size_t maxNameLength = 255;

    /** 256 undefined points, default style, identity scales. */
    Curve();

    /** Legend text and its RGBA colour (0-255). */
    void setDescription (const std::string& name, std::array<int, 4> colour);
    /** Frequency scale of the curve. */
    void setXScale (ScaleKind kind, float minValue, float maxValue) noexcept;
    /** Amplitude scale of the curve. */
    void setYScale (ScaleKind kind, float minValue, float maxValue) noexcept;
    /** Opaque stroke colour, components 0-255. */
    void setColour (int r, int g, int b) noexcept;
    /** Fill colour, components 0-255. */
    void setFillColour (int r, int g, int b, int a) noexcept;
    /** Whether the area under the curve is painted. */
    void setFill (bool shouldFill) noexcept { fill = shouldFill; }
    /** Stroke width in pixels. */
    void setLineWidth (float width) noexcept { lineWidth = width; }
    /** Size in pixels the next setValues computes points for. */
    void setViewSize (float width, float height) noexcept;

    /** Marks every point undefined; lengths stay. */
    void clearValues() noexcept;

    /** Computes one point per value: x at equal steps across the width (warped by the x scale
        when applyXScale), y the value mapped by the y scale when applyYScale, both scaled by
        the view size truncated to whole pixels. Allocates only when the length changes. */
    void setValues (const std::vector<float>& values, bool applyXScale, bool applyYScale);

    /** True when the curve has a legend row. */
    bool hasName() const noexcept { return named; }
    /** Legend text. */
    const std::string& getName() const noexcept { return name; }
    /** Legend text colour, RGBA 0-255. */
    const std::array<int, 4>& getDescriptionColour() const noexcept { return descriptionColour; }
    /** Frequency scale. */
    const ScaleRange& getXScale() const noexcept { return xScale; }
    /** Amplitude scale. */
    const ScaleRange& getYScale() const noexcept { return yScale; }
    /** RGBA 0-1. */
    const std::array<float, 4>& getColour() const noexcept { return colour; }
    /** Whether the area under the curve is painted. */
    bool getFill() const noexcept { return fill; }
    /** RGBA 0-1. */
    const std::array<float, 4>& getFillColour() const noexcept { return fillColour; }
    /** Line width in pixels. */
    float getLineWidth() const noexcept { return lineWidth; }
    /** Point x coordinates in pixels from the left. */
    const std::vector<float>& getXs() const noexcept { return xs; }
    /** Point y coordinates in pixels from the bottom. */
    const std::vector<float>& getYs() const noexcept { return ys; }
    /** View width in pixels the points are computed for. */
    float getViewWidth() const noexcept { return viewWidth; }
    /** View height in pixels the points are computed for. */
    float getViewHeight() const noexcept { return viewHeight; }
    /** The curve's own scale, holding the filter banks its smoother uses. */
    Scale& getScale() noexcept { return scale; }

private:
    bool named = false;
    std::string name;
    std::array<int, 4> descriptionColour = {0, 0, 0, 0};
    ScaleRange xScale;
    ScaleRange yScale;
    std::array<float, 4> colour = {0.0f, 0.0f, 0.0f, 1.0f};
    bool fill = false;
    std::array<float, 4> fillColour = {0.0f, 0.0f, 0.0f, 1.0f};
    float lineWidth = 1.5f;
    std::vector<float> xs;
    std::vector<float> ys;
    float viewWidth = 256.0f;
    float viewHeight = 256.0f;
    Scale scale;
};
} // namespace trisep
