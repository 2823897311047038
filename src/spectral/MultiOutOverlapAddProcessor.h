#pragma once

#include "spectral/Spectrum.h"

#include <vector>

namespace trisep
{
/** Frame processor of a `MultiOutOverlapAdd` engine: turns one analysed spectrum into one
    spectrum per output. Called on the engine's thread; the engine never deletes it. */
class MultiOutOverlapAddProcessor
{
public:
    virtual ~MultiOutOverlapAddProcessor() = default;

    /** input: the analysed, scaled spectrum (N/2 + 1 bins). outputs: one spectrum per output,
        each holding a copy of input on entry; the processor writes what each output carries
        and leaves N/2 + 1 bins in each. Audio thread; must not allocate. */
    virtual void processSpectrum (const Spectrum& input, std::vector<Spectrum>& outputs)
    {
        (void)input;
        (void)outputs;
    }

    /** True when processSpectrum always leaves N/2 + 1 bins of its own in every output, without
        reading what they held: the engine then skips copying the input into them first (all
        the engine's processors must say so). */
    virtual bool writesEveryOutputBin() const noexcept { return false; }

    /** Receives the output frames (N samples each) after the inverse transforms and their
        gain, before windowing. Audio thread. */
    virtual void processSamples (std::vector<std::vector<float>>& outputFrames)
    {
        (void)outputFrames;
    }
};
} // namespace trisep
