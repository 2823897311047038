/*
 * Runs the shared frame analyser and hands each completed frame's spectrum to every processor in
 * the order they were added.
 */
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
    // A processor added later is prepared here for the current N.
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
    // Processors keep their own state.
    analyser.reset();
}

void OverlapAdd::feed (const float* samples, int numSamples) noexcept
{
    analyser.feed (samples, numSamples,
                   [this]
                   {
                       // Every processor gets the same spectrum by reference, so later ones see
                       // earlier ones' changes.
                       for (auto* p : processors)
                           p->processSpectrum (analyser.getSpectrum());
                   });
}
} // namespace trisep
