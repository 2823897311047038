#pragma once

#include "filters/RBJCoefficients.h"

#include <array>
#include <cstddef>
#include <vector>

namespace trisep
{
/** A cookbook biquad filter in single precision. Setters recompute the coefficients at once
    and never clear the history. Not thread-safe: one thread at a time (prepare, then audio);
    every method is real-time safe. */
class FilterRBJ
{
public:
    virtual ~FilterRBJ() = default;

    /** Sets the cut (or centre) frequency in Hz and recomputes the coefficients. */
    virtual void setCutoffFreq (float hz) noexcept = 0;
    /** Sets Q and recomputes the coefficients. */
    virtual void setQFactor (float q) noexcept = 0;
    /** Sets the sample rate in Hz and recomputes the coefficients. */
    virtual void setSampleRate (float hz) noexcept = 0;
    /** Filters the samples in place, in order; same result as one call per sample. */
    virtual void process (std::vector<float>& samples) noexcept = 0;
    /** Filters one sample and returns the output. */
    virtual float process (float sample) noexcept = 0;
};

/** numStages identical biquads of a fixed RBJType in series, sharing one set of coefficients;
    Q starts at 0.707. */
template <std::size_t numStages> class FilterRBJStages final : public FilterRBJ
{
public:
    /** type is an RBJType; rates and frequencies in Hz. */
    FilterRBJStages (int type, float sampleRate, float cutoffHz);

    void setCutoffFreq (float hz) noexcept override;
    void setQFactor (float q) noexcept override;
    void setSampleRate (float hz) noexcept override;
    void process (std::vector<float>& samples) noexcept override;
    float process (float sample) noexcept override
    {
        for (auto& stage : stages)
            sample = stage.process (sample, coeffs);
        return sample;
    }

    /** The normalised coefficients shared by every stage. */
    const RBJCoefficients<float>& getCoefficients() const noexcept { return coeffs; }
    /** The stored cut frequency in Hz. */
    float getCutoffFreq() const noexcept { return cutoffHz; }
    /** The stored sample rate in Hz. */
    float getSampleRate() const noexcept { return sampleRate; }

private:
    void update() noexcept;

    int type;
    float sampleRate;
    float cutoffHz;
    float q = 0.707f;
    RBJCoefficients<float> coeffs;
    std::array<BiquadState<float>, numStages> stages;
};

extern template class FilterRBJStages<1>;
extern template class FilterRBJStages<2>;

/** One biquad. */
using FilterRBJ1X = FilterRBJStages<1>;

/** Two identical biquads in series; with Q 0.707 a low-pass or high-pass pair is a
    fourth-order Linkwitz-Riley section. */
using FilterRBJ2X = FilterRBJStages<2>;

/** The second-order all-pass that a Linkwitz-Riley pair sums to, for bands that are not split
    at its frequency. Forwards everything to an inner all-pass FilterRBJ1X. */
class FilterTransparentRBJ2X : public FilterRBJ
{
public:
    /** Rates and frequencies in Hz; Q 0.707. */
    FilterTransparentRBJ2X (float sampleRate, float cutoffHz);

    void setCutoffFreq (float hz) noexcept override;
    void setQFactor (float q) noexcept override { inner.setQFactor (q); }
    void setSampleRate (float hz) noexcept override;
    void process (std::vector<float>& samples) noexcept override { inner.process (samples); }
    float process (float sample) noexcept override { return inner.process (sample); }

    /** The inner all-pass's coefficients. */
    const RBJCoefficients<float>& getCoefficients() const noexcept
    {
        return inner.getCoefficients();
    }
    /** The cut frequency last passed to the setter or constructor, in Hz. */
    float getCutoffFreq() const noexcept { return cutoffHz; }
    /** The sample rate last passed to the setter or constructor, in Hz. */
    float getSampleRate() const noexcept { return sampleRate; }

private:
    float sampleRate;
    float cutoffHz;
    FilterRBJ1X inner;
};
} // namespace trisep
