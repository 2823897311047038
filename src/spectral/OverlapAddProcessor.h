#pragma once

#include "spectral/Spectrum.h"

#include <vector>

namespace trisep
{
/** Frame processor of an `OverlapAdd` engine. The engine calls it on its own thread (prepare,
    then the audio thread) and never deletes it. */
class OverlapAddProcessor
{
public:
    virtual ~OverlapAddProcessor() = default;

    /** Called at prepare time with the engine's frame size, so that the processor can size its
        buffers before any frame arrives. May allocate. */
    virtual void prepareToProcess (int bufferSize) { (void)bufferSize; }

    /** Receives each analysed spectrum (N/2 + 1 bins, scaled) and may change it in place.
        Audio thread; must not allocate. */
    virtual void processSpectrum (std::vector<std::complex<float>>& spectrum) { (void)spectrum; }

    /** Receives the resynthesised frame of a synthesising engine. Audio thread. */
    virtual void processSamples (std::vector<float>& frame) { (void)frame; }
};
} // namespace trisep
