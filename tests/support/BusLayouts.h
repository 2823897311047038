#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace trisep::test
{
/** An input and output channel set, and whether the plug-in accepts them. */
struct BusLayoutCase
{
    juce::AudioChannelSet in, out;
    bool accepted;
};

/** The plug-in takes matching mono or stereo buses only: what every host should see. */
inline std::vector<BusLayoutCase> monoOrStereoLayoutCases()
{
    using Set = juce::AudioChannelSet;
    return {
        {Set::mono(), Set::mono(), true},
        {Set::stereo(), Set::stereo(), true},
        {Set::mono(), Set::stereo(), false},
        {Set::stereo(), Set::mono(), false},
        {Set::create5point1(), Set::create5point1(), false},
    };
}

/** One input bus and one output bus. */
inline juce::AudioProcessor::BusesLayout busesLayout (const juce::AudioChannelSet& in,
                                                      const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}
} // namespace trisep::test
