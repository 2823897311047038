#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <string_view>

namespace trisep
{
/** IDs of the twelve parameters, in the index order hosts see. */
namespace ParamIds
{
inline constexpr const char* sinesMix = "sinesMix";
inline constexpr const char* transientsMix = "transientsMix";
inline constexpr const char* noiseMix = "noiseMix";
inline constexpr const char* outGain = "outGain";
inline constexpr const char* wetFreq = "wetFreq";
inline constexpr const char* wetGain = "wetGain";
inline constexpr const char* soloSines = "soloSines";
inline constexpr const char* muteSines = "muteSines";
inline constexpr const char* soloTransients = "soloTransients";
inline constexpr const char* muteTransients = "muteTransients";
inline constexpr const char* soloNoise = "soloNoise";
inline constexpr const char* muteNoise = "muteNoise";
} // namespace ParamIds

/** Number of parameters the processor exposes. */
inline constexpr int numParameters = 12;

/** Version hint of every parameter ID. */
inline constexpr int parameterVersionHint = 701;

/** Lowest wet limit frequency in Hz; also the crossovers' initial cut. */
inline constexpr float minWetFreqHz = 20.0f;

/** Name, range and default of one of the six continuous parameters. This table is the one
    source of them: the parameter layout, the editor's knobs and the command-line options read it.
 */
struct FloatParameterSpec
{
    const char* id;
    const char* name;
    float minValue;
    float maxValue;
    float defaultValue;
};

/** Step of every continuous parameter's range. */
inline constexpr float floatParameterStep = 0.01f;

/** The continuous parameters in host index order. */
inline constexpr std::array<FloatParameterSpec, 6> floatParameterSpecs{{
    {ParamIds::sinesMix, "Sines", -12.0f, 12.0f, 0.0f},
    {ParamIds::transientsMix, "Transients", -12.0f, 12.0f, 0.0f},
    {ParamIds::noiseMix, "Noise", -12.0f, 12.0f, 0.0f},
    {ParamIds::outGain, "Out Gain", -12.0f, 12.0f, 0.0f},
    {ParamIds::wetFreq, "Wet Freq", minWetFreqHz, 20000.0f, minWetFreqHz},
    {ParamIds::wetGain, "Wet Gain", -12.0f, 12.0f, 0.0f},
}};

/** The entry of floatParameterSpecs with this ID, which must be one of them. */
constexpr const FloatParameterSpec& floatParameterSpec (std::string_view id)
{
    for (const auto& parameter : floatParameterSpecs)
        if (id == parameter.id)
            return parameter;
    return floatParameterSpecs[0]; // unreachable for the IDs above
}

/** Builds the twelve parameters in host index order with their ranges and defaults. Message
    thread (construction only). */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** The three separator components, in the order the mute and solo switches use. */
enum Component
{
    sines = 0,
    transients = 1,
    noise = 2
};

/** Which components are silenced, given their solo and mute switches: a component's own solo
    makes it sound, another component's solo silences it, and without solos each mute acts alone.
    Real-time safe. */
std::array<bool, 3> computeEffectiveMutes (const std::array<bool, 3>& solo,
                                           const std::array<bool, 3>& mute) noexcept;
} // namespace trisep
