/*
 * Keeps the live curves and axes on the message thread and turns them, at every publish, into a
 * Snapshot that reaches the drawing thread through buffer swaps under one mutex. Three Snapshots
 * circulate: publish fills back, shared waits under the lock, and drawFrame reads drawing. The
 * swaps only trade these buffers, so a frame never mixes two published states. The drawing hooks
 * do nothing here; a subclass supplies the painting.
 */
#include "display/SpectrumView.h"

#include "display/Curve.h"

#include <algorithm>
#include <utility>

namespace trisep
{
SpectrumView::SpectrumView() = default;
SpectrumView::~SpectrumView() = default;

void SpectrumView::addCurve (Curve* curve)
{
    if (curve == nullptr)
        return;
    // The curve gets the current size before it is stored, so a curve added after a resize still
    // matches the view.
    curve->setViewSize ((float)width, (float)height);
    curves.push_back (curve);
    publish();
}

void SpectrumView::setViewSize (int newWidth, int newHeight)
{
    width = newWidth;
    height = newHeight;
    for (auto* curve : curves)
        curve->setViewSize ((float)width, (float)height);
    publish();
}

void SpectrumView::getViewSize (int& outWidth, int& outHeight) const noexcept
{
    outWidth = width;
    outHeight = height;
}

void SpectrumView::setHorizontalAxis (Axis* axis)
{
    horizontalAxis = axis;
    publish();
}

void SpectrumView::setVerticalAxis (Axis* axis)
{
    verticalAxis = axis;
    publish();
}

void SpectrumView::copyAxis (const Axis* axis, AxisSnapshot& out)
{
    // A null axis gives present false, which makes drawFrame skip both of its hooks. Only the
    // ticks are cleared; the style fields keep whatever this buffer held before.
    out.present = axis != nullptr;
    if (axis == nullptr)
    {
        out.ticks.clear();
        return;
    }
    out.ticks = axis->getTicks();
    out.lineColour = axis->getLineColour();
    out.labelColour = axis->getLabelColour();
    out.offsetX = axis->getOffsetX();
    out.offsetY = axis->getOffsetY();
    out.lineWidth = axis->getLineWidth();
}

void SpectrumView::publish()
{
    // The back buffer is whichever buffer the last swap left here; assignment into it reuses
    // its capacity, so after the first few publishes nothing is allocated here either.
    back.width = width;
    back.height = height;
    // The snapshot list follows the curve count; elements that stay keep their own strings and
    // vectors for the assignments below.
    back.curves.resize (curves.size());
    for (size_t i = 0; i < curves.size(); ++i)
    {
        const Curve& curve = *curves[i];
        auto& out = back.curves[i];
        out.hasName = curve.hasName();
        out.name = curve.getName();
        out.descriptionColour = curve.getDescriptionColour();
        out.colour = curve.getColour();
        out.fill = curve.getFill();
        out.fillColour = curve.getFillColour();
        out.lineWidth = curve.getLineWidth();
        out.xs = curve.getXs();
        out.ys = curve.getYs();
    }
    copyAxis (horizontalAxis, back.horizontalAxis);
    copyAxis (verticalAxis, back.verticalAxis);
    // serial rises by one per publish, so the first published snapshot carries 1 and two frames
    // can be told apart.
    back.serial = ++publishCount;

    const std::lock_guard<std::mutex> lock (handOffLock);
    // Only the swap and the flag are under the lock; all copying above happens outside it, so the
    // drawing thread never waits for the copying.
    std::swap (back, shared);
    // A publish before the reader took the previous state simply replaces it: the unread snapshot
    // lands in back and is overwritten by the next publish.
    sharedFresh = true;
}

bool SpectrumView::acquireSnapshot (Snapshot& frame) noexcept
{
    const std::lock_guard<std::mutex> lock (handOffLock);
    if (!sharedFresh)
        return false;
    // Swapping hands the reader's previous buffer back to the writer's side for reuse.
    std::swap (frame, shared);
    sharedFresh = false;
    return true;
}

void SpectrumView::drawFrame()
{
    // When nothing new was published, drawing still holds the previous frame and is painted again.
    // Before any publish it is the default 256 x 256 snapshot with no curves and no axes.
    acquireSnapshot (drawing);
    if (drawing.horizontalAxis.present)
        drawAxisLines (drawing, drawing.horizontalAxis, true);
    if (drawing.verticalAxis.present)
        drawAxisLines (drawing, drawing.verticalAxis, false);
    drawCurves (drawing);
    if (drawing.horizontalAxis.present)
        drawAxisLabels (drawing, drawing.horizontalAxis, true);
    if (drawing.verticalAxis.present)
        drawAxisLabels (drawing, drawing.verticalAxis, false);
    drawLegend (drawing);
    drawBorder (drawing);
}

bool SpectrumView::isDefined (float x, float y) noexcept
{
    return x < Curve::undefinedThreshold && y < Curve::undefinedThreshold;
}

int SpectrumView::countDefinedPoints (const CurveSnapshot& curve) noexcept
{
    int count = 0;
    // Only indices present in both coordinate vectors are counted, so unequal lengths never read
    // past the shorter one.
    const size_t n = std::min (curve.xs.size(), curve.ys.size());
    for (size_t i = 0; i < n; ++i)
        if (isDefined (curve.xs[i], curve.ys[i]))
            ++count;
    return count;
}

void SpectrumView::drawAxisLines (const Snapshot&, const AxisSnapshot&, bool) {}

void SpectrumView::drawCurves (const Snapshot&) {}

void SpectrumView::drawAxisLabels (const Snapshot&, const AxisSnapshot&, bool) {}

void SpectrumView::drawLegend (const Snapshot&) {}

void SpectrumView::drawBorder (const Snapshot&) {}
} // namespace trisep
