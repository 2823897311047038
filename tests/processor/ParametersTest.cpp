/*
 * Checks the processor's parameter table and its fixed answers to the host against expected
 * values. The table test walks getParameters() in host order alongside the expectedParams rows, so
 * row i must describe the i-th parameter. It then looks each parameter up again by ID through the
 * processor's parameters member and checks the range and default. Further tests cover the linear
 * wetFreq mapping, program and bus answers, which bus layouts are accepted, and the solo/mute rule
 * in computeEffectiveMutes.
 */
#include "processor/Parameters.h"
#include "processor/VTTrisepAudioProcessor.h"
#include "support/BusLayouts.h"

#include <gtest/gtest.h>

using trisep::VTTrisepAudioProcessor;

namespace
{
// One expected parameter. For switches, min and max are the 0 to 1 range, and defaultValue is
// always in plain units, not normalised.
struct ParamRow
{
    const char* id;
    const char* name;
    bool isBool;
    float min, max, defaultValue;
};

// Order matters: the test indexes these rows by each parameter's position in getParameters(), so
// inserting a parameter shifts every later row.
const ParamRow expectedParams[] = {
    {"sinesMix", "Sines", false, -12.0f, 12.0f, 0.0f},
    {"transientsMix", "Transients", false, -12.0f, 12.0f, 0.0f},
    {"noiseMix", "Noise", false, -12.0f, 12.0f, 0.0f},
    {"outGain", "Out Gain", false, -12.0f, 12.0f, 0.0f},
    {"wetFreq", "Wet Freq", false, 20.0f, 20000.0f, 20.0f},
    {"wetGain", "Wet Gain", false, -12.0f, 12.0f, 0.0f},
    {"soloSines", "Solo Sines", true, 0.0f, 1.0f, 0.0f},
    {"muteSines", "Mute Sines", true, 0.0f, 1.0f, 0.0f},
    {"soloTransients", "Solo Transients", true, 0.0f, 1.0f, 0.0f},
    {"muteTransients", "Mute Transients", true, 0.0f, 1.0f, 0.0f},
    {"soloNoise", "Solo Noise", true, 0.0f, 1.0f, 0.0f},
    {"muteNoise", "Mute Noise", true, 0.0f, 1.0f, 0.0f},
};

} // namespace

TEST (Parameters, TableInHostOrderWithRangesAndDefaults)
{
    VTTrisepAudioProcessor p;
    const auto& params = p.getParameters();
    // Checked first so the loop never reads past the twelve rows.
    ASSERT_EQ (params.size(), 12);

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& row = expectedParams[i];
        SCOPED_TRACE (row.id);
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), row.id);
        EXPECT_EQ (withId->getVersionHint(), 701);
        EXPECT_EQ (withId->getName (100), row.name);
        EXPECT_EQ (withId->getLabel(), "");

        auto* ranged = p.parameters.getParameter (row.id);
        // Looking a parameter up by ID must return the very object found at position i, which ties
        // the host order to the IDs.
        ASSERT_EQ (ranged, withId);
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr, row.isBool);
        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.min);
        EXPECT_FLOAT_EQ (range.end, row.max);
        // Switches have no step or skew to check; the float parameters step by 0.01 on a linear
        // scale.
        if (!row.isBool)
        {
            EXPECT_FLOAT_EQ (range.interval, 0.01f);
            EXPECT_FLOAT_EQ (range.skew, 1.0f);
        }
        // The normalised default converted back must give the plain default; for wetFreq,
        // normalised 0 maps back to 20 Hz. The live raw value must match it before any processing.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue (row.id)->load(), row.defaultValue);
    }
}

TEST (Parameters, WetFreqRangeIsLinear)
{
    VTTrisepAudioProcessor p;
    auto* wet = p.parameters.getParameter ("wetFreq");
    // A linear range gives 20 + 0.5 × (20000 − 20) = 10010 Hz at the midpoint; a skewed range
    // would not.
    EXPECT_NEAR (wet->convertFrom0to1 (0.5f), 10010.0f, 0.01f);
}

TEST (Parameters, FixedAnswersToTheHost)
{
    VTTrisepAudioProcessor p;
    EXPECT_EQ (p.getName(), "VT_Trisep");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    // Selecting program 3 and renaming program 0 must both be ignored: there is one program, index
    // 0, named Default, and indices outside it name nothing.
    p.setCurrentProgram (3);
    p.changeProgramName (0, "renamed");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getProgramName (-1), "");
    EXPECT_EQ (p.getProgramName (1), "");
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    // Before prepareToPlay, the processor reports a sample rate of -1.
    EXPECT_EQ (p.getCurrentSampleRate(), -1.0);
}

TEST (Parameters, OnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    auto cases = trisep::test::monoOrStereoLayoutCases();
    // Beyond the shared mono and stereo cases, quadraphonic and any layout with a disabled side
    // must be refused.
    cases.insert (cases.end(), {
                                   {Set::quadraphonic(), Set::quadraphonic(), false},
                                   {Set::disabled(), Set::stereo(), false},
                                   {Set::stereo(), Set::disabled(), false},
                                   {Set::disabled(), Set::disabled(), false},
                               });
    VTTrisepAudioProcessor p;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.in.getDescription() + " -> " + c.out.getDescription()).toStdString());
        EXPECT_EQ (p.checkBusesLayoutSupported (trisep::test::busesLayout (c.in, c.out)),
                   c.accepted);
    }
}

// The rows encode this rule: with no solo on, a component is silenced exactly when it is muted;
// with any solo on, a component is silenced exactly when it is not soloed, whatever its mute. For
// solo {0,1,0} with mute {0,0,1}, transients are soloed, so sines and noise go silent.
TEST (Parameters, SoloAndMuteTruthTable)
{
    // Each row: solo {sines, transients, noise}, mute {...}, expected silenced {...}.
    struct Row
    {
        std::array<bool, 3> solo, mute, muted;
    };
    const Row rows[] = {
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {{0, 0, 0}, {0, 1, 0}, {0, 1, 0}}, // a mute alone silences only its component
        {{0, 0, 0}, {1, 1, 1}, {1, 1, 1}},
        {{1, 0, 0}, {0, 0, 0}, {0, 1, 1}}, // solo sines leaves only sines
        {{1, 0, 0}, {1, 0, 0}, {0, 1, 1}}, // own solo overrides own mute
        {{1, 0, 1}, {0, 0, 0}, {0, 1, 0}}, // two solos leave both audible
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 1}},
        {{1, 1, 1}, {1, 1, 1}, {0, 0, 0}},
        {{0, 0, 1}, {0, 0, 1}, {1, 1, 0}},
    };
    for (const auto& r : rows)
        EXPECT_EQ (trisep::computeEffectiveMutes (r.solo, r.mute), r.muted);
}
