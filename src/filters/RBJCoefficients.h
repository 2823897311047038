#pragma once

namespace trisep
{
/** Response of a cookbook biquad; the numbering is the one stored in FilterType fields. */
enum RBJType
{
    rbjLowPass = 0,
    rbjHighPass = 1,
    rbjBandPassSkirt = 2,
    rbjBandPassPeak = 3,
    rbjNotch = 4,
    rbjAllPass = 5,
    rbjPeaking = 6,
    rbjLowShelf = 7,
    rbjHighShelf = 8
};

/** Five coefficients already divided by a0 (the feedback ones enter with a minus sign). */
template <typename T> struct RBJCoefficients
{
    T b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

/** Direct form I history of one biquad section: last two inputs and outputs. */
template <typename T> struct BiquadState
{
    T x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    /** Filters one sample with the given coefficients; real-time safe. */
    T process (T x, const RBJCoefficients<T>& c) noexcept
    {
        const T y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

/** Cookbook coefficients for a type (RBJType), cut frequency and sample rate in Hz, and Q, at
    a gain of 0 dB for the peaking and shelving types. For float the angle is rounded from a
    double product with pi at float accuracy, sine and cosine are taken in float, the numerator
    and denominator terms are formed in double and rounded, and the division by a0 is done in
    float. For double every step stays in double. Unknown types give a filter passing silence.
    Real-time safe. */
template <typename T>
RBJCoefficients<T> computeRBJCoefficients (int type, T cutoffHz, T sampleRateHz, T q) noexcept;

extern template RBJCoefficients<float> computeRBJCoefficients (int, float, float, float) noexcept;
extern template RBJCoefficients<double> computeRBJCoefficients (int, double, double,
                                                                double) noexcept;
} // namespace trisep
