#pragma once

#include "cli/CommandLine.h"
#include "cli/StreamEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace trisep
{
class VTTrisepAudioProcessor;

/** Runs audio offline through the plug-in's own VTTrisepAudioProcessor, as a host would, and
    removes its latency so that the result lines up with the input and has its length: `render`'s
    engine, with one output.

    Fed block by block: whatever sizes `process` receives, the processor sees blocks of
    settings.blockSize samples over the input followed by a latency of silence, so the result
    does not depend on how the input was cut. A playing transport tells the processor where each
    block lies on a timeline whose zero is the input's first sample (the pre-roll lies before
    it), as a host playing a session from its start does, so that the frames fall on that
    timeline whatever the pre-roll. Not real-time: allocates. One thread at a time.
*/
class PluginRenderer final : public StreamEngine
{
public:
    /** Holds the parameter values in `settings` for `prepare`. */
    explicit PluginRenderer (const RenderOptions& settings);
    ~PluginRenderer() override;

    /** Creates and prepares the processor for `numChannels` (1 or 2) at `sampleRate` Hz and
        `process` calls of up to maximumBlockSize samples, then runs settings.preRoll samples of
        silence through it, at the timeline positions before the input's, and drops their
        output. Returns false with a reason when the plug-in refuses the channel layout. */
    bool prepare (int numChannels, double sampleRate, int maximumBlockSize, juce::String& error);

    /** The processor's latency in samples, removed from the output; valid after `prepare`. */
    int getLatency() const noexcept override { return latency; }

    /** The separator's frame period and the host's block size together: a range's warm-up
        must start where both line up as they do for the whole file. */
    juce::int64 getFramePeriod() const noexcept override;

    int getNumOutputs() const noexcept override { return 1; }
    int process (const juce::AudioBuffer<float>& input, int numSamples) override;

    /** Flushes the latency with silence (all of it on the first call). */
    int drain() override;
    juce::AudioBuffer<float>& getOutput (int) noexcept override { return rendered; }

private:
    /** The transport of an offline render: always playing, at the next block's position. */
    struct Transport final : juce::AudioPlayHead
    {
        juce::int64 position = 0;

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (true);
            info.setTimeInSamples (position);
            return info;
        }
    };

    void runBlock (int& written);
    void processBlock (juce::AudioBuffer<float>& view);

    RenderOptions settings;
    Transport transport;
    std::unique_ptr<VTTrisepAudioProcessor> processor;
    juce::AudioBuffer<float> block;
    juce::AudioBuffer<float> rendered;
    juce::MidiBuffer midi;
    int filled = 0;
    int latency = 0;
    int toDrop = 0;
    bool drained = false;
};
} // namespace trisep
