#pragma once

#include "display/Axis.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace trisep
{
class Curve;

/** The curves, the two axes and the view size of the spectrum display, and the hand-off of a
    consistent copy of them to the drawing thread.

    Threads. The message thread owns the live objects: it adds curves, sets axes and the view
    size, and updates curves and axes (TrisepSpectrum). After a change it calls publish(), which
    copies everything the drawing needs into a back buffer (allocating there only while the
    buffers grow) and swaps it into a shared slot under a short lock. The drawing thread never
    touches a Curve or Axis: it calls acquireSnapshot() (or drawFrame(), which does so), which
    swaps the newest published Snapshot into its own buffer under the same lock; nothing is
    copied or allocated on that path, and the lock is held for a few pointer swaps. A frame is
    therefore always one complete published state; between publishes the drawer keeps drawing
    its last snapshot.

    Drawing. A subclass (the NanoVG view) overrides the protected hooks and calls drawFrame()
    once per frame; drawFrame() calls the hooks in painting order: horizontal grid lines,
    vertical grid lines, curves, horizontal labels, vertical labels, legend, bottom border. An
    axis hook is skipped when that axis is not set. Everything a hook reads is in the Snapshot
    passed to it: the view size, each curve's style and points (pixels, y from the bottom,
    undefined points at or above Curve::undefinedThreshold), and each axis's ticks and style. */
class SpectrumView
{
public:
    /** What the drawing reads of one curve. */
    struct CurveSnapshot
    {
        bool hasName = false;                                       // false: no legend row
        std::string name;                                           // legend text
        std::array<int, 4> descriptionColour = {0, 0, 0, 0};        // legend text RGBA 0-255
        std::array<float, 4> colour = {0.0f, 0.0f, 0.0f, 1.0f};     // stroke RGBA 0-1
        bool fill = false;                                          // paint the area under it
        std::array<float, 4> fillColour = {0.0f, 0.0f, 0.0f, 1.0f}; // fill RGBA 0-1
        float lineWidth = 1.5f;                                     // pixels
        std::vector<float> xs;                                      // pixels from the left
        std::vector<float> ys;                                      // pixels from the bottom
    };

    /** What the drawing reads of one axis. */
    struct AxisSnapshot
    {
        bool present = false; // false: the view has no such axis
        std::vector<Axis::Tick> ticks;
        std::array<int, 4> lineColour = {0, 0, 0, 0};  // RGBA 0-255
        std::array<int, 4> labelColour = {0, 0, 0, 0}; // RGBA 0-255
        float offsetX = 0.0f;                          // fraction of the width
        float offsetY = 0.0f;                          // fraction of the height
        float lineWidth = 1.0f;                        // pixels
    };

    /** One consistent published state of the view. */
    struct Snapshot
    {
        int width = 256;                   // pixels
        int height = 256;                  // pixels
        std::vector<CurveSnapshot> curves; // in drawing order
        AxisSnapshot horizontalAxis;       // frequency axis
        AxisSnapshot verticalAxis;         // amplitude axis
        std::uint64_t serial = 0;          // publish count; 0 before the first publish
    };

    /** No curves, no axes, 256 x 256 pixels. */
    SpectrumView();
    virtual ~SpectrumView();

    /** Message thread: gives the curve (not owned; must outlive its use here) this view's size,
        appends it and publishes. */
    virtual void addCurve (Curve* curve);

    /** Message thread: stores the size in pixels, passes it to every curve and publishes. The
        curves' points follow at their next update. */
    void setViewSize (int width, int height);

    /** Message thread: the stored size in pixels. */
    void getViewSize (int& width, int& height) const noexcept;

    /** Message thread: the frequency axis (not owned; null for none); publishes. */
    void setHorizontalAxis (Axis* axis);

    /** Message thread: the amplitude axis (not owned; null for none); publishes. */
    void setVerticalAxis (Axis* axis);

    /** Message thread: the curves in drawing order. */
    const std::vector<Curve*>& getCurves() const noexcept { return curves; }
    /** The frequency axis, or null. */
    Axis* getHorizontalAxis() const noexcept { return horizontalAxis; }
    /** The amplitude axis, or null. */
    Axis* getVerticalAxis() const noexcept { return verticalAxis; }

    /** Message thread: copies the current curves, axes and size and hands them to the drawing
        side. Call after changing curves or axes directly (TrisepSpectrum does so itself). */
    void publish();

    /** Drawing thread: when a newer state was published since the last call, swaps it into
        frame and returns true; otherwise leaves frame as it is and returns false. frame must be
        a buffer kept by the caller between calls. No allocation; the lock is held for a swap. */
    bool acquireSnapshot (Snapshot& frame) noexcept;

    /** Drawing thread: takes the newest snapshot and calls the drawing hooks in painting order
        (see the class comment). */
    void drawFrame();

    /** True when a point is defined (both coordinates below Curve::undefinedThreshold). */
    static bool isDefined (float x, float y) noexcept;

    /** Number of defined points; a curve with fewer than two is not drawn. */
    static int countDefinedPoints (const CurveSnapshot& curve) noexcept;

protected:
    /** Grid lines of the axis (inner ticks only). */
    virtual void drawAxisLines (const Snapshot& frame, const AxisSnapshot& axis, bool horizontal);
    /** All curves in order, over the grid. */
    virtual void drawCurves (const Snapshot& frame);
    /** Labels of the axis. */
    virtual void drawAxisLabels (const Snapshot& frame, const AxisSnapshot& axis, bool horizontal);
    /** One legend row per named curve. */
    virtual void drawLegend (const Snapshot& frame);
    /** The line along the bottom edge. */
    virtual void drawBorder (const Snapshot& frame);

private:
    static void copyAxis (const Axis* axis, AxisSnapshot& out);

    std::vector<Curve*> curves;
    Axis* horizontalAxis = nullptr;
    Axis* verticalAxis = nullptr;
    int width = 256;
    int height = 256;

    Snapshot back; // message thread only
    std::uint64_t publishCount = 0;

    std::mutex handOffLock;
    Snapshot shared;          // guarded by handOffLock
    bool sharedFresh = false; // guarded by handOffLock

    Snapshot drawing; // drawing thread only
};
} // namespace trisep
