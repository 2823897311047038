#include "editor/TrisepEditorFactory.h"
#include "processor/VTTrisepAudioProcessor.h"

// Both plug-ins compile this file: the Stems target defines TRISEP_STEMS_VARIANT=1.
#ifndef TRISEP_STEMS_VARIANT
#define TRISEP_STEMS_VARIANT 0
#endif

namespace trisep
{
namespace
{
// The processor as the plug-in formats create it: the same processor plus its window, which is
// compiled only into the plug-in.
class VTTrisepPluginProcessor final : public VTTrisepAudioProcessor
{
public:
    VTTrisepPluginProcessor()
        : VTTrisepAudioProcessor (TRISEP_STEMS_VARIANT ? Variant::stems : Variant::trisep)
    {
    }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return createTrisepEditor (*this); }
};
} // namespace
} // namespace trisep

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new trisep::VTTrisepPluginProcessor();
}
