/*
 * Holds the style, scales and pixel points of one spectrum curve. The setters only store values;
 * setValues is the one step that computes points, so setViewSize and the scale setters must run
 * before it to affect the result. Points are rebuilt from scratch on each setValues, and
 * clearValues only overwrites them.
 */
#include "display/Curve.h"

#include <algorithm>

namespace trisep
{
namespace
{
// Length of both coordinate vectors until the first setValues.
constexpr int kInitialPoints = 256;
}

Curve::Curve()
    : xs ((size_t)kInitialPoints, undefinedValue), ys ((size_t)kInitialPoints, undefinedValue)
{
}

void Curve::setDescription (const std::string& newName, std::array<int, 4> newColour)
{
    named = true;
    // Names longer than maxNameLength characters are cut, and named becomes true even for an empty
    // name.
    name = newName.substr (0, maxNameLength);
    descriptionColour = newColour;
}

void Curve::setXScale (ScaleKind kind, float minValue, float maxValue) noexcept
{
    xScale = {kind, minValue, maxValue};
}

void Curve::setYScale (ScaleKind kind, float minValue, float maxValue) noexcept
{
    yScale = {kind, minValue, maxValue};
}

void Curve::setColour (int r, int g, int b) noexcept
{
    // Components are divided by 255 and alpha is forced to 1; for example, 128 gives about 0.502.
    colour = {(float)r / 255.0f, (float)g / 255.0f, (float)b / 255.0f, 1.0f};
}

void Curve::setFillColour (int r, int g, int b, int a) noexcept
{
    fillColour = {(float)r / 255.0f, (float)g / 255.0f, (float)b / 255.0f, (float)a / 255.0f};
}

void Curve::setViewSize (float width, float height) noexcept
{
    viewWidth = width;
    viewHeight = height;
}

void Curve::clearValues() noexcept
{
    // Keeps the current lengths, which after a setValues are that call's value count rather than
    // 256.
    std::fill (xs.begin(), xs.end(), undefinedValue);
    std::fill (ys.begin(), ys.end(), undefinedValue);
}

void Curve::setValues (const std::vector<float>& values, bool applyXScale, bool applyYScale)
{
    const size_t n = values.size();
    xs.resize (n);
    // Equal steps from 0 to 1: n = 5 gives x = 0, 0.25, 0.5, 0.75, 1. One value gives a single x
    // of 0, and an empty input leaves both vectors empty.
    const float step = n < 2 ? 0.0f : (float)(1.0 / (double)(n - 1));
    float x = 0.0f;
    for (size_t i = 0; i < n; ++i)
    {
        xs[i] = x;
        x += step;
    }
    if (applyXScale)
        Scale::mapVectorToScale (xScale.kind, xs, xScale.minValue, xScale.maxValue);
    // Whole pixels: the view size may be fractional under display scaling.
    const float width = (float)(int)viewWidth;
    for (float& v : xs)
        v *= width;

    ys = values;
    if (applyYScale)
    {
        // Identity with applyYScale normalises by the y range instead of passing values through,
        // and a range not above 1e-15 maps every value to 0.
        if (yScale.kind != ScaleKind::Identity)
            Scale::mapVectorToScale (yScale.kind, ys, yScale.minValue, yScale.maxValue);
        else
        {
            const float range = yScale.maxValue - yScale.minValue;
            for (float& v : ys)
                v = range > 1e-15f ? (v - yScale.minValue) / range : 0.0f;
        }
    }
    // The height is truncated like the width, so 300.7 scales by 300.
    const float height = (float)(int)viewHeight;
    for (float& v : ys)
        v *= height;
}
} // namespace trisep
