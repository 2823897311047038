#pragma once

#include "filters/RBJCoefficients.h"

namespace trisep
{
/** A double-precision cookbook filter for the crossover: a Linkwitz-Riley low-pass or
    high-pass (two identical biquads) or a single all-pass biquad, Q 0.707.

    The float FilterRBJ family loses the low end at high sample rates: with a 20 Hz cut at
    96 kHz and above, 1 + a1 + a2 is within a few float ulps of zero and the low and high bands
    no longer sum flat (off by 1 to 5 dB at 5 Hz). Coefficients and states are therefore double
    here; samples enter and leave as float. One thread at a time; every method real-time safe. */
class CrossoverSection
{
public:
    /** Kind of section. */
    enum Kind
    {
        lowPass,
        highPass,
        allPass
    };

    /** A section of the given kind; rates and frequencies in Hz. */
    CrossoverSection (Kind kind, double sampleRate, double cutoffHz);

    /** Sets both the cut frequency and the sample rate (Hz) and recomputes once; keeps history. */
    void setFrequencies (double cutoffHz, double sampleRate) noexcept;

    /** Zeros the history of both biquads; keeps the coefficients. */
    void reset() noexcept
    {
        stage1 = {};
        stage2 = {};
    }

    /** Filters numSamples samples in place. */
    void process (float* samples, int numSamples) noexcept;

    /** Filters one sample. */
    float process (float sample) noexcept;

    /** Coefficients shared by the biquads of this section. */
    const RBJCoefficients<double>& getCoefficients() const noexcept { return coeffs; }

private:
    Kind kind;
    RBJCoefficients<double> coeffs;
    BiquadState<double> stage1;
    BiquadState<double> stage2;
};
} // namespace trisep
