/*
 * Builds one chain of crossover sections per band and runs the input through them. Each section is
 * tagged with the cut index whose frequency it uses. The constructor checks sizes and rate and
 * creates every section with placeholder settings, then calls updateFilters, which gives each
 * section its clamped cut and the current rate; both setters go through that same path. split
 * copies the input into the first bands and hands the high-pass output of one band on to the next.
 */
#include "filters/CrossoverSplitterNBands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace trisep
{
namespace
{
constexpr double kMinCutHz = 1.0;
// Keeps the pole pair of every section well inside the unit circle; 44.1 kHz and above never
// reach it with cuts up to 20 kHz.
constexpr double kMaxCutRatio = 0.49;

bool isValidRate (float hz) noexcept
{
    return std::isfinite (hz) && hz > 0.0f;
}
} // namespace

CrossoverSplitterNBands::CrossoverSplitterNBands (int numBands_,
                                                  const std::vector<float>& cutFrequencies_,
                                                  float sampleRate_)
    : sampleRate (sampleRate_), numBands (numBands_), cutFrequencies (cutFrequencies_)
{
    if (numBands < 2)
        throw std::invalid_argument ("CrossoverSplitterNBands: at least two bands are needed");
    if ((int)cutFrequencies.size() != numBands - 1)
        throw std::invalid_argument ("CrossoverSplitterNBands: need numBands - 1 cut frequencies");
    if (!isValidRate (sampleRate))
        throw std::invalid_argument ("CrossoverSplitterNBands: sample rate must be positive");

    const int lastCut = numBands - 2;
    // Chain k holds, in order: the high-pass at cut k-1 (k > 0), the low-pass at cut k (all but
    // the last band) and one all-pass for each cut above k. For three bands: chain 0 = LP0, AP1;
    // chain 1 = HP0, LP1; chain 2 = HP1.
    chains.resize ((size_t)numBands);
    for (int k = 0; k < numBands; ++k)
    {
        auto& chain = chains[(size_t)k];
        if (k > 0)
            chain.push_back ({CrossoverSection (CrossoverSection::highPass, 1.0, 0.1), k - 1});
        if (k < numBands - 1)
            chain.push_back ({CrossoverSection (CrossoverSection::lowPass, 1.0, 0.1), k});
        for (int cut = k + 1; cut <= lastCut; ++cut)
            chain.push_back ({CrossoverSection (CrossoverSection::allPass, 1.0, 0.1), cut});
    }
    bandPointers.resize ((size_t)numBands, nullptr);
    updateFilters();
}

double CrossoverSplitterNBands::getEffectiveCutoffFreq (int index) const noexcept
{
    const double requested = cutFrequencies[(size_t)index];
    const double maxCut = kMaxCutRatio * (double)sampleRate;
    // The negated comparison sends a NaN cut to the floor as well. Taking the min with maxCut
    // keeps even the floor under the limit at very low rates; a 20 kHz cut at 32 kHz becomes 0.49
    // * 32000 = 15680 Hz.
    if (!(requested >= kMinCutHz))
        return std::min (kMinCutHz, maxCut);
    return std::min (requested, maxCut);
}

void CrossoverSplitterNBands::updateFilters() noexcept
{
    for (auto& chain : chains)
        for (auto& stage : chain)
            stage.section.setFrequencies (getEffectiveCutoffFreq (stage.cutIndex),
                                          (double)sampleRate);
}

void CrossoverSplitterNBands::reset() noexcept
{
    for (auto& chain : chains)
        for (auto& stage : chain)
            stage.section.reset();
}

void CrossoverSplitterNBands::setCutoffFreq (float hz) noexcept
{
    // Only NaN is rejected; infinities and negatives are stored as given, and the clamp in
    // getEffectiveCutoffFreq bounds them (+inf to the limit, anything below 1 Hz to the floor).
    if (std::isnan (hz))
        return;
    cutFrequencies[0] = hz;
    updateFilters();
}

void CrossoverSplitterNBands::setSampleRate (float hz) noexcept
{
    if (!isValidRate (hz))
        return;
    sampleRate = hz;
    updateFilters();
}

void CrossoverSplitterNBands::split (const std::vector<float>& input,
                                     std::vector<std::vector<float>>& bands)
{
    // bandPointers is refreshed on every call because a vector's data may move when it grows; the
    // pointer array already has numBands slots, so this loop does not allocate for it.
    bands.resize ((size_t)numBands);
    for (int k = 0; k < numBands; ++k)
    {
        bands[(size_t)k].resize (input.size());
        bandPointers[(size_t)k] = bands[(size_t)k].data();
    }
    split (input.data(), (int)input.size(), bandPointers.data());
}

void CrossoverSplitterNBands::split (const float* input, int numSamples,
                                     float* const* bands) noexcept
{
    if (numSamples <= 0)
        return;
    const size_t bytes = (size_t)numSamples * sizeof (float);
    // Both first bands start from the input before either is filtered, so the input may share
    // its buffer with one of them.
    for (int k = 0; k < 2; ++k)
        if (bands[k] != input)
            std::memcpy (bands[k], input, bytes);

    // Band k's first stage is its high-pass at cut k-1. The copy into band k+1 must happen before
    // band k's low-pass and all-passes run, so band k+1 inherits every lower high-pass and its own
    // first stage adds only the next one. Band 1 starts from the raw input copied above.
    for (int k = 1; k < numBands; ++k)
    {
        auto& chain = chains[(size_t)k];
        chain[0].section.process (bands[k], numSamples);
        // The next band continues the high-pass cascade from here.
        if (k + 1 < numBands)
            std::memcpy (bands[k + 1], bands[k], bytes);
        for (size_t i = 1; i < chain.size(); ++i)
            chain[i].section.process (bands[k], numSamples);
    }
    // Band 0 needs no high-pass: it takes its low-pass at cut 0, then the all-passes of the higher
    // cuts.
    for (auto& stage : chains[0])
        stage.section.process (bands[0], numSamples);
}
} // namespace trisep
