/*
 * Checks TrisepSpectrum, which equips a SpectrumView with a frequency axis, an amplitude axis and
 * three curves (noise, sines and out) fed through smoothed decibel averages. The tests cover the
 * curves' names, colours, fill and line widths, and their shared log-offset x scale up to half the
 * rate and decibel y scale from -119 to 10. They also cover the rate-dependent smoothing factor,
 * and how reset retargets axes, curves and averages while refusing bad arguments. Updates are
 * checked to converge geometrically and to reach the view as a published snapshot, even when bins
 * hold NaN or infinity.
 */
#include "display/TrisepSpectrum.h"
#include "display/SpectrumView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace trisep;

namespace
{
// Every bin holds the same amplitude, 10^(db/20).
std::vector<float> flatSpectrum (size_t bins, float db)
{
    return std::vector<float> (bins, std::pow (10.0f, db / 20.0f));
}
} // namespace

TEST (TrisepSpectrum, BuildsAxesAndThreeStyledCurves)
{
    SpectrumView view;
    view.setViewSize (464, 198);
    TrisepSpectrum model (view, 48000.0f, 2048);

    // Curves are registered in the order noise, sines, out, and snapshots list them in that order
    // too.
    ASSERT_EQ (view.getCurves().size(), 3u);
    EXPECT_EQ (view.getCurves()[0], &model.getNoiseCurve());
    EXPECT_EQ (view.getCurves()[1], &model.getSinesCurve());
    EXPECT_EQ (view.getCurves()[2], &model.getOutCurve());
    EXPECT_EQ (view.getHorizontalAxis(), &model.getHorizontalAxis());
    EXPECT_EQ (view.getVerticalAxis(), &model.getVerticalAxis());

    const Curve& noise = model.getNoiseCurve();
    const Curve& sines = model.getSinesCurve();
    const Curve& out = model.getOutCurve();
    EXPECT_EQ (noise.getName(), "noise");
    EXPECT_EQ (sines.getName(), "sines");
    EXPECT_EQ (out.getName(), "out");
    EXPECT_EQ (noise.getDescriptionColour(), (std::array<int, 4>{170, 170, 170, 255}));
    EXPECT_TRUE (noise.getFill());
    EXPECT_TRUE (sines.getFill());
    EXPECT_FALSE (out.getFill());
    EXPECT_FLOAT_EQ (noise.getColour()[0], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ (noise.getFillColour()[3], 127.0f / 255.0f);
    EXPECT_EQ (sines.getColour(), (std::array<float, 4>{1.0f, 0.0f, 1.0f, 1.0f}));
    EXPECT_FLOAT_EQ (sines.getFillColour()[3], 127.0f / 255.0f);
    EXPECT_FLOAT_EQ (out.getColour()[0], 200.0f / 255.0f);
    EXPECT_EQ (out.getColour()[2], 1.0f);
    EXPECT_EQ (out.getFillColour(), (std::array<float, 4>{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ (noise.getLineWidth(), 2.0f);
    EXPECT_EQ (sines.getLineWidth(), 1.5f);
    EXPECT_EQ (out.getLineWidth(), 1.5f);
    for (const Curve* c : {&noise, &sines, &out})
    {
        EXPECT_EQ (c->getXScale().kind, ScaleKind::LogOffset);
        // The x scale ends at half of the 48 kHz rate.
        EXPECT_EQ (c->getXScale().maxValue, 24000.0f);
        EXPECT_EQ (c->getYScale().kind, ScaleKind::Decibel);
        EXPECT_EQ (c->getYScale().minValue, -119.0f);
        EXPECT_EQ (c->getYScale().maxValue, 10.0f);
        EXPECT_EQ (c->getViewWidth(), 464.0f);
    }
    // The 44.1 kHz factor whatever the rate until the first reset.
    EXPECT_NEAR (model.getOutCurveDB().getAverage().getSmoothFactor(), 0.90324f, 1e-5f);
    EXPECT_EQ (model.getAmpAxis().getMinDB(), -119.0f);
    EXPECT_EQ (model.getVerticalAxis().getTicks()[3].label, "-100dB");
}

TEST (TrisepSpectrum, DefaultGeometryLabelsUpToNyquist)
{
    SpectrumView view;
    TrisepSpectrum model (view, 44100.0f, 2048);
    // With 2048 at 44.1 kHz the shown maximum is half the rate, 22050 Hz.
    EXPECT_EQ (model.getFreqAxis().getMaxShownHz(), 22050.0f);
    EXPECT_EQ (model.getHorizontalAxis().getMaxValue(), 22050.0f);
}

TEST (TrisepSpectrum, SmoothingFactorFollowsTheRate)
{
    // Pins the exact bit pattern that this float literal rounds to.
    float base = 0.0014000000664964318f;
    std::uint32_t bits = 0;
    std::memcpy (&bits, &base, sizeof (bits));
    EXPECT_EQ (bits, 0x3AB78035u);

    // The expected factors fit exp(-0.101768 · 44100 / rate). At 96 kHz the exponent is -0.04675,
    // giving 0.95433, so a higher rate gives a factor closer to 1.
    EXPECT_NEAR (TrisepSpectrum::smoothFactorFor (44100.0f), 0.90324f, 1e-5f);
    EXPECT_NEAR (TrisepSpectrum::smoothFactorFor (48000.0f), 0.91074f, 1e-5f);
    EXPECT_NEAR (TrisepSpectrum::smoothFactorFor (96000.0f), 0.95433f, 1e-5f);
    // At 44.1 kHz the result must equal this float exactly, not just to five digits.
    EXPECT_EQ (TrisepSpectrum::smoothFactorFor (44100.0f), (float)std::exp (-0.101768466750648));
}

TEST (TrisepSpectrum, ResetRetargetsAxesCurvesAndAverages)
{
    SpectrumView view;
    TrisepSpectrum model (view, 44100.0f, 2048);
    model.updateCurves (flatSpectrum (1025, -20.0f), flatSpectrum (1025, -20.0f),
                        flatSpectrum (1025, -20.0f));

    model.reset (1025, 44100.0f);
    // 22028.5 = 22050 · 1024 / 1025.
    EXPECT_NEAR (model.getFreqAxis().getMaxShownHz(), 22028.5f, 0.05f);
    std::vector<float> history;
    model.getSinesCurveDB().getAverage().getValuesDB (history);
    // All 256 bands read 0, the floor position, after the reset.
    EXPECT_EQ (history, std::vector<float> (256, 0.0f)); // back to the floor

    model.reset (2049, 96000.0f);
    EXPECT_EQ (model.getHorizontalAxis().getMaxValue(), 48000.0f);
    // At 96 kHz the axis runs to 48 kHz; tick 30 is labelled 40KHz and tick 34 has no label.
    EXPECT_EQ (model.getHorizontalAxis().getTicks()[30].label, "40KHz");
    EXPECT_EQ (model.getHorizontalAxis().getTicks()[34].label, "");
    EXPECT_EQ (model.getNoiseCurve().getXScale().maxValue, 48000.0f);
    EXPECT_EQ (model.getOutCurveDB().getSampleRate(), 96000.0f);
    EXPECT_NEAR (model.getOutCurveDB().getAverage().getSmoothFactor(), 0.95433f, 1e-5f);

    // Bad arguments leave the geometry alone.
    model.reset (0, 48000.0f);
    // A NaN rate and a negative rate are refused just like a bin count of 0.
    model.reset (1025, std::numeric_limits<float>::quiet_NaN());
    model.reset (1025, -44100.0f);
    EXPECT_EQ (model.getHorizontalAxis().getMaxValue(), 48000.0f);
    EXPECT_EQ (model.getOutCurveDB().getSampleRate(), 96000.0f);
}

TEST (TrisepSpectrum, ConstantSpectrumConvergesGeometrically)
{
    SpectrumView view;
    view.setViewSize (464, 198);
    TrisepSpectrum model (view, 44100.0f, 2048);
    // The reset brings back the 44.1 kHz factor, 0.90324, with the history at the floor.
    model.reset (1025, 44100.0f);
    const auto level = flatSpectrum (1025, -29.0f); // 90 dB above the floor
    // -29 dB lies 90 dB above -119, which is 90/129 of 198 px, about 138.1 px.
    const float target = 198.0f * 90.0f / 129.0f;
    int updates = 0;
    // Band 128 (mid screen) lies well inside the bins, where the filter bank has unit area.
    while (updates < 100)
    {
        model.updateCurves (level, level, level);
        ++updates;
        // Stops once the gap is within 10%; starting from the floor, the gap after n updates is
        // 0.90324^n of the target.
        if (target - model.getOutCurve().getYs()[128] <= 0.1f * target)
            break;
    }
    EXPECT_EQ (updates, 23); // 0.90324^23 < 0.1 < 0.90324^22
}

TEST (TrisepSpectrum, UpdatesArePublishedAndSurviveBadMagnitudes)
{
    SpectrumView view;
    view.setViewSize (464, 198);
    TrisepSpectrum model (view, 44100.0f, 2048);
    SpectrumView::Snapshot frame;
    // Takes whatever the setup published, so a later successful acquire can only come from
    // updateCurves.
    view.acquireSnapshot (frame);

    auto spectrum = flatSpectrum (1025, -40.0f);
    spectrum[100] = std::numeric_limits<float>::quiet_NaN();
    spectrum[900] = std::numeric_limits<float>::infinity();
    model.updateCurves (spectrum, spectrum, spectrum);
    ASSERT_TRUE (view.acquireSnapshot (frame));
    ASSERT_EQ (frame.curves.size(), 3u);
    EXPECT_EQ (frame.curves[0].name, "noise");
    EXPECT_EQ (frame.width, 464);
    EXPECT_EQ (frame.horizontalAxis.ticks.size(), 39u);
    EXPECT_EQ (frame.verticalAxis.ticks.size(), 11u);
    for (const auto& c : frame.curves)
    {
        // Every point defined and finite: the bad bins read as the floor, not as NaN.
        EXPECT_EQ (SpectrumView::countDefinedPoints (c), 256);
        for (float y : c.ys)
            ASSERT_TRUE (std::isfinite (y));
    }
}
