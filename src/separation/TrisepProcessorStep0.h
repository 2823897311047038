#pragma once

#include "separation/TrisepProcessorStep.h"

namespace trisep
{
/** Stage 0 (long frames): output 0 the sines, output 1 the transients and noise together. */
class TrisepProcessorStep0 : public TrisepProcessorStep
{
public:
    /** frameSize: frame length in samples; rateHz: sample rate. Allocates. */
    TrisepProcessorStep0 (int frameSize, float rateHz)
        : TrisepProcessorStep (frameSize, rateHz, 0.7f, 0.8f, Output0::sines)
    {
    }
};
} // namespace trisep
