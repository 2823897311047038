/*
 * Each setter stores one design value and recomputes the shared coefficients through
 * computeRBJCoefficients, leaving the biquad histories untouched. The transparent filter keeps its
 * own copy of rate and cut and forwards every call to an inner one-stage all-pass. Only the
 * one-stage and two-stage variants are compiled here.
 */
#include "filters/FilterRBJ.h"

namespace trisep
{
template <std::size_t numStages>
FilterRBJStages<numStages>::FilterRBJStages (int type_, float sampleRate_, float cutoffHz_)
    : type (type_), sampleRate (sampleRate_), cutoffHz (cutoffHz_)
{
    update();
}

template <std::size_t numStages> void FilterRBJStages<numStages>::update() noexcept
{
    coeffs = computeRBJCoefficients<float> (type, cutoffHz, sampleRate, q);
}

template <std::size_t numStages> void FilterRBJStages<numStages>::setCutoffFreq (float hz) noexcept
{
    cutoffHz = hz;
    update();
}

template <std::size_t numStages> void FilterRBJStages<numStages>::setQFactor (float newQ) noexcept
{
    q = newQ;
    update();
}

template <std::size_t numStages> void FilterRBJStages<numStages>::setSampleRate (float hz) noexcept
{
    sampleRate = hz;
    update();
}

template <std::size_t numStages>
void FilterRBJStages<numStages>::process (std::vector<float>& samples) noexcept
{
    // Calls the single-sample process for each element, so splitting a buffer across several calls
    // gives the same output as one call.
    for (float& x : samples)
        x = FilterRBJStages::process (x);
}

template class FilterRBJStages<1>;
template class FilterRBJStages<2>;

// inner is built as an all-pass from the same rate and cut, so the stored values and the inner
// filter's values start out equal.
FilterTransparentRBJ2X::FilterTransparentRBJ2X (float sampleRate_, float cutoffHz_)
    : sampleRate (sampleRate_), cutoffHz (cutoffHz_), inner (rbjAllPass, sampleRate_, cutoffHz_)
{
}

void FilterTransparentRBJ2X::setCutoffFreq (float hz) noexcept
{
    cutoffHz = hz;
    inner.setCutoffFreq (hz);
}

void FilterTransparentRBJ2X::setSampleRate (float hz) noexcept
{
    sampleRate = hz;
    inner.setSampleRate (hz);
}
} // namespace trisep
