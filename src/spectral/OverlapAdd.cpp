#include "OverlapAdd.h"

#include <algorithm>

namespace trisep
{
OverlapAdd::OverlapAdd (int bufferSize)
{
    setBufferSize (bufferSize);
}

void OverlapAdd::addProcessor (OverlapAddProcessor* processor)
{
    processors.push_back (processor);
    processor->prepareToProcess (getBufferSize());
}

void OverlapAdd::setBufferSize (int bufferSize)
{
    analyser.prepare (bufferSize);
    for (auto* p : processors)
        p->prepareToProcess (bufferSize);
}

void OverlapAdd::reset() noexcept
{
    analyser.reset();
}

void OverlapAdd::feed (const float* samples, int numSamples) noexcept
{
    // Written in slices that the ring can hold beside the unframed samples, so that a block of
    // any length keeps the stream intact.
    while (numSamples > 0)
    {
        const int count = std::min (numSamples, analyser.getWritableSamples());
        analyser.write (samples, count);
        samples += count;
        numSamples -= count;

        while (analyser.nextFrame())
            for (auto* p : processors)
                p->processSpectrum (analyser.getSpectrum());
    }
}
} // namespace trisep
