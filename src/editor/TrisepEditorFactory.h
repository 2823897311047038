#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace trisep
{
class VTTrisepAudioProcessor;

/** Creates the plug-in window for processor. Defined by whichever editor the plug-in target
    links; the processor library itself stays free of GUI code. Message thread. */
juce::AudioProcessorEditor* createTrisepEditor (VTTrisepAudioProcessor& processor);
} // namespace trisep
