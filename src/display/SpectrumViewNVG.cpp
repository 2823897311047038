/*
 * Paints a SpectrumView snapshot with NanoVG. draw() stores the context only for the length of one
 * drawFrame call, so every hook and helper here draws through vg and must run inside draw().
 * Snapshot y values count from the bottom and NanoVG's from the top, so each position is flipped
 * as height minus y before drawing. Curves are stroked, or closed into a polygon under the points
 * when filled. Labels go through a helper that can push them back inside the view. Each hook
 * brackets its state changes with nvgSave and nvgRestore, so styles do not carry into the next
 * hook.
 */
#include "SpectrumViewNVG.h"

#include "NanoVGGL.h"

#include <cmath>

namespace trisep
{

namespace
{
// Each component is cast straight to a byte with no clamping, so inputs must already be 0-255.
NVGcolor rgba255 (const std::array<int, 4>& c)
{
    return nvgRGBA ((unsigned char)c[0], (unsigned char)c[1], (unsigned char)c[2],
                    (unsigned char)c[3]);
}

// A unit value of 1.0 becomes 255, and 0.5 becomes 127 rather than 128, because the cast
// truncates.
NVGcolor rgbaUnit (const std::array<float, 4>& c)
{
    // Truncated to bytes, as the colours were given in 0-255 steps.
    return nvgRGBA ((unsigned char)(c[0] * 255.0f), (unsigned char)(c[1] * 255.0f),
                    (unsigned char)(c[2] * 255.0f), (unsigned char)(c[3] * 255.0f));
}

// How far to move a span lo..hi so that it lies within min..max: not at all when it already
// does; to min when it is wider than the room.
float shiftInside (float lo, float hi, float min, float max)
{
    // With min 2.4 and max 253.6, the span -5..30 moves by 7.4 and the span 220..260 by -6.4. The
    // span 0..300 is wider than the room and moves so that it starts at 2.4.
    if (lo < min || hi - lo > max - min)
        return min - lo;
    if (hi > max)
        return max - hi;
    return 0.0f;
}

// Points beyond the shorter coordinate vector are never drawn.
size_t pointCount (const SpectrumView::CurveSnapshot& curve)
{
    return std::min (curve.xs.size(), curve.ys.size());
}
} // namespace

void SpectrumViewNVG::draw (NVGcontext* context)
{
    // A null context draws nothing and leaves the pending snapshot for the next call.
    if (context == nullptr)
        return;
    vg = context;
    drawFrame();
    // vg is null again outside draw(), so the hooks only ever see the context of the current call.
    vg = nullptr;
}

void SpectrumViewNVG::drawAxisLines (const Snapshot& frame, const AxisSnapshot& axis,
                                     bool horizontal)
{
    const auto viewW = (float)frame.width;
    const auto viewH = (float)frame.height;
    const size_t count = axis.ticks.size();

    nvgSave (vg);
    nvgStrokeWidth (vg, axis.lineWidth);
    nvgStrokeColor (vg, rgba255 (axis.lineColour));
    // The first and the last tick carry only a label, no grid line.
    for (size_t i = 1; i + 1 < count; ++i)
    {
        const float p = axis.ticks[i].position;
        nvgBeginPath (vg);
        if (horizontal)
        {
            // x is truncated to a whole pixel, and the grid line runs the full height, from the
            // bottom edge to the top.
            const auto x = (float)(int)(viewW * p);
            nvgMoveTo (vg, x, viewH);
            nvgLineTo (vg, x, 0.0f);
        }
        else
        {
            // The axis offset is added as a fraction of the height, then the result is truncated
            // and flipped. With height 200, offsetY 0.1 and p 0.5, the line is 120 from the bottom
            // and is drawn at NanoVG row 80.
            const auto y = (float)(int)(viewH * axis.offsetY + viewH * p);
            nvgMoveTo (vg, 0.0f, viewH - y);
            nvgLineTo (vg, viewW, viewH - y);
        }
        nvgStroke (vg);
    }
    nvgRestore (vg);
}

void SpectrumViewNVG::drawAxisLabels (const Snapshot& frame, const AxisSnapshot& axis,
                                      bool horizontal)
{
    const auto viewW = (float)frame.width;
    const auto viewH = (float)frame.height;
    const size_t count = axis.ticks.size();
    constexpr float size = 12.0f;
    constexpr float pad = labelMargin;

    nvgSave (vg);
    nvgStrokeWidth (vg, axis.lineWidth);
    nvgStrokeColor (vg, rgba255 (axis.lineColour));
    for (size_t i = 0; i < count; ++i)
    {
        const float p = axis.ticks[i].position;
        const auto& label = axis.ticks[i].label;
        const bool first = i == 0;
        const bool last = i + 1 == count;

        if (horizontal)
        {
            const float x = viewW * p;
            // Frequency labels sit pad pixels above the axis offset. The end labels are set pad
            // inside their ticks and aligned away from the edge; the middle ones are centred on
            // their tick.
            const float y = viewH * axis.offsetY + pad;
            if (first)
                drawLabel (frame, x + pad, y, size, label, axis.labelColour, alignLeft,
                           alignBottom);
            else if (last)
                drawLabel (frame, x - pad, y, size, label, axis.labelColour, alignRight,
                           alignBottom);
            else
                drawLabel (frame, x, y, size, label, axis.labelColour, alignCentre, alignBottom);
        }
        else
        {
            const float x = viewW * axis.offsetX + pad;
            const float y = viewH * axis.offsetY + viewH * p;
            // Amplitude labels are all left-aligned pad to the right of the axis offset. The first
            // is raised 9 pixels above its tick's height and the last lowered 18 pixels below it.
            if (first)
                drawLabel (frame, x, y + 9.0f, size, label, axis.labelColour, alignLeft,
                           alignBottom);
            else if (last)
                drawLabel (frame, x, y - 18.0f, size, label, axis.labelColour, alignLeft,
                           alignBottom);
            else
                drawLabel (frame, x, y, size, label, axis.labelColour, alignLeft,
                           alignMiddle | alignBottom);
        }
    }
    nvgRestore (vg);
}

void SpectrumViewNVG::applyCurveStyle (const CurveSnapshot& curve)
{
    // Both stroke and fill colours are set, so one call serves stroked curves, filled curves and
    // the legend sample.
    nvgStrokeWidth (vg, curve.lineWidth);
    nvgLineJoin (vg, NVG_BEVEL);
    nvgStrokeColor (vg, rgbaUnit (curve.colour));
    nvgFillColor (vg, rgbaUnit (curve.fillColour));
}

void SpectrumViewNVG::drawCurves (const Snapshot& frame)
{
    nvgSave (vg);
    for (const auto& curve : frame.curves)
    {
        // Curves with fewer than two defined points are skipped. Otherwise fill selects between a
        // closed polygon and a plain polyline.
        if (countDefinedPoints (curve) < 2)
            continue;
        if (curve.fill)
            fillCurve (frame, curve);
        else
            strokeCurve (frame, curve);
    }
    nvgRestore (vg);
}

void SpectrumViewNVG::strokeCurve (const Snapshot& frame, const CurveSnapshot& curve)
{
    const auto viewH = (float)frame.height;
    const size_t n = pointCount (curve);

    nvgSave (vg);
    applyCurveStyle (curve);
    nvgBeginPath (vg);
    bool started = false;
    for (size_t i = 0; i < n; ++i)
    {
        const float x = curve.xs[i];
        const float y = curve.ys[i];
        // Undefined points are skipped without breaking the path, so the line joins the defined
        // points on either side of a gap.
        if (!isDefined (x, y))
            continue;
        if (!started)
        {
            // The first defined point opens the path; the lineTo to the same point just after it
            // adds a zero-length segment.
            nvgMoveTo (vg, x, viewH - y);
            started = true;
        }
        nvgLineTo (vg, x, viewH - y);
    }
    nvgStroke (vg);
    nvgRestore (vg);
}

void SpectrumViewNVG::fillCurve (const Snapshot& frame, const CurveSnapshot& curve)
{
    const auto viewH = (float)frame.height;
    const float lw = curve.lineWidth;
    const size_t n = pointCount (curve);

    nvgSave (vg);
    applyCurveStyle (curve);
    nvgBeginPath (vg);
    // The polygon reaches lw beyond the left, right and bottom edges so that its outline does
    // not show along the view's borders.
    for (size_t i = 0; i < n; ++i)
    {
        const float x = curve.xs[i];
        const float y = curve.ys[i];
        if (!isDefined (x, y))
            continue;
        // The left and right extensions depend on indices 0 and n - 1, so each is added only when
        // that end point is defined.
        if (i == 0)
        {
            nvgMoveTo (vg, x - lw, viewH + lw);
            nvgLineTo (vg, x - lw, viewH - y);
        }
        nvgLineTo (vg, x, viewH - y);
        if (i == n - 1)
        {
            nvgLineTo (vg, x + lw, viewH - y);
            nvgLineTo (vg, x + lw, viewH + lw);
            nvgClosePath (vg);
        }
    }
    // The fill is painted first, then the outline is stroked over it in the curve colour along the
    // same closed path.
    nvgFill (vg);
    nvgStroke (vg);
    nvgRestore (vg);
}

void SpectrumViewNVG::drawLegend (const Snapshot& frame)
{
    const auto viewH = (float)frame.height;
    int row = 0;
    for (const auto& curve : frame.curves)
    {
        if (!curve.hasName)
            continue;

        // Rows are 12 pixels apart from the top. Row 0 gives yr = height - 12 and is drawn at
        // NanoVG y 12; row 1 is drawn at y 24. The text uses the same yr through drawText's flip.
        const float yr = viewH - (float)(12 * row + 14) + 2.0f;
        // The copy is styled with full alpha and a non-negative width, so the legend sample stays
        // opaque even for translucent curves.
        auto sample = curve;
        sample.colour[3] = 1.0f;
        sample.fillColour[3] = 1.0f;
        sample.lineWidth = std::abs (sample.lineWidth);

        nvgSave (vg);
        applyCurveStyle (sample);
        nvgBeginPath (vg);
        // The sample line spans x 40 to 60, and the name starts at x 65.
        nvgMoveTo (vg, 40.0f, viewH - yr);
        nvgLineTo (vg, 60.0f, viewH - yr);
        nvgStroke (vg);
        drawText (frame, 65.0f, yr, 12.0f, curve.name, curve.descriptionColour, alignLeft,
                  alignMiddle);
        nvgRestore (vg);
        ++row;
    }
}

void SpectrumViewNVG::drawBorder (const Snapshot& frame)
{
    const auto viewW = (float)frame.width;
    const auto viewH = (float)frame.height;
    nvgSave (vg);
    nvgStrokeWidth (vg, 2.0f);
    nvgStrokeColor (vg, nvgRGBAf (147.0f / 255.0f, 147.0f / 255.0f, 147.0f / 255.0f, 1.0f));
    nvgBeginPath (vg);
    // A 2-pixel line centred one pixel above the bottom edge covers the last two pixel rows.
    nvgMoveTo (vg, 0.0f, viewH - 1.0f);
    nvgLineTo (vg, viewW, viewH - 1.0f);
    nvgStroke (vg);
    nvgRestore (vg);
}

void SpectrumViewNVG::drawText (const Snapshot& frame, float x, float y, float size,
                                const std::string& text, const std::array<int, 4>& colour,
                                int horizontalAlign, int verticalAlign)
{
    drawTextWithin (frame, x, y, size, text, colour, horizontalAlign, verticalAlign, false);
}

void SpectrumViewNVG::drawLabel (const Snapshot& frame, float x, float y, float size,
                                 const std::string& text, const std::array<int, 4>& colour,
                                 int horizontalAlign, int verticalAlign)
{
    drawTextWithin (frame, x, y, size, text, colour, horizontalAlign, verticalAlign, true);
}

void SpectrumViewNVG::drawTextWithin (const Snapshot& frame, float x, float y, float size,
                                      const std::string& text, const std::array<int, 4>& colour,
                                      int horizontalAlign, int verticalAlign, bool keepInside)
{
    // Empty text returns before any NanoVG state is touched.
    if (text.empty())
        return;
    nvgSave (vg);
    nvgFontSize (vg, size);
    nvgFontFace (vg, "Roboto-Bold");
    nvgFontBlur (vg, 0.0f);
    nvgTextAlign (vg, horizontalAlign | verticalAlign);
    nvgFillColor (vg, rgba255 (colour));
    float drawX = x;
    // y is flipped to NanoVG's top-down coordinates before alignment and bounds apply.
    float drawY = (float)frame.height - y;
    if (keepInside)
    {
        // Only a label that would cross an edge moves, and only as far as it must: the others
        // stay centred on their ticks. Sideways it keeps the same margin as the end labels.
        float bounds[4] = {};
        // bounds receives xmin, ymin, xmax and ymax of the aligned text at the draw position, in
        // the same top-down coordinates.
        nvgTextBounds (vg, drawX, drawY, text.c_str(), nullptr, bounds);
        drawX += shiftInside (bounds[0], bounds[2], labelMargin, (float)frame.width - labelMargin);
        // Vertically the label is only kept within 0..height, with no margin.
        drawY += shiftInside (bounds[1], bounds[3], 0.0f, (float)frame.height);
    }
    nvgText (vg, drawX, drawY, text.c_str(), nullptr);
    nvgRestore (vg);
}

} // namespace trisep
