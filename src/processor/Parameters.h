#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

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
