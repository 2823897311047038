/*
 * Computes the five normalised coefficients of a cookbook biquad for float and double. The angle,
 * sine, cosine and alpha are taken in T. Each numerator and denominator term is then formed in
 * double from them, rounded back to T and divided by a0 in T.
 */
#include "filters/RBJCoefficients.h"

#include <cmath>

namespace trisep
{
namespace
{
// The float path keeps pi at float accuracy so that its angles match the float design exactly.
template <typename T> constexpr double piFor = 3.14159265358979323846;
template <> constexpr double piFor<float> = (double)3.14159265358979323846f;
} // namespace

template <typename T>
RBJCoefficients<T> computeRBJCoefficients (int type, T cutoffHz, T sampleRateHz, T q) noexcept
{
    // Example: a 1000 Hz cut at 48000 Hz gives w = 2 * pi / 48, about 0.1309 rad; a cut at half
    // the sample rate gives w = pi, where the sine and alpha are 0.
    const T w = (T)(2.0 * piFor<T> * (double)cutoffHz / (double)sampleRateHz);
    const T s = std::sin (w);
    const T c = std::cos (w);
    // At Q 0.707 and w of about 0.1309, sin(w) is about 0.1305 and alpha is about 0.0923.
    const T alpha = s / ((T)2 * q);

    const double sd = s, cd = c, ad = alpha;
    const double gainA = 1.0; // 10^(0 dB / 40): no class exposes a gain
    // With gainA at 1, beta is 1 / q, and the peaking denominator reduces to the same 1 + alpha as
    // the low-pass and high-pass.
    const double beta = std::sqrt (gainA) / (double)q;

    // An unknown type keeps these defaults: a zero numerator over an a0 of 1.
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
    switch (type)
    {
    case rbjLowPass:
        b0 = (1.0 - cd) / 2.0;
        b1 = 1.0 - cd;
        b2 = (1.0 - cd) / 2.0;
        a0 = 1.0 + ad;
        a1 = -2.0 * cd;
        a2 = 1.0 - ad;
        break;
    case rbjHighPass:
        b0 = (1.0 + cd) / 2.0;
        b1 = -(1.0 + cd);
        b2 = (1.0 + cd) / 2.0;
        a0 = 1.0 + ad;
        a1 = -2.0 * cd;
        a2 = 1.0 - ad;
        break;
    case rbjBandPassSkirt:
        b0 = sd / 2.0;
        b1 = 0.0;
        b2 = -sd / 2.0;
        a0 = 1.0 + ad;
        a1 = -2.0 * cd;
        a2 = 1.0 - ad;
        break;
    case rbjBandPassPeak:
        b0 = ad;
        b1 = 0.0;
        b2 = -ad;
        a0 = 1.0 + ad;
        a1 = -2.0 * cd;
        a2 = 1.0 - ad;
        break;
    case rbjNotch:
        b0 = 1.0;
        b1 = -2.0 * cd;
        b2 = 1.0;
        a0 = 1.0 + ad;
        a1 = -2.0 * cd;
        a2 = 1.0 - ad;
        break;
    // The all-pass numerator is the denominator reversed (b0 = a2, b2 = a0), which keeps the
    // magnitude at 1 for every frequency.
    case rbjAllPass:
        b0 = 1.0 - ad;
        b1 = -2.0 * cd;
        b2 = 1.0 + ad;
        a0 = 1.0 + ad;
        a1 = -2.0 * cd;
        a2 = 1.0 - ad;
        break;
    case rbjPeaking:
        b0 = 1.0 + ad * gainA;
        b1 = -2.0 * cd;
        b2 = 1.0 - ad * gainA;
        a0 = 1.0 + ad / gainA;
        a1 = -2.0 * cd;
        a2 = 1.0 - ad / gainA;
        break;
    case rbjLowShelf:
        b0 = gainA * ((gainA + 1.0) - (gainA - 1.0) * cd + beta * sd);
        b1 = 2.0 * gainA * ((gainA - 1.0) - (gainA + 1.0) * cd);
        b2 = gainA * ((gainA + 1.0) - (gainA - 1.0) * cd - beta * sd);
        a0 = (gainA + 1.0) + (gainA - 1.0) * cd + beta * sd;
        a1 = -2.0 * ((gainA - 1.0) + (gainA + 1.0) * cd);
        a2 = (gainA + 1.0) + (gainA - 1.0) * cd - beta * sd;
        break;
    case rbjHighShelf:
        b0 = gainA * ((gainA + 1.0) + (gainA - 1.0) * cd + beta * sd);
        b1 = -2.0 * gainA * ((gainA - 1.0) + (gainA + 1.0) * cd);
        b2 = gainA * ((gainA + 1.0) + (gainA - 1.0) * cd - beta * sd);
        a0 = (gainA + 1.0) - (gainA - 1.0) * cd + beta * sd;
        a1 = 2.0 * ((gainA - 1.0) - (gainA + 1.0) * cd);
        a2 = (gainA + 1.0) - (gainA - 1.0) * cd - beta * sd;
        break;
    default:
        break;
    }

    // BiquadState has no a0 term, so each coefficient must be divided by it here; for the 1000 Hz
    // low-pass example a0 is about 1.0923.
    const T norm = (T)a0;
    RBJCoefficients<T> out;
    out.b0 = (T)b0 / norm;
    out.b1 = (T)b1 / norm;
    out.b2 = (T)b2 / norm;
    out.a1 = (T)a1 / norm;
    out.a2 = (T)a2 / norm;
    return out;
}

// The template is defined only in this file, so these two instantiations are the only ones that
// link.
template RBJCoefficients<float> computeRBJCoefficients (int, float, float, float) noexcept;
template RBJCoefficients<double> computeRBJCoefficients (int, double, double, double) noexcept;
} // namespace trisep
