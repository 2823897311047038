/*
 * Runs one StemSeparator per channel and gathers their three outputs into per-stem buffers, the
 * channels spread over ParallelRunner's threads. process feeds a chunk of input. drain, called
 * once input ends, takes the separators' remaining output.
 */
#include "cli/SeparatorEngine.h"

#include "cli/InputRange.h"
#include "cli/ParallelRunner.h"

#include <algorithm>

namespace trisep
{
SeparatorEngine::SeparatorEngine (SeparatorQuality quality, int numChannels, double sampleRate,
                                  int chunk, int channelThreads)
    : written ((size_t)numChannels, 0), maxChunk (chunk), threads (channelThreads)
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        separators.push_back (createStemSeparator (quality));
        separators.back()->prepare (sampleRate, maxChunk);
    }
    // Every channel's separator has the same quality and rate, so the first one's latency stands
    // for all.
    latency = separators.front()->getLatency();
    for (auto& stem : stems)
        stem.setSize (numChannels, maxChunk);
}

juce::int64 SeparatorEngine::getFramePeriod() const noexcept
{
    return InputRange::framePeriod;
}

template <typename Work> int SeparatorEngine::forEachChannel (const Work& work)
{
    ParallelRunner::run ((int)separators.size(), threads,
                         [&] (int ch)
                         {
                             // Each task writes only its own channel of each stem buffer and its
                             // own slot of written, so channels run in parallel without sharing
                             // data.
                             float* const parts[StemSeparator::numStems] = {
                                 stems[0].getWritePointer (ch), stems[1].getWritePointer (ch),
                                 stems[2].getWritePointer (ch)};
                             written[(size_t)ch] = work (*separators[(size_t)ch], ch, parts);
                         });
    // The channels' separators are alike and fed alike, so they keep step.
    jassert (
        std::all_of (written.begin(), written.end(), [&] (int w) { return w == written.front(); }));
    return written.front();
}

int SeparatorEngine::process (const juce::AudioBuffer<float>& input, int numSamples)
{
    return forEachChannel (
        [&] (StemSeparator& separator, int ch, float* const* parts)
        { return separator.process (input.getReadPointer (ch), numSamples, parts); });
}

int SeparatorEngine::drain()
{
    // endInput is sent only on the first drain call. Later calls just take up to maxChunk more
    // samples from each separator.
    const bool first = !draining;
    draining = true;
    return forEachChannel (
        [&] (StemSeparator& separator, int, float* const* parts)
        {
            if (first)
                separator.endInput();
            return separator.drain (parts, maxChunk);
        });
}
} // namespace trisep
