/*
 * Checks the RBJ biquad design and its two filter classes. computeRBJCoefficients is compared, for
 * nine types, with cookbook formulas written independently in double. FilterRBJ2X is tested as a
 * low/high pair that must sum flat, and FilterTransparentRBJ2X as an all-pass. Both must give
 * exact zeros on silence, give the same output per block as per sample, and keep their history
 * when a setter runs. Filters are judged either by the response computed from their coefficients
 * or by correlating a filtered sine.
 */
#include "filters/FilterRBJ.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

using namespace trisep;

namespace
{
// Holds the coefficients divided by a0, so the denominator's leading term is taken as 1, as
// response assumes.
struct Coeffs
{
    double b0, b1, b2, a1, a2;
};

// The cookbook formulas written out independently, in double, with the gain parameter A kept
// general so that the shelves are checked against their full form at A = 1.
Coeffs cookbook (int type, double f, double fs, double q)
{
    const double pi = 3.14159265358979323846;
    const double w = 2.0 * pi * f / fs, s = std::sin (w), c = std::cos (w);
    // At A = 1 the numerators of the peaking and both shelf cases equal their denominators, so
    // each has a gain of exactly 1.
    const double alpha = s / (2.0 * q), A = 1.0, beta = std::sqrt (A) / q;
    double b0 = 0, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    // The type numbers follow coeffTypeName: 0 low-pass to 5 all-pass, 6 peaking, 7 low shelf, 8
    // high shelf. Any other type leaves the numerator at zero and a0 at 1.
    switch (type)
    {
    case 0:
        b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
        break;
    case 1:
        b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2, a0 = 1 + alpha, a1 = -2 * c,
        a2 = 1 - alpha;
        break;
    case 2:
        // With the constant skirt gain form, the peak gain equals q.
        b0 = q * alpha, b1 = 0, b2 = -q * alpha, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
        break;
    case 3:
        b0 = alpha, b1 = 0, b2 = -alpha, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
        break;
    case 4:
        b0 = 1, b1 = -2 * c, b2 = 1, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
        break;
    case 5:
        b0 = 1 - alpha, b1 = -2 * c, b2 = 1 + alpha, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
        break;
    case 6:
        b0 = 1 + alpha * A, b1 = -2 * c, b2 = 1 - alpha * A, a0 = 1 + alpha / A, a1 = -2 * c,
        a2 = 1 - alpha / A;
        break;
    case 7:
        b0 = A * ((A + 1) - (A - 1) * c + beta * s), b1 = 2 * A * ((A - 1) - (A + 1) * c);
        b2 = A * ((A + 1) - (A - 1) * c - beta * s), a0 = (A + 1) + (A - 1) * c + beta * s;
        a1 = -2 * ((A - 1) + (A + 1) * c), a2 = (A + 1) + (A - 1) * c - beta * s;
        break;
    case 8:
        b0 = A * ((A + 1) + (A - 1) * c + beta * s), b1 = -2 * A * ((A - 1) + (A + 1) * c);
        b2 = A * ((A + 1) + (A - 1) * c - beta * s), a0 = (A + 1) - (A - 1) * c + beta * s;
        a1 = 2 * ((A - 1) - (A + 1) * c), a2 = (A + 1) - (A - 1) * c - beta * s;
        break;
    default:
        break;
    }
    // Dividing every coefficient by a0 gives the form with a leading denominator term of 1.
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// Transfer function of one biquad at frequency f.
std::complex<double> response (const RBJCoefficients<float>& k, double f, double fs)
{
    // z is e^(−jw), the one-sample delay on the unit circle, so b1·z and b2·z·z are the one- and
    // two-sample delayed terms.
    const std::complex<double> z = std::polar (1.0, -2.0 * 3.14159265358979323846 * f / fs);
    const double b0 = k.b0, b1 = k.b1, b2 = k.b2, a1 = k.a1, a2 = k.a2;
    return (b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z);
}

// Magnitude of a cascade of `sections` identical biquads at frequency f.
double magnitude (const RBJCoefficients<float>& k, int sections, double f, double fs)
{
    // Cascaded identical sections multiply their magnitudes: two sections at −3 dB each give −6
    // dB.
    return std::pow (std::abs (response (k, f, fs)), sections);
}

// Steady-state amplitude of a filtered sine, read by correlation over whole cycles.
template <typename Filter> double sineGain (Filter& filter, double f, double fs)
{
    // 0.2 s to settle and 0.2 s to measure, which is 8820 samples each at 44.1 kHz.
    const int settle = (int)(0.2 * fs), window = (int)(0.2 * fs);
    // The tone is moved to whole cycles in the window, at least one: 100 Hz at 44.1 kHz is 20
    // cycles, so it stays exactly 100 Hz.
    const double cycles = std::max (1.0, std::round (f * window / fs));
    const double fw = cycles * fs / window;
    double sc = 0, cc = 0;
    for (int n = 0; n < settle + window; ++n)
    {
        const double ph = 2.0 * 3.14159265358979323846 * fw * n / fs;
        const float y = filter.process ((float)std::sin (ph));
        if (n >= settle)
            sc += y * std::sin (ph), cc += y * std::cos (ph);
    }
    // Over whole cycles, y = G·sin(ph + φ) gives sine and cosine sums whose hypotenuse is
    // G·window/2, so this returns G.
    return 2.0 * std::hypot (sc, cc) / window;
}
} // namespace

struct CoeffCase
{
    int type;
    float f, fs, q;
};

static const char* coeffTypeName (int type)
{
    static const char* const names[] = {"LowPass",      "HighPass", "BandPassSkirt",
                                        "BandPassPeak", "Notch",    "AllPass",
                                        "Peaking",      "LowShelf", "HighShelf"};
    // Types outside 0 to 8 print as UnknownType instead of reading past the table.
    return type >= 0 && type < 9 ? names[type] : "UnknownType";
}

void PrintTo (const CoeffCase& c, std::ostream* os)
{
    *os << coeffTypeName (c.type) << " " << c.f << " Hz at " << c.fs << " Hz, Q " << c.q;
}

static std::string coeffCaseName (const ::testing::TestParamInfo<CoeffCase>& info)
{
    // Gives names such as LowPass_1000Hz_at44100Hz; no two cases may share type, frequency and
    // rate, since GoogleTest rejects duplicate test names.
    return std::string (coeffTypeName (info.param.type)) + "_" +
           std::to_string ((int)info.param.f) + "Hz_at" + std::to_string ((int)info.param.fs) +
           "Hz";
}

class RBJCoefficientTable : public ::testing::TestWithParam<CoeffCase>
{
};

TEST_P (RBJCoefficientTable, FloatAndDoubleMatchCookbook)
{
    const auto p = GetParam();
    const Coeffs ref = cookbook (p.type, p.f, p.fs, p.q);
    const auto cf = computeRBJCoefficients<float> (p.type, p.f, p.fs, p.q);
    const auto cd = computeRBJCoefficients<double> (p.type, p.f, p.fs, p.q);
    const double refs[] = {ref.b0, ref.b1, ref.b2, ref.a1, ref.a2};
    const float fl[] = {cf.b0, cf.b1, cf.b2, cf.a1, cf.a2};
    const double db[] = {cd.b0, cd.b1, cd.b2, cd.a1, cd.a2};
    for (int i = 0; i < 5; ++i)
    {
        // Float sine/cosine and three float roundings: a few ulps of the largest term (~2).
        EXPECT_NEAR (fl[i], refs[i], 4e-6 * (1.0 + std::abs (refs[i]))) << "coefficient " << i;
        // The double design must match to 1e-12 absolute, with no scaling by the coefficient's
        // size.
        EXPECT_NEAR (db[i], refs[i], 1e-12) << "coefficient " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cookbook, RBJCoefficientTable,
    ::testing::Values (
        CoeffCase{0, 1000.0f, 44100.0f, 0.707f}, CoeffCase{1, 1000.0f, 44100.0f, 0.707f},
        CoeffCase{0, 20.0f, 48000.0f, 0.707f}, CoeffCase{1, 15000.0f, 96000.0f, 0.707f},
        CoeffCase{2, 2500.0f, 44100.0f, 2.0f}, CoeffCase{3, 2500.0f, 44100.0f, 0.5f},
        CoeffCase{4, 60.0f, 48000.0f, 4.0f}, CoeffCase{5, 440.0f, 44100.0f, 0.707f},
        CoeffCase{5, 18000.0f, 192000.0f, 1.3f}, CoeffCase{6, 1000.0f, 44100.0f, 1.0f},
        CoeffCase{7, 300.0f, 44100.0f, 0.707f}, CoeffCase{8, 8000.0f, 44100.0f, 0.707f}),
    coeffCaseName);

TEST (FilterRBJ, AngleUsesFloatPiAndFloatTrig)
{
    // w rounded from double with pi at float accuracy, then float sin/cos; low-pass b1 = 1 - c
    // exactly as the float design gives it.
    const float w = (float)(2.0 * (double)3.14159265358979323846f * 1000.0 / 44100.0);
    const float c = std::cos (w);
    const float alpha = std::sin (w) / (2.0f * 0.707f);
    // Because equality is exact, the design must round the same way: a0 summed in double and
    // rounded once to float, then a float division.
    const float a0 = (float)(1.0 + (double)alpha);
    const auto k = computeRBJCoefficients<float> (rbjLowPass, 1000.0f, 44100.0f, 0.707f);
    EXPECT_EQ (k.b1, (float)(1.0 - (double)c) / a0);
    EXPECT_EQ (k.a1, (float)(-2.0 * (double)c) / a0);
}

TEST (FilterRBJ, FamilyUsesQ0707AndSharedCoefficients)
{
    const auto expected = computeRBJCoefficients<float> (rbjHighPass, 500.0f, 48000.0f, 0.707f);
    // The constructor takes no Q, so it must use 0.707, as the expected coefficients show.
    FilterRBJ2X hp (rbjHighPass, 48000.0f, 500.0f);
    EXPECT_EQ (hp.getCoefficients().b0, expected.b0);
    EXPECT_EQ (hp.getCoefficients().a2, expected.a2);
    FilterTransparentRBJ2X ap (48000.0f, 500.0f);
    const auto apExpected = computeRBJCoefficients<float> (rbjAllPass, 500.0f, 48000.0f, 0.707f);
    EXPECT_EQ (ap.getCoefficients().b0, apExpected.b0);
    EXPECT_EQ (ap.getCoefficients().b2, apExpected.b2);

    // The final coefficients must match 900 Hz, 44.1 kHz and Q 2 together, so each setter must
    // recompute from all of the current settings.
    ap.setQFactor (2.0f);
    ap.setCutoffFreq (900.0f);
    ap.setSampleRate (44100.0f);
    const auto moved = computeRBJCoefficients<float> (rbjAllPass, 900.0f, 44100.0f, 2.0f);
    EXPECT_EQ (ap.getCoefficients().b0, moved.b0);
    EXPECT_EQ (ap.getCutoffFreq(), 900.0f);
    EXPECT_EQ (ap.getSampleRate(), 44100.0f);
}

TEST (FilterRBJ, SilenceGivesExactZeros)
{
    FilterRBJ2X lp (rbjLowPass, 44100.0f, 1000.0f);
    FilterTransparentRBJ2X ap (44100.0f, 1000.0f);
    // Silence into a fresh filter must give bit-exact zeros, not merely tiny values.
    std::vector<float> a (512, 0.0f), b (512, 0.0f);
    lp.process (a);
    ap.process (b);
    for (size_t i = 0; i < a.size(); ++i)
    {
        ASSERT_EQ (a[i], 0.0f);
        ASSERT_EQ (b[i], 0.0f);
    }
}

TEST (FilterRBJ, LinkwitzRileyPairPassesStopsAndSumsFlat)
{
    const float fs = 44100.0f;
    // All four filters cut at 1000 Hz; the 100 and 10k in their names are the test tones, a decade
    // below and a decade above the cut.
    FilterRBJ2X lp100 (rbjLowPass, fs, 1000.0f), hp100 (rbjHighPass, fs, 1000.0f);
    FilterRBJ2X lp10k (rbjLowPass, fs, 1000.0f), hp10k (rbjHighPass, fs, 1000.0f);
    EXPECT_NEAR (sineGain (lp100, 100.0, fs), 1.0, 1e-3);
    EXPECT_LT (sineGain (hp100, 100.0, fs), 1e-3); // at least 60 dB down
    EXPECT_LT (sineGain (lp10k, 10000.0, fs), 1e-3);
    EXPECT_NEAR (sineGain (hp10k, 10000.0, fs), 1.0, 1e-3);

    const auto l = lp100.getCoefficients(), h = hp100.getCoefficients();
    // Steps by a factor of 1.3 from 10 Hz to just under Nyquist, which gives 30 points.
    for (double f = 10.0; f < 0.5 * fs; f *= 1.3)
    {
        // Squaring each response models two identical sections in series. The complex sum keeps
        // the phase, so a phase mismatch between low and high would show as a dip.
        const auto sum = std::pow (response (l, f, fs), 2) + std::pow (response (h, f, fs), 2);
        // Q 0.707 instead of 1/sqrt(2) leaves a dip of about 0.0025 dB around the cut.
        EXPECT_NEAR (20.0 * std::log10 (std::abs (sum)), 0.0, 5e-3) << f << " Hz";
    }
}

TEST (FilterRBJ, AllPassKeepsMagnitudeAndInvertsAtCut)
{
    const float fs = 48000.0f, cut = 2000.0f;
    FilterTransparentRBJ2X ap (fs, cut);
    for (double f : {50.0, 500.0, 2000.0, 9000.0, 20000.0})
        EXPECT_NEAR (magnitude (ap.getCoefficients(), 1, f, fs), 1.0, 1e-5) << f;

    // A sine at the cut comes out inverted once settled.
    FilterTransparentRBJ2X run (fs, cut);
    // One second at 48 kHz; only the second half is checked, after the start-up transient.
    const int n = 48000;
    double err = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const float x = (float)std::sin (2.0 * 3.14159265358979323846 * cut * i / fs);
        const float y = run.process (x);
        if (i > n / 2)
            err = std::max (err, (double)std::abs (y + x));
    }
    EXPECT_LT (err, 2e-3);
}

TEST (FilterRBJ, BlockEqualsPerSampleAndSettersKeepHistory)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x (3000);
    for (auto& v : x)
        v = dist (rng);

