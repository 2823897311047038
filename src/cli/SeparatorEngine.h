#pragma once

#include "cli/StreamEngine.h"
#include "separation/StemSeparator.h"

#include <memory>
#include <vector>

namespace trisep
{
/** `split`'s engine: one separator per channel, the channels of a chunk on up to
    `channelThreads` threads. Its outputs are the stems: sines, transients, noise.
*/
class SeparatorEngine final : public StreamEngine
{
public:
    /** Separators of `quality` for `numChannels` channels at `sampleRate` Hz, for chunks of up
        to `maxChunk` samples. */
    SeparatorEngine (SeparatorQuality quality, int numChannels, double sampleRate, int maxChunk,
                     int channelThreads);

    int getLatency() const noexcept override { return latency; }
    juce::int64 getFramePeriod() const noexcept override;
    int getNumOutputs() const noexcept override { return StemSeparator::numStems; }
    int process (const juce::AudioBuffer<float>& input, int numSamples) override;
    int drain() override;
    juce::AudioBuffer<float>& getOutput (int index) noexcept override { return stems[index]; }

private:
    /** Runs `work (channel, stems)` for every channel and returns what each wrote. */
    template <typename Work> int forEachChannel (const Work& work);

    std::vector<std::unique_ptr<StemSeparator>> separators;
    juce::AudioBuffer<float> stems[StemSeparator::numStems];
    std::vector<int> written;
    int maxChunk = 0;
    int threads = 1;
    int latency = 0;
    bool draining = false;
};
} // namespace trisep
