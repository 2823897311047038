/*
 * Checks SpectrumView's split between a writer side, which changes curves and axes and then
 * publishes, and a drawer side, which acquires the latest published Snapshot and paints it through
 * overridable hooks. The view passes its size to every attached curve. A Snapshot copies names,
 * styles, points and axis ticks, and acquireSnapshot succeeds once per new publish, with a rising
 * serial. drawFrame calls the hooks in a fixed painting order and skips the hooks of absent axes.
 * Without a newer publish it keeps its last frame. Further tests count heap allocations on the
 * drawing path, and run the writer and the drawer on two threads to catch torn or out-of-order
 * states.
 */
#include "display/SpectrumView.h"
#include "display/Curve.h"
#include "display/TrisepSpectrum.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace trisep;

namespace
{
// Replaces every drawing hook with one that records the hook's name, so tests can read back the
// order in which drawFrame calls them.
class RecordingView : public SpectrumView
{
public:
    std::vector<std::string> calls;
    int curvesSeen = 0;
    // Stays -1 until drawCurves sees a snapshot holding at least one curve.
    int definedPointsOfFirst = -1;

protected:
    void drawAxisLines (const Snapshot&, const AxisSnapshot&, bool horizontal) override
    {
        calls.push_back (horizontal ? "hlines" : "vlines");
    }
    void drawCurves (const Snapshot& frame) override
    {
        calls.push_back ("curves");
        curvesSeen = (int)frame.curves.size();
        if (!frame.curves.empty())
            definedPointsOfFirst = countDefinedPoints (frame.curves[0]);
    }
    void drawAxisLabels (const Snapshot&, const AxisSnapshot&, bool horizontal) override
    {
        calls.push_back (horizontal ? "hlabels" : "vlabels");
    }
    void drawLegend (const Snapshot&) override { calls.push_back ("legend"); }
    void drawBorder (const Snapshot&) override { calls.push_back ("border"); }
};
} // namespace

TEST (SpectrumView, CurvesTakeTheViewSize)
{
    SpectrumView view;
    Curve a, b;
    // A curve takes the size that is current when addCurve is called, and later resizes reach
    // every attached curve.
    view.setViewSize (464, 198);
    view.addCurve (&a);
    EXPECT_EQ (a.getViewWidth(), 464.0f);
    EXPECT_EQ (a.getViewHeight(), 198.0f);
    view.addCurve (&b);
    view.setViewSize (300, 100);
    EXPECT_EQ (a.getViewWidth(), 300.0f);
    EXPECT_EQ (b.getViewHeight(), 100.0f);
    int w = 0, h = 0;
    view.getViewSize (w, h);
    EXPECT_EQ (w, 300);
    EXPECT_EQ (h, 100);
    ASSERT_EQ (view.getCurves().size(), 2u);
    EXPECT_EQ (view.getCurves()[1], &b);
}

TEST (SpectrumView, SnapshotCarriesPublishedStateOnce)
{
    SpectrumView view;
    SpectrumView::Snapshot frame;
    // Before any state has been published there is nothing to acquire.
    EXPECT_FALSE (view.acquireSnapshot (frame));

    Curve curve;
    curve.setDescription ("sines", {170, 170, 170, 255});
    curve.setFill (true);
    view.setViewSize (464, 198);
    view.addCurve (&curve);
    Axis axis;
    axis.setData ({{"0.5", "half"}});
    view.setVerticalAxis (&axis);

    // No publish() precedes this acquire, so at least one of the setup calls above publishes by
    // itself.
    ASSERT_TRUE (view.acquireSnapshot (frame));
    EXPECT_FALSE (view.acquireSnapshot (frame)); // nothing newer
    const auto serial = frame.serial;
    EXPECT_EQ (frame.width, 464);
    ASSERT_EQ (frame.curves.size(), 1u);
    EXPECT_EQ (frame.curves[0].name, "sines");
    EXPECT_TRUE (frame.curves[0].fill);
    // The curve has no values yet, so none of its points count as defined.
    EXPECT_EQ (SpectrumView::countDefinedPoints (frame.curves[0]), 0);
    EXPECT_FALSE (frame.horizontalAxis.present);
    ASSERT_TRUE (frame.verticalAxis.present);
    EXPECT_EQ (frame.verticalAxis.ticks[0].label, "half");

    // Changes to the live curve reach the drawer only through a publish.
    curve.setValues ({1.0f, 2.0f, 3.0f}, false, false);
    EXPECT_FALSE (view.acquireSnapshot (frame));
    view.publish();
    ASSERT_TRUE (view.acquireSnapshot (frame));
    EXPECT_GT (frame.serial, serial);
    // Values 1, 2 and 3 come out multiplied by the 198 px height: 198, 396 and 594.
    EXPECT_EQ (frame.curves[0].ys, (std::vector<float>{198.0f, 396.0f, 594.0f}));
    EXPECT_EQ (SpectrumView::countDefinedPoints (frame.curves[0]), 3);
}

