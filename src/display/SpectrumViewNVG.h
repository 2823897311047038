#pragma once

#include "display/SpectrumView.h"

struct NVGcontext;

namespace trisep
{

// The spectrum view drawn with NanoVG: grid, curves (filled or stroked), labels, legend and the
// bottom border, in that order, from the newest snapshot the message thread published. Drawing
// runs on the OpenGL thread inside an open NanoVG frame.
class SpectrumViewNVG : public SpectrumView
{
public:
    // OpenGL thread: draws one frame into the open NanoVG frame of vg.
    void draw (NVGcontext* vg);

    // NanoVG alignment flags (left 1, centre 2, right 4, middle 16, bottom 32).
    enum Align
    {
        alignLeft = 1,
        alignCentre = 2,
        alignRight = 4,
        alignMiddle = 16,
        alignBottom = 32
    };

protected:
    void drawAxisLines (const Snapshot& frame, const AxisSnapshot& axis, bool horizontal) override;
    void drawCurves (const Snapshot& frame) override;
    void drawAxisLabels (const Snapshot& frame, const AxisSnapshot& axis, bool horizontal) override;
    void drawLegend (const Snapshot& frame) override;
    void drawBorder (const Snapshot& frame) override;

private:
    void applyCurveStyle (const CurveSnapshot& curve);
    void strokeCurve (const Snapshot& frame, const CurveSnapshot& curve);
    void fillCurve (const Snapshot& frame, const CurveSnapshot& curve);
    // Text at (x, y) with y measured from the bottom of the view; nothing for empty text.
    void drawText (const Snapshot& frame, float x, float y, float size, const std::string& text,
                   const std::array<int, 4>& colour, int horizontalAlign, int verticalAlign);
    // As drawText, but moved back inside the view, labelMargin from its sides, if it would
    // cross an edge.
    void drawLabel (const Snapshot& frame, float x, float y, float size, const std::string& text,
                    const std::array<int, 4>& colour, int horizontalAlign, int verticalAlign);
    void drawTextWithin (const Snapshot& frame, float x, float y, float size,
                         const std::string& text, const std::array<int, 4>& colour,
                         int horizontalAlign, int verticalAlign, bool keepInside);

    // Gap in pixels between an axis label and its tick, and between a label and the view's side.
    static constexpr float labelMargin = 2.4f;

    NVGcontext* vg = nullptr;
};

} // namespace trisep
