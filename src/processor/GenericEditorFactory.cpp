#include "processor/TrisepEditorFactory.h"
#include "processor/VTTrisepAudioProcessor.h"

namespace trisep
{
// JUCE's generic parameter editor, until the product's own editor is linked instead.
juce::AudioProcessorEditor* createTrisepEditor (VTTrisepAudioProcessor& processor)
{
    return new juce::GenericAudioProcessorEditor (processor);
}
} // namespace trisep
