/*
 * Builds the host parameter layout from the spec table and turns the solo and mute switches into
 * the set of silenced components.
 */
#include "processor/Parameters.h"

#include <memory>

namespace trisep
{
namespace
{
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id)
{
    // An ID not in the table gets the first entry's name, range and default.
    const auto& parameter = floatParameterSpec (id);
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{id, parameterVersionHint}, parameter.name,
        juce::NormalisableRange<float> (parameter.minValue, parameter.maxValue, floatParameterStep),
        parameter.defaultValue);
}

std::unique_ptr<juce::AudioParameterBool> makeBool (const char* id, const char* name)
{
    // Every switch starts off.
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID{id, parameterVersionHint},
                                                       name, false);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The argument order is the index order hosts see and must stay in step with ParamIds.
    layout.add (
        makeFloat (ParamIds::sinesMix), makeFloat (ParamIds::transientsMix),
        makeFloat (ParamIds::noiseMix), makeFloat (ParamIds::outGain),
        makeFloat (ParamIds::wetFreq), makeFloat (ParamIds::wetGain),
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
        // True when any component other than i is soloed.
        for (size_t j = 0; j < 3; ++j)
            otherSolo = otherSolo || (j != i && solo[j]);
        // Example: solo {false, true, false} and mute {false, false, true} silence sines (another
        // solo) and noise, while transients sound because of their own solo.
        muted[i] = !solo[i] && (mute[i] || otherSolo);
    }
    return muted;
}
} // namespace trisep
