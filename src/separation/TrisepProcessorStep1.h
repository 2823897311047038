#pragma once

#include "separation/TrisepProcessorStep.h"

namespace trisep
{
/** Stage 1 (short frames): output 0 the transients, output 1 the rest, which is the noise since
    stage 0 has already taken the sines out. */
class TrisepProcessorStep1 : public TrisepProcessorStep
{
public:
    /** frameSize: frame length in samples; rateHz: sample rate. Allocates. */
    TrisepProcessorStep1 (int frameSize, float rateHz)
        : TrisepProcessorStep (frameSize, rateHz, 0.75f, 0.85f, Output0::transients)
    {
    }
};
} // namespace trisep
