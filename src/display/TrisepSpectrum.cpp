/*
 * Builds and drives the spectrum display's model: two axes with their tick builders and three
 * curves, each fed by its own SmoothCurveDB. The constructor attaches axes and curves to the view,
 * reset re-targets them to a new rate and bin count, and updateCurves pushes three spectra through
 * the smoothers. Each of these paths ends in one publish. The curves' y scale uses exactly the
 * smoothers' decibel range, so each SmoothCurveDB hands its normalised decibel history straight to
 * its curve.
 */
#include "display/TrisepSpectrum.h"

#include "display/SpectrumView.h"

#include <cmath>

namespace trisep
{
namespace
{
// One ulp above the float nearest 0.0014 (bit pattern 0x3AB78035): the 1.4 ms-per-sample time
// base of the smoothing law.
constexpr float kSmoothTimeBase = 0.0014000000664964318f;
// Legend text colour shared by all three curves, RGBA 0-255.
constexpr std::array<int, 4> kLegendColour = {170, 170, 170, 255};
} // namespace

float TrisepSpectrum::smoothFactorFor (float sampleRate) noexcept
{
    // product is the rate times the time base, and the factor is exp(-2π / product). At 48 kHz,
    // product is 67.2 and the factor about 0.9107; a higher rate gives a factor closer to 1.
    const float product = sampleRate * kSmoothTimeBase;
    return (float)std::exp (-6.283185308 / (double)product);
}

TrisepSpectrum::TrisepSpectrum (SpectrumView& view_, float sampleRate, int bufferSize)
    : view (view_)
{
    horizontalAxis = std::make_unique<Axis>();
    freqAxis = std::make_unique<FreqAxis>();
    verticalAxis = std::make_unique<Axis>();
    ampAxis = std::make_unique<AmpAxis>();
    // Each set call already publishes once; the axes are attached before their tick builders are
    // initialised with them.
    view.setHorizontalAxis (horizontalAxis.get());
    view.setVerticalAxis (verticalAxis.get());
    freqAxis->init (horizontalAxis.get(), bufferSize, sampleRate);
    freqAxis->reset (bufferSize, sampleRate);
    ampAxis->init (verticalAxis.get(), minDB, maxDB);

    // The 44.1 kHz factor whatever the rate: the first reset brings the rate's own.
    const float initialFactor = (float)std::exp (-0.101768466750648);
    auto makeCurve = [&] (const char* name)
    {
        auto curve = std::make_unique<Curve>();
        curve->setXScale (ScaleKind::LogOffset, 0.0f, 0.5f * sampleRate);
        curve->setYScale (ScaleKind::Decibel, minDB, maxDB);
        curve->setDescription (name, kLegendColour);
        return curve;
    };
    noiseCurve = makeCurve ("noise");
    noiseCurve->setColour (128, 128, 128);
    noiseCurve->setFill (true);
    noiseCurve->setFillColour (128, 128, 128, 127);
    noiseCurve->setLineWidth (2.0f);
    sinesCurve = makeCurve ("sines");
    sinesCurve->setColour (255, 0, 255);
    sinesCurve->setFill (true);
    sinesCurve->setFillColour (255, 0, 255, 127);
    sinesCurve->setLineWidth (1.5f);
    outCurve = makeCurve ("out");
    outCurve->setColour (200, 200, 255);
    outCurve->setFill (false);
    outCurve->setLineWidth (1.5f);

    // The default value is minDB, so every band starts at the floor of the range, and that range
    // equals the curve's y scale.
    noiseCurveDB = std::make_unique<SmoothCurveDB> (*noiseCurve, initialFactor, minDB, minDB, maxDB,
                                                    sampleRate);
    sinesCurveDB = std::make_unique<SmoothCurveDB> (*sinesCurve, initialFactor, minDB, minDB, maxDB,
                                                    sampleRate);
    outCurveDB =
        std::make_unique<SmoothCurveDB> (*outCurve, initialFactor, minDB, minDB, maxDB, sampleRate);

    int width = 0, height = 0;
    view.getViewSize (width, height);
    // addCurve also passes the view size and publishes each time; the final publish below covers
    // the fully built state.
    for (Curve* curve : {noiseCurve.get(), sinesCurve.get(), outCurve.get()})
    {
        curve->setViewSize ((float)width, (float)height);
        view.addCurve (curve);
    }
    view.publish();
}

TrisepSpectrum::~TrisepSpectrum()
{
    // Tick builders go before the axes they were given, and each smoother before the curve it
    // holds a reference to.
    freqAxis.reset();
    ampAxis.reset();
    horizontalAxis.reset();
    verticalAxis.reset();
    noiseCurveDB.reset();
    noiseCurve.reset();
    sinesCurveDB.reset();
    sinesCurve.reset();
    outCurveDB.reset();
    outCurve.reset();
}

void TrisepSpectrum::reset (int bufferSize, float sampleRate)
{
    // The negated comparison also rejects NaN, which fails every comparison; an infinite rate
    // fails isfinite.
    if (!(sampleRate > 0.0f) || !std::isfinite (sampleRate) || bufferSize < 1)
        return;
    freqAxis->reset (bufferSize, sampleRate);
    // All three curves span 0 Hz to the new half sample rate on the log-offset scale, as in the
    // constructor.
    for (Curve* curve : {noiseCurve.get(), sinesCurve.get(), outCurve.get()})
        curve->setXScale (ScaleKind::LogOffset, 0.0f, 0.5f * sampleRate);
    // Every smoother gets the same rate-derived factor and restarts its average; the new rate
    // places the bands from the next update on.
    const float factor = smoothFactorFor (sampleRate);
    noiseCurveDB->reset (sampleRate, factor);
    sinesCurveDB->reset (sampleRate, factor);
    outCurveDB->reset (sampleRate, factor);
    view.publish();
}

void TrisepSpectrum::updateCurves (const std::vector<float>& noise, const std::vector<float>& sines,
                                   const std::vector<float>& out)
{
    noiseCurveDB->setValues (noise);
    sinesCurveDB->setValues (sines);
    outCurveDB->setValues (out);
    // One publish after all three updates, so a frame never shows one curve newer than the others.
    view.publish();
}
} // namespace trisep
