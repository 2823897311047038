#include "editor/VTTrisepAudioProcessorEditor.h"

#include "editor/TrisepEditorFactory.h"

namespace trisep
{
// The product's own window for the plug-in target.
juce::AudioProcessorEditor* createTrisepEditor (VTTrisepAudioProcessor& processor)
{
    return new VTTrisepAudioProcessorEditor (processor);
}
} // namespace trisep
