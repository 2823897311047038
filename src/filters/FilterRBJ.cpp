#include "filters/FilterRBJ.h"

namespace trisep
{
FilterRBJ1X::FilterRBJ1X (int type_, float sampleRate_, float cutoffHz_)
    : type (type_), sampleRate (sampleRate_), cutoffHz (cutoffHz_)
{
    update();
}

void FilterRBJ1X::update() noexcept
{
    coeffs = computeRBJCoefficients<float> (type, cutoffHz, sampleRate, q);
}

void FilterRBJ1X::setCutoffFreq (float hz) noexcept
{
    cutoffHz = hz;
    update();
}

void FilterRBJ1X::setQFactor (float newQ) noexcept
{
    q = newQ;
    update();
}

void FilterRBJ1X::setSampleRate (float hz) noexcept
{
    sampleRate = hz;
    update();
}

void FilterRBJ1X::process (std::vector<float>& samples) noexcept
{
    for (float& x : samples)
        x = state.process (x, coeffs);
}

FilterRBJ2X::FilterRBJ2X (int type_, float sampleRate_, float cutoffHz_)
    : type (type_), sampleRate (sampleRate_), cutoffHz (cutoffHz_)
{
    update();
}

void FilterRBJ2X::update() noexcept
{
    coeffs = computeRBJCoefficients<float> (type, cutoffHz, sampleRate, q);
}

void FilterRBJ2X::setCutoffFreq (float hz) noexcept
{
    cutoffHz = hz;
    update();
}

void FilterRBJ2X::setQFactor (float newQ) noexcept
{
    q = newQ;
    update();
}

void FilterRBJ2X::setSampleRate (float hz) noexcept
{
    sampleRate = hz;
    update();
}

void FilterRBJ2X::process (std::vector<float>& samples) noexcept
{
    for (float& x : samples)
        x = stage2.process (stage1.process (x, coeffs), coeffs);
}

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
