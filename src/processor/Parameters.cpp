#include "processor/Parameters.h"

#include <memory>

namespace trisep
{
namespace
{
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, const char* name, float min,
                                                      float max, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{id, parameterVersionHint}, name,
        juce::NormalisableRange<float> (min, max, 0.01f), defaultValue);
}

std::unique_ptr<juce::AudioParameterBool> makeBool (const char* id, const char* name)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID{id, parameterVersionHint},
                                                       name, false);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (
        makeFloat (ParamIds::sinesMix, "Sines", -12.0f, 12.0f, 0.0f),
        makeFloat (ParamIds::transientsMix, "Transients", -12.0f, 12.0f, 0.0f),
        makeFloat (ParamIds::noiseMix, "Noise", -12.0f, 12.0f, 0.0f),
        makeFloat (ParamIds::outGain, "Out Gain", -12.0f, 12.0f, 0.0f),
        makeFloat (ParamIds::wetFreq, "Wet Freq", minWetFreqHz, 20000.0f, minWetFreqHz),
        makeFloat (ParamIds::wetGain, "Wet Gain", -12.0f, 12.0f, 0.0f),
        makeBool (ParamIds::soloSines, "Solo Sines"), makeBool (ParamIds::muteSines, "Mute Sines"),
        makeBool (ParamIds::soloTransients, "Solo Transients"),
        makeBool (ParamIds::muteTransients, "Mute Transients"),
        makeBool (ParamIds::soloNoise, "Solo Noise"), makeBool (ParamIds::muteNoise, "Mute Noise"));
    return layout;
}

std::array<bool, 3> computeEffectiveMutes (const std::array<bool, 3>& solo,
                                           const std::array<bool, 3>& mute) noexcept
{
    std::array<bool, 3> muted{};
    for (size_t i = 0; i < 3; ++i)
    {
        bool otherSolo = false;
        for (size_t j = 0; j < 3; ++j)
            otherSolo = otherSolo || (j != i && solo[j]);
        muted[i] = !solo[i] && (mute[i] || otherSolo);
    }
    return muted;
}
} // namespace trisep
