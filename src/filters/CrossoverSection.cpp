/*
 * Maps each section kind to a cookbook filter type, designs its coefficients in double at Q 0.707
 * and runs samples through one or two biquad histories. Low-pass and high-pass kinds pass each
 * sample through stage1 and then stage2 with the same coefficients; the all-pass kind uses stage1
 * only and never touches stage2.
 */
#include "filters/CrossoverSection.h"

namespace trisep
{
namespace
{
// The float value 0.707f that the float family uses, so both designs share their Q.
constexpr double kQ = (double)0.707f;

// Any kind other than lowPass or highPass, allPass included, falls through to the all-pass type.
int rbjTypeOf (CrossoverSection::Kind kind) noexcept
{
    switch (kind)
    {
    case CrossoverSection::lowPass:
        return rbjLowPass;
    case CrossoverSection::highPass:
        return rbjHighPass;
    case CrossoverSection::allPass:
        break;
    }
    return rbjAllPass;
}
} // namespace

CrossoverSection::CrossoverSection (Kind kind_, double sampleRate, double cutoffHz) : kind (kind_)
{
    setFrequencies (cutoffHz, sampleRate);
}

void CrossoverSection::setFrequencies (double cutoffHz, double sampleRate) noexcept
{
    coeffs = computeRBJCoefficients<double> (rbjTypeOf (kind), cutoffHz, sampleRate, kQ);
}

float CrossoverSection::process (float sample) noexcept
{
    double y = stage1.process ((double)sample, coeffs);
    if (kind != allPass)
        y = stage2.process (y, coeffs);
    return (float)y;
}

// The kind test sits outside the loop; each sample runs through both stages before the next is
// read, so the result matches one single-sample call per sample.
void CrossoverSection::process (float* samples, int numSamples) noexcept
{
    if (kind == allPass)
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = (float)stage1.process ((double)samples[i], coeffs);
        return;
    }
    for (int i = 0; i < numSamples; ++i)
        samples[i] = (float)stage2.process (stage1.process ((double)samples[i], coeffs), coeffs);
}
} // namespace trisep
