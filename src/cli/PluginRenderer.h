#pragma once

#include "cli/CommandLine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>

namespace trisep
{
class VTTrisepAudioProcessor;

/** Runs audio offline through the plug-in's own VTTrisepAudioProcessor, as a host would, and
    removes its latency so that the result lines up with the input and has its length.

    Fed block by block: whatever sizes `process` receives, the processor sees blocks of
    settings.blockSize samples over the input followed by a latency of silence, so the result
    does not depend on how the input was cut. Not real-time: allocates. One thread at a time.
*/
class PluginRenderer
{
public:
    /** Called with the number of input samples just processed. */
    using ProgressCallback = std::function<void (int)>;

    /** Holds the parameter values in `settings` for `prepare`. */
    explicit PluginRenderer (const RenderOptions& settings);
    ~PluginRenderer();

    /** Creates and prepares the processor for `numChannels` (1 or 2) at `sampleRate` Hz, then
        runs settings.preRoll samples of silence through it and drops their output.
        Returns false with a reason when the plug-in refuses the channel layout. */
    bool prepare (int numChannels, double sampleRate, juce::String& error);

    /** The processor's latency in samples, removed from the output; valid after `prepare`. */
    int getLatency() const noexcept { return latency; }

    /** Processes the first `numSamples` samples of `input` and writes the output that is
        complete into `output` from sample 0 (grown when it is too small). Returns how many
        output samples it wrote. */
    int process (const juce::AudioBuffer<float>& input, int numSamples,
                 juce::AudioBuffer<float>& output);

    /** Flushes the latency with silence and writes the remaining output as `process` does.
        After it the outputs total exactly the inputs. */
    int finish (juce::AudioBuffer<float>& output);

    /** Processes all of `input` (1 or 2 channels) at `sampleRate` with `settings`, after the
        pre-roll; fills
        `output` (the input's size) and `latencySamples`. Returns false with a reason when the
        plug-in refuses the channel layout. */
    static bool render (const juce::AudioBuffer<float>& input, double sampleRate,
                        const RenderOptions& settings, juce::AudioBuffer<float>& output,
                        int& latencySamples, juce::String& error, const ProgressCallback& progress);

private:
    void runBlock (juce::AudioBuffer<float>& output, int& written);

    RenderOptions settings;
    std::unique_ptr<VTTrisepAudioProcessor> processor;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    int filled = 0;
    int latency = 0;
    int toDrop = 0;
};
} // namespace trisep
