#pragma once

#include "cli/CommandLine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace trisep
{
/** Runs audio offline through the plug-in's own VTTrisepAudioProcessor, as a host would, and
    removes its latency so that the result lines up with the input and has its length. */
class PluginRenderer
{
public:
    /** Called with the number of input samples just processed. */
    using ProgressCallback = std::function<void (int)>;

    /** Processes `input` (1 or 2 channels) at `sampleRate` with the parameter values in
        `settings`, in blocks of settings.blockSize samples, after settings.preRoll samples of
        silence whose output is dropped. Fills `output` (resized to the
        input's size) and `latencySamples`. Returns false with a reason when the plug-in
        refuses the channel layout. */
    static bool render (const juce::AudioBuffer<float>& input, double sampleRate,
                        const RenderOptions& settings, juce::AudioBuffer<float>& output,
                        int& latencySamples, juce::String& error, const ProgressCallback& progress);
};
} // namespace trisep
