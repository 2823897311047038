#pragma once

#include "BitmapCheckBox.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace trisep
{

// Binds a BitmapCheckBox to a boolean parameter: clicks set the parameter, parameter changes set
// the box. Built and destroyed on the message thread; destroy it before its box.
class BitmapCheckBoxAttachment : public juce::AudioProcessorValueTreeState::Listener
{
public:
    // Registers with the container and shows the parameter's state in the box. An ID that the
    // container lacks leaves the box unbound.
    BitmapCheckBoxAttachment (juce::AudioProcessorValueTreeState& state,
                              const juce::String& parameterID, BitmapCheckBox& box);

    ~BitmapCheckBoxAttachment() override;

    // Any thread. On the message thread the box follows at once; elsewhere (host automation on
    // the audio thread) only an atomic flag is raised, and applyPendingChange shows it later.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Message thread, polled by the owner's timer: shows a change that arrived on another thread.
    void applyPendingChange();

private:
    // Shows on above 0.5, off otherwise; a NaN changes nothing.
    void showValue (float value);

    juce::AudioProcessorValueTreeState& state;
    juce::String parameterID;
    BitmapCheckBox& box;
    juce::RangedAudioParameter* parameter = nullptr;
    std::atomic<bool> changePending{false};
};

} // namespace trisep
