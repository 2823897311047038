#pragma once

#include "filters/CrossoverSection.h"

#include <cstddef>
#include <vector>

namespace trisep
{
/** Splits a signal into N adjacent bands with fourth-order Linkwitz-Riley filters, so that the
    bands sum to the input passed through one second-order all-pass per cut frequency (for two
    bands: the all-pass at cut 0). Band k is the input high-passed at every cut below it
    (cascaded), low-passed at cut k (all but the last band) and all-passed at the cuts above.

    Filters run in double precision (see CrossoverSection). Each cut is clamped into
    [1 Hz, 0.49 * sample rate] when coefficients are computed, so that a cut at or above
    Nyquist (a 20 kHz wet limit at 22.05 or 32 kHz) cannot make the filters unstable; the
    requested value is kept and applies again once the rate allows it.

    Threading: construction and the vector split allocate (prepare time). The setters and the
    pointer split are real-time safe; call them from one thread at a time (the audio thread
    after prepare). Filter histories are cleared only by `reset`. */
class CrossoverSplitterNBands
{
public:
    /** numBands >= 2 and exactly numBands - 1 ascending cut frequencies in Hz; sampleRate in
        Hz, finite and positive. Throws std::invalid_argument otherwise. */
    CrossoverSplitterNBands (int numBands, const std::vector<float>& cutFrequencies,
                             float sampleRate);

    /** Moves cut 0 (Hz) and recomputes the coefficients; keeps history. A NaN is ignored. */
    void setCutoffFreq (float hz) noexcept;

    /** Sets the sample rate (Hz) and recomputes the coefficients; keeps history. A value that is
        not finite and positive is ignored. */
    void setSampleRate (float hz) noexcept;

    /** Zeros every filter's history, as after silence; keeps cuts and rate. Real-time safe. */
    void reset() noexcept;

    /** Resizes bands to numBands vectors of the input's length and fills band k into bands[k].
        Allocates when the sizes grow: prepare-time convenience. */
    void split (const std::vector<float>& input, std::vector<std::vector<float>>& bands);

    /** Audio thread: fills numSamples samples of band k into bands[k] (numBands buffers, not
        overlapping each other). input may be the same buffer as bands[0] or bands[1]. No
        allocation; numSamples <= 0 does nothing. */
    void split (const float* input, int numSamples, float* const* bands) noexcept;

    /** Number of bands N. */
    int getNumBands() const noexcept { return numBands; }
    /** Sample rate in Hz. */
    float getSampleRate() const noexcept { return sampleRate; }
    /** Requested cut frequency k in Hz (before the clamp). */
    float getCutoffFreq (int index) const noexcept { return cutFrequencies[(size_t)index]; }
    /** Cut frequency k in Hz as the filters use it (after the clamp). */
    double getEffectiveCutoffFreq (int index) const noexcept;

private:
    struct Stage
    {
        CrossoverSection section;
        int cutIndex;
    };

    void updateFilters() noexcept;

    float sampleRate;
    int numBands;
    std::vector<float> cutFrequencies;
    std::vector<std::vector<Stage>> chains;
    std::vector<float*> bandPointers;
};
} // namespace trisep