    FilterRBJ2X blockF (rbjLowPass, 44100.0f, 3000.0f), sampleF (rbjLowPass, 44100.0f, 3000.0f);
    FilterTransparentRBJ2X blockA (44100.0f, 3000.0f), sampleA (44100.0f, 3000.0f);
    // Copies of x, so block processing runs in place on the same input that the per-sample filters
    // receive.
    std::vector<float> yf (x), ya (x);
    blockF.process (yf);
    blockA.process (ya);
    for (size_t i = 0; i < x.size(); ++i)
    {
        // Bit-for-bit equality: the block path must do the same arithmetic, in the same order, as
        // the per-sample process.
        ASSERT_EQ (yf[i], sampleF.process (x[i])) << i;
        ASSERT_EQ (ya[i], sampleA.process (x[i])) << i;
    }

    // A low-pass settled on DC reads ~1; the first sample after a change of cut, Q or rate must
    // continue from there (a cleared history would start near b0, far below 0.1).
    FilterRBJ2X lp (rbjLowPass, 44100.0f, 500.0f);
    float y = 0.0f;
    for (int i = 0; i < 4000; ++i)
        y = lp.process (1.0f);
    ASSERT_NEAR (y, 1.0f, 1e-4f);
    lp.setCutoffFreq (600.0f);
    EXPECT_GT (lp.process (1.0f), 0.99f);
    lp.setQFactor (0.8f);
    EXPECT_GT (lp.process (1.0f), 0.99f);
    lp.setSampleRate (48000.0f);
    EXPECT_GT (lp.process (1.0f), 0.99f);
}
