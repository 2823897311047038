#include "editor/TrisepEditorFactory.h"
#include "processor/VTTrisepAudioProcessor.h"

namespace trisep
{
namespace
{
// The processor as the plug-in formats create it: the same processor plus its window, which is
// compiled only into the plug-in.
class VTTrisepPluginProcessor final : public VTTrisepAudioProcessor
{
public:
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return createTrisepEditor (*this); }
};
} // namespace
} // namespace trisep

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new trisep::VTTrisepPluginProcessor();
}
