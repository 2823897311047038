#include "display/Axis.h"

#include <cstdlib>

namespace trisep
{
void Axis::setData (const std::vector<std::pair<std::string, std::string>>& pairs)
{
    const double range = (double)maxValue - (double)minValue;
    // An empty range would put every tick at infinity; it puts them at the axis start instead.
    const float r = range > 0.0 ? (float)(1.0 / range) : 0.0f;
    ticks.resize (pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        const float v = std::strtof (pairs[i].first.c_str(), nullptr);
        const float t = (v - minValue) * r;
        ticks[i].position = Scale::mapToScale (scaleKind, t, minValue, maxValue);
        ticks[i].label = pairs[i].second;
    }
}

void Axis::setScale (ScaleKind kind, float minValue_, float maxValue_) noexcept
{
    scaleKind = kind;
    setRange (minValue_, maxValue_);
}

void Axis::setRange (float minValue_, float maxValue_) noexcept
{
    minValue = minValue_;
    maxValue = maxValue_;
}

void Axis::setOffsets (float x, float y) noexcept
{
    offsetX = x;
    offsetY = y;
}
} // namespace trisep
