#pragma once

#include "display/AmpAxis.h"
#include "display/Axis.h"
#include "display/Curve.h"
#include "display/FreqAxis.h"
#include "display/SmoothCurveDB.h"

#include <memory>
#include <vector>

namespace trisep
{
class SpectrumView;

/** The model behind the editor's spectrum display: a frequency and an amplitude axis and the
    smoothed "noise", "sines" and "out" curves, attached to a SpectrumView.

    Message thread only: construction, reset, updateCurves and destruction. Each of them ends
    with SpectrumView::publish(), so the drawing thread sees every update as one snapshot. */
class TrisepSpectrum
{
public:
    /** Builds the axes and curves for sampleRate (Hz) and bufferSize (bins per spectrum) and
        attaches them to view, which is not owned and must outlive this object. */
    TrisepSpectrum (SpectrumView& view, float sampleRate, int bufferSize);
    ~TrisepSpectrum();

    /** Re-targets axes and curves to a new bin count and sample rate (Hz); the averages restart
        from the floor and the smoothing factor follows the rate. Ignored unless sampleRate is
        finite and positive and bufferSize at least 1. */
    void reset (int bufferSize, float sampleRate);

    /** One display update with three linear magnitude spectra (bins 0 Hz .. sampleRate / 2). */
    void updateCurves (const std::vector<float>& noise, const std::vector<float>& sines,
                       const std::vector<float>& out);

    /** Weight of the old value in the average for a sample rate in Hz (0.90324 at 44.1 kHz). */
    static float smoothFactorFor (float sampleRate) noexcept;

    /** Decibel range of the curves. */
    static constexpr float minDB = -119.0f;
    static constexpr float maxDB = 10.0f; // top of the curves' range

    /** The "noise" curve. */
    const Curve& getNoiseCurve() const noexcept { return *noiseCurve; }
    /** The "sines" curve. */
    const Curve& getSinesCurve() const noexcept { return *sinesCurve; }
    /** The "out" curve. */
    const Curve& getOutCurve() const noexcept { return *outCurve; }
    /** Smoother of the "noise" curve. */
    const SmoothCurveDB& getNoiseCurveDB() const noexcept { return *noiseCurveDB; }
    /** Smoother of the "sines" curve. */
    const SmoothCurveDB& getSinesCurveDB() const noexcept { return *sinesCurveDB; }
    /** Smoother of the "out" curve. */
    const SmoothCurveDB& getOutCurveDB() const noexcept { return *outCurveDB; }
    /** Tick builder of the frequency axis. */
    const FreqAxis& getFreqAxis() const noexcept { return *freqAxis; }
    /** Tick builder of the amplitude axis. */
    const AmpAxis& getAmpAxis() const noexcept { return *ampAxis; }
    /** The owned frequency axis. */
    const Axis& getHorizontalAxis() const noexcept { return *horizontalAxis; }
    /** The owned amplitude axis. */
    const Axis& getVerticalAxis() const noexcept { return *verticalAxis; }

private:
    SpectrumView& view;
    std::unique_ptr<AmpAxis> ampAxis;
    std::unique_ptr<Axis> horizontalAxis;
    std::unique_ptr<FreqAxis> freqAxis;
    std::unique_ptr<Axis> verticalAxis;
    std::unique_ptr<Curve> noiseCurve;
    std::unique_ptr<SmoothCurveDB> noiseCurveDB;
    std::unique_ptr<Curve> sinesCurve;
    std::unique_ptr<SmoothCurveDB> sinesCurveDB;
    std::unique_ptr<Curve> outCurve;
    std::unique_ptr<SmoothCurveDB> outCurveDB;
};
} // namespace trisep
