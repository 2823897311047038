/*
 * Implements the per-kind mappings between linear values and normalised display positions, a
 * vector form that hoists bases and reciprocal ranges out of its loops, and a lazily filled cache
 * of FilterBank objects. mapToScale and mapFromScale are pure switches. mapVectorToScale repeats
 * the forward formulas and falls back to mapToScale per element for the kinds it does not
 * specialise. applyFilterBank maps a kind to a cache position, creates that bank on first use and
 * lets it re-bin the spectrum, and FilterBank in turn calls mapFromScale to place its filter
 * edges.
 */
#include "display/Scale.h"

#include "display/Decibels.h"
#include "display/FilterBank.h"
#include "display/MelScale.h"

#include <algorithm>
#include <cmath>

namespace trisep
{
namespace
{
// (sqrt(10) - 1) / 100: the offset that makes LogOffset close to a log scale above ~50 Hz and
// close to linear below it.
const float kLogOffsetK = (float)((std::pow (10.0, 0.5) - 1.0) / 100.0);
// Curvature of LogWarp. warpForward sends 0 to 0 and 1 to 1, and the inverse in mapFromScale uses
// the same constant.
constexpr float kWarp = 3.5f;
// Close to 3/4 and 3 but not equal to them (off by about +1.9e-8 and -7.5e-8): the compressed
// Mel mapping and its inverse are defined with exactly these factors. Rounding them to 0.75 and
// 3 would move positions in their last bits.
constexpr double kMelCompress = 0.7500000186264513;
constexpr double kMelExpand = 2.999999925494195;
// Ranges at or below this get a reciprocal of 0 in reciprocalOrZero.
constexpr float kTinyRange = 1e-15f;

float toDecibels (float x) noexcept
{
    // 20 * log10 |x| through the natural log, so 0.1 gives -20 dB. Callers substitute lo for
    // magnitudes below 1e-15 before calling.
    return (float)(std::log (std::abs (x)) * kDbPerNeper);
}

float logOffset (float f) noexcept
{
    // 0 Hz maps to 0. At 1000 Hz the argument is about 22.6 and the result about 1.35.
    return (float)std::log10 ((double)(kLogOffsetK * f + 1.0f));
}

float mel (float hz) noexcept
{
    return MelScale::hzToMel (hz);
}

// The Mel-inverse mapping of a normalised Mel position, as a normalised linear position; the
// final division is by range or multiplied by its reciprocal as the caller chooses.
float melInverseValue (float x, float lo, float hi) noexcept
{
    // Interpolates x between the Mel values of lo and hi and returns Hz above lo. With lo 0 and hi
    // 700, x 0.5 gives 390.6 Mel, about 290 Hz, which is about 0.414 of the range.
    const float m = mel (lo) + (mel (hi) - mel (lo)) * x;
    return MelScale::melToHz (m) - lo;
}

float warpForward (float x) noexcept
{
    return std::log ((std::exp (kWarp) - 1.0f) * x + 1.0f) / kWarp;
}

float compressMel (float m) noexcept
{
    // m / (1 - (1 - m) * 0.75) keeps 0 at 0 and 1 at 1 and lifts the middle: 0.5 becomes 0.8. The
    // inverse in mapFromScale takes 0.8 back to 0.5.
    return (float)((double)m / (1.0 - (1.0 - (double)m) * kMelCompress));
}

float reciprocalOrZero (float range) noexcept
{
    // A NaN range also fails the comparison and gives 0.
    return range > kTinyRange ? (float)(1.0 / (double)range) : 0.0f;
}
} // namespace

Scale::Scale() = default;
Scale::~Scale() = default;

float Scale::mapToScale (ScaleKind kind, float x, float lo, float hi) noexcept
{
    // LogOffset, LogPlusOne, Mel, MelAlias, MelCompressed and DecibelInverse read f, so their x is
    // a normalised position in lo..hi. The other kinds read x as it comes.
    const float f = lo + (hi - lo) * x;
    switch (kind)
    {
    case ScaleKind::Identity:
        return x;
    case ScaleKind::Normalised:
        return (x - lo) / (hi - lo);
    case ScaleKind::Decibel:
    {
        // Magnitudes below 1e-15 count as lo dB, and results below lo clamp to 0, with no cap at
        // 1. For example, with lo -100 and hi 0, x 0.1 is -20 dB and gives 0.8.
        const float d = std::abs (x) < 1e-15f ? lo : toDecibels (x);
        return std::max (0.0f, (d - lo) / (hi - lo));
    }
    case ScaleKind::LogOffset:
        return (logOffset (f) - logOffset (lo)) / (logOffset (hi) - logOffset (lo));
    case ScaleKind::LogPlusOne:
        return (std::log10 (f + 1.0f) - std::log10 (lo + 1.0f)) /
               (std::log10 (hi + 1.0f) - std::log10 (lo + 1.0f));
    case ScaleKind::LogWarp:
        return warpForward (x);
    case ScaleKind::Mel:
    case ScaleKind::MelAlias:
        return (mel (f) - mel (lo)) / (mel (hi) - mel (lo));
    case ScaleKind::MelInverse:
    case ScaleKind::MelInverseAlias:
        return melInverseValue (x, lo, hi) / (hi - lo);
    case ScaleKind::DecibelInverse:
        // Here f is in dB: with lo -100, hi 0 and x 0.8, f is -20 dB and the result is about 0.1.
        return std::max (0.0f, std::exp (kNeperPerDb * f));
    case ScaleKind::MelCompressed:
        return compressMel ((mel (f) - mel (lo)) / (mel (hi) - mel (lo)));
    case ScaleKind::NaturalLog:
        // The 1e-35 added in double keeps x = 0 finite, at about -80.6.
        return (float)std::log ((double)x + 1e-35);
    case ScaleKind::Exp:
        return std::exp (x);
    }
    // Reached only for a value that matches no enumerator.
    return x;
}

float Scale::mapFromScale (ScaleKind kind, float y, float lo, float hi) noexcept
{
    switch (kind)
    {
    case ScaleKind::Normalised:
        return lo + (hi - lo) * y;
    case ScaleKind::Decibel:
        // y is a normalised dB position turned back into an amplitude: lo -100, hi 0 and y 0.8
        // give about 0.1.
        return std::max (0.0f, std::exp (kNeperPerDb * (lo + (hi - lo) * y)));
    case ScaleKind::LogOffset:
    {
        const float a = logOffset (lo), c = logOffset (hi);
        // Interpolates in log space, converts back to Hz, then normalises to lo..hi. With lo 0, y
        // 0 gives 0 and y 1 gives about 1, which FilterBank multiplies by Nyquist.
        const float v = (std::pow (10.0f, a + (c - a) * y) - 1.0f) / kLogOffsetK;
        return (v - lo) / (hi - lo);
    }
    case ScaleKind::LogPlusOne:
    {
        const float a = std::log10 (lo + 1.0f), c = std::log10 (hi + 1.0f);
        const float v = std::pow (10.0f, a + (c - a) * y) - 1.0f;
        return (v - lo) / (hi - lo);
    }
    case ScaleKind::LogWarp:
        return (std::exp (kWarp * y) - 1.0f) / (std::exp (kWarp) - 1.0f);
    case ScaleKind::Mel:
    case ScaleKind::MelAlias:
        return melInverseValue (y, lo, hi) / (hi - lo);
    case ScaleKind::MelCompressed:
    {
        const float expanded = (float)((double)y / ((1.0 - (double)y) * kMelExpand + 1.0));
        return melInverseValue (expanded, lo, hi) / (hi - lo);
    }
    case ScaleKind::NaturalLog:
        return std::exp (y);
    case ScaleKind::Identity:
    case ScaleKind::MelInverse:
    case ScaleKind::MelInverseAlias:
    case ScaleKind::DecibelInverse:
    case ScaleKind::Exp:
        // These kinds have no inverse here, so y is returned unchanged.
        break;
    }
    return y;
}

void Scale::mapVectorToScale (ScaleKind kind, std::vector<float>& values, float lo,
                              float hi) noexcept
{
    switch (kind)
    {
    case ScaleKind::Normalised:
    {
        // Multiplies by a reciprocal computed in double, so results can differ from mapToScale in
        // the last bit, and a range not above 1e-15 yields zeros.
        const float r = reciprocalOrZero (hi - lo);
        for (float& x : values)
            x = (x - lo) * r;
        return;
    }
    case ScaleKind::Decibel:
    {
        const float r = reciprocalOrZero (hi - lo);
        for (float& x : values)
        {
            const float d = std::abs (x) < 1e-15f ? lo : toDecibels (x);
            x = std::max (0.0f, (d - lo) * r);
        }
        return;
    }
    case ScaleKind::LogOffset:
    {
        const float base = logOffset (lo), r = reciprocalOrZero (logOffset (hi) - base);
        for (float& x : values)
            x = (logOffset (lo + (hi - lo) * x) - base) * r;
        return;
    }
    case ScaleKind::LogPlusOne:
    {
        const float base = std::log10 (lo + 1.0f);
        const float r = reciprocalOrZero (std::log10 (hi + 1.0f) - base);
        for (float& x : values)
            x = (std::log10 (lo + (hi - lo) * x + 1.0f) - base) * r;
        return;
    }
    case ScaleKind::Mel:
    case ScaleKind::MelAlias:
    case ScaleKind::MelCompressed:
    {
        const float base = mel (lo), r = reciprocalOrZero (mel (hi) - base);
        for (float& x : values)
        {
            const float m = (mel (lo + (hi - lo) * x) - base) * r;
            // MelCompressed shares the Mel loop and applies compressMel as the last step.
            x = kind == ScaleKind::MelCompressed ? compressMel (m) : m;
        }
        return;
    }
    case ScaleKind::MelInverse:
    case ScaleKind::MelInverseAlias:
    {
        const float r = reciprocalOrZero (hi - lo);
        for (float& x : values)
            x = melInverseValue (x, lo, hi) * r;
        return;
    }
    case ScaleKind::LogWarp:
    case ScaleKind::DecibelInverse:
    case ScaleKind::NaturalLog:
    case ScaleKind::Exp:
        // These kinds take mapToScale element by element, without the reciprocal guard.
        for (float& x : values)
            x = mapToScale (kind, x, lo, hi);
        return;
    case ScaleKind::Identity:
        // Values stay untouched, unlike Curve::setValues, which normalises by the y range for
        // Identity.
        return;
    }
}

// MelAlias shares position 4 with Mel. Normalised, Decibel, the MelInverse kinds, DecibelInverse,
// NaturalLog and Exp have no bank.
int Scale::filterBankPosition (ScaleKind kind) noexcept
{
    switch (kind)
    {
    case ScaleKind::Identity:
        return 0;
    case ScaleKind::LogOffset:
        return 1;
    case ScaleKind::LogPlusOne:
        return 2;
    case ScaleKind::LogWarp:
        return 3;
    case ScaleKind::Mel:
    case ScaleKind::MelAlias:
        return 4;
    case ScaleKind::MelCompressed:
        return 5;
    default:
        return -1;
    }
}

void Scale::applyFilterBank (ScaleKind kind, std::vector<float>& out,
                             const std::vector<float>& magnitudes, float sampleRate, int numFilters)
{
    const int n = std::max (0, numFilters);
    // Identity copies only when the lengths match. Otherwise it re-bins through the bank at
    // position 0 into linearly spaced bands.
    if (kind == ScaleKind::Identity && (int)magnitudes.size() == n)
    {
        out = magnitudes;
        return;
    }
    const int position = filterBankPosition (kind);
    // The negated comparison also sends a NaN rate to the all-zero result.
    if (position < 0 || !(sampleRate > 0.0f) || !std::isfinite (sampleRate) || magnitudes.empty())
    {
        out.assign ((size_t)n, 0.0f);
        return;
    }
    // Indexed by cache position and matching filterBankPosition, so a bank created for MelAlias is
    // built with Mel.
    static constexpr ScaleKind bankKinds[numFilterBanks] = {
        ScaleKind::Identity, ScaleKind::LogOffset, ScaleKind::LogPlusOne,
        ScaleKind::LogWarp,  ScaleKind::Mel,       ScaleKind::MelCompressed};
    auto& bank = banks[(size_t)position];
    if (bank == nullptr)
        bank = std::make_unique<FilterBank> (bankKinds[position]);
    bank->resample (out, magnitudes, sampleRate, n);
}

const FilterBank* Scale::getFilterBank (int position) const noexcept
{
    // Out-of-range positions give null, as an unused position does.
    if (position < 0 || position >= numFilterBanks)
        return nullptr;
    return banks[(size_t)position].get();
}
} // namespace trisep