TEST (SpectrumView, DrawFrameCallsHooksInPaintingOrder)
{
    RecordingView view;
    view.drawFrame();
    // With no axes the four axis hooks are skipped, but curves, legend and border are still called
    // even when there are no curves.
    EXPECT_EQ (view.calls, (std::vector<std::string>{"curves", "legend", "border"}));

    Axis h, v;
    Curve curve;
    view.setHorizontalAxis (&h);
    view.setVerticalAxis (&v);
    view.addCurve (&curve);
    curve.setValues (std::vector<float> (10, 0.5f), false, false);
    view.publish();
    view.calls.clear();
    view.drawFrame();
    EXPECT_EQ (view.calls, (std::vector<std::string>{"hlines", "vlines", "curves", "hlabels",
                                                     "vlabels", "legend", "border"}));
    EXPECT_EQ (view.curvesSeen, 1);
    EXPECT_EQ (view.definedPointsOfFirst, 10);

    // Without a new publish the drawer keeps its last frame.
    view.calls.clear();
    view.drawFrame();
    EXPECT_EQ (view.curvesSeen, 1);
    EXPECT_EQ (view.definedPointsOfFirst, 10);
}

TEST (SpectrumView, DrawingPathDoesNotAllocate)
{
    SpectrumView view;
    TrisepSpectrum model (view, 44100.0f, 2048);
    std::vector<float> spectrum (1025, 0.01f);
    SpectrumView::Snapshot frame;
    long allocations = 0;
    for (int i = 0; i < 5; ++i)
    {
        model.updateCurves (spectrum, spectrum, spectrum);
        bool got = false;
        {
            // Only acquiring and drawing are counted, not the model update. The count covers all
            // five rounds, including the first one into an empty frame.
            trisep::test::ScopedAllocationCounter counter;
            got = view.acquireSnapshot (frame);
            view.drawFrame();
            allocations += counter.count();
        }
        EXPECT_TRUE (got);
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frame.curves.size(), 3u);
}

TEST (SpectrumView, ConcurrentPublishAndAcquireSeeWholeStates)
{
    // The writer publishes states in which every point of every curve carries the same
    // generation number; a torn read would mix generations inside one snapshot.
    SpectrumView view;
    // With a height of 1 px each point's y equals its value, so y carries the generation number.
    view.setViewSize (1, 1);
    Curve a, b;
    view.addCurve (&a);
    view.addCurve (&b);
    std::atomic<bool> done{false};
    constexpr int kGenerations = 2000;

    std::thread writer (
        [&]
        {
            std::vector<float> values;
            for (int g = 1; g <= kGenerations; ++g)
            {
                // Lengths change too, so buffers are resized while the reader works.
                values.assign ((size_t)(64 + (g % 3) * 100), (float)g);
                a.setValues (values, false, false);
                b.setValues (values, false, false);
                view.publish();
            }
            done = true;
        });

    SpectrumView::Snapshot frame;
    int taken = 0, torn = 0;
    std::uint64_t lastSerial = 0;
    bool ordered = true;
    auto check = [&]
    {
        if (!view.acquireSnapshot (frame))
            return;
        ++taken;
        // Each successful acquire must carry a higher serial than the one before it.
        ordered = ordered && frame.serial > lastSerial;
        lastSerial = frame.serial;
        // The first point of the first curve sets the expected generation. If the snapshot lacks
        // either curve, -1 makes every point present count as torn.
        const float g =
            frame.curves.size() == 2 && !frame.curves[0].ys.empty() ? frame.curves[0].ys[0] : -1.0f;
        for (const auto& c : frame.curves)
        {
            if (c.xs.size() != c.ys.size())
                ++torn;
            for (float y : c.ys)
                if (y != g)
                    ++torn;
        }
    };
    while (!done)
        check();
    writer.join();
    // One last acquire after join picks up the final publish if the loop missed it.
    check();
    EXPECT_EQ (torn, 0);
    EXPECT_TRUE (ordered);
    EXPECT_GT (taken, 0);
    EXPECT_EQ (frame.curves[1].ys.front(), (float)kGenerations); // the last state arrives
}

// On one thread the model is fed, reset to 2049 bins at 96 kHz half way through, and the view is
// resized every 40 updates, while the main thread keeps drawing.
TEST (SpectrumView, ConcurrentModelUpdatesAndDrawing)
{
    RecordingView view;
    view.setViewSize (464, 198);
    TrisepSpectrum model (view, 44100.0f, 2048);
    std::atomic<bool> done{false};

    std::thread writer (
        [&]
        {
            std::vector<float> spectrum (1025);
            for (int i = 0; i < 300; ++i)
            {
                for (size_t k = 0; k < spectrum.size(); ++k)
                    spectrum[k] = 0.001f * (float)((k + (size_t)i) % 50);
                model.updateCurves (spectrum, spectrum, spectrum);
                if (i == 150)
                {
                    model.reset (2049, 96000.0f);
                    // The spectrum grows to the new bin count before the next update.
                    spectrum.resize (2049);
                }
                if (i % 40 == 0)
                    view.setViewSize (464 + i % 7, 198);
            }
            done = true;
        });

    int frames = 0;
    while (!done)
    {
        view.drawFrame();
        ++frames;
    }
    writer.join();
    view.drawFrame();
    EXPECT_GT (frames, 0);
    EXPECT_EQ (view.curvesSeen, 3);
    // Still 256 defined points, although the view width changed and the bin count doubled.
    EXPECT_EQ (view.definedPointsOfFirst, 256);
}
