/*
 * Tests how the processor saves and restores its parameters through `getStateInformation` and
 * `setStateInformation`. The saved form is a `PARAMETERS` value tree that carries an integer
 * version, and only versions 701 to 704 are loaded. Random bytes, truncated states, non-finite
 * values and stray properties must leave the live parameters as they were, or must be dropped. The
 * helpers read the live atomic values in one fixed order and build saved states from processors
 * whose settings are known. The tests compare those values, or the bytes, before and after each
 * load.
 */
#include "processor/SavedState.h"
#include "processor/VTTrisepAudioProcessor.h"

#include "ProcessorTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using trisep::VTTrisepAudioProcessor;
using trisep::test::setParameter;

namespace
{
// Twelve IDs, matching the twelve children the round-trip test expects in the saved tree; their
// order fixes the order of the vectors that `liveValues` returns.
const char* const allIds[] = {"sinesMix",       "transientsMix",  "noiseMix",  "outGain",
                              "wetFreq",        "wetGain",        "soloSines", "muteSines",
                              "soloTransients", "muteTransients", "soloNoise", "muteNoise"};

// Reads the atomic raw values, which change at once when a parameter is set, rather than the value
// tree, which is updated later by the container's timer.
std::vector<float> liveValues (VTTrisepAudioProcessor& p)
{
    std::vector<float> v;
    for (auto* id : allIds)
        v.push_back (p.parameters.getRawParameterValue (id)->load());
    return v;
}

// Uses fractional values such as 1234.56 Hz and -0.75 dB, so a lossy round trip shows up in an
// exact comparison, and sets one solo and one mute flag to cover the boolean parameters.
void setNonDefaults (VTTrisepAudioProcessor& p)
{
    setParameter (p, "sinesMix", -3.5f);
    setParameter (p, "transientsMix", 7.25f);
    setParameter (p, "noiseMix", -12.0f);
    setParameter (p, "outGain", 1.5f);
    setParameter (p, "wetFreq", 1234.56f);
    setParameter (p, "wetGain", -0.75f);
    setParameter (p, "soloTransients", 1.0f);
    setParameter (p, "muteNoise", 1.0f);
}

juce::MemoryBlock saveTree (juce::ValueTree tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    return block;
}

// The saved state of a fresh processor with the given "version" property (removed when absent).
juce::MemoryBlock stateWithVersion (const juce::var& version, float sinesMixDb)
{
    // A fresh source gives a state in which only sinesMix is changed, so a test can tell a load
    // that was accepted (sinesMix reads the given value) from one that was rejected (sinesMix
    // keeps its fresh value).
    VTTrisepAudioProcessor source;
    setParameter (source, "sinesMix", sinesMixDb);
    auto tree = source.parameters.copyState();
    if (version.isVoid())
        tree.removeProperty ("version", nullptr);
    else
        tree.setProperty ("version", version, nullptr);
    return saveTree (tree);
}
} // namespace

TEST (SavedState, RoundTripBetweenInstancesReadsLiveValuesWithoutMessageLoop)
{
    // No message loop runs here, so the container's timer never copies the new values into its
    // tree: the save must read the live values.
    VTTrisepAudioProcessor a;
    setNonDefaults (a);
    juce::MemoryBlock state;
    // `a` has had no message loop to copy its values into its tree, so a `b` equal to `a` shows
    // that the save read the live values.
    a.getStateInformation (state);

    VTTrisepAudioProcessor b;
    b.setStateInformation (state.getData(), (int)state.getSize());
    EXPECT_EQ (liveValues (b), liveValues (a));
    EXPECT_FLOAT_EQ (b.parameters.getRawParameterValue ("wetFreq")->load(), 1234.56f);

    // The raw bytes are parsed directly, which checks the format itself: a `PARAMETERS` root, an
    // integer version of 704, and one child per parameter.
    auto tree = juce::ValueTree::readFromData (state.getData(), state.getSize());
    EXPECT_EQ (tree.getType().toString(), "PARAMETERS");
    EXPECT_TRUE (tree.getProperty ("version").isInt());
    EXPECT_EQ ((int)tree.getProperty ("version"), 704);
    EXPECT_EQ (tree.getNumChildren(), 12);
}

TEST (SavedState, AcceptsVersions701To704Only)
{
    struct Case
    {
        juce::var version;
        bool accepted;
    };
    // 700 and 705 bracket the accepted range; 0, a negative version, a missing property (void) and
    // a string must all be rejected.
    const Case cases[] = {{700, false},         {701, true},       {702, true}, {703, true},
                          {704, true},          {705, false},      {0, false},  {-704, false},
                          {juce::var(), false}, {"garbage", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version.toString().toStdString());
        const auto state = stateWithVersion (c.version, 5.0f);
        VTTrisepAudioProcessor p;
        p.setStateInformation (state.getData(), (int)state.getSize());
        // A rejected state must leave sinesMix at the 0.0 a fresh processor reads, not at 5.0.
        EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("sinesMix")->load(),
                         c.accepted ? 5.0f : 0.0f);
    }
}

TEST (SavedState, BytesFromOutsideChangeNothing)
{
    std::vector<juce::MemoryBlock> inputs;
    const juce::String text = "This is a plain text document, not a saved state.\n";
    inputs.emplace_back (text.toRawUTF8(), text.getNumBytesAsUTF8());
    // A fixed seed makes the 200 random inputs, from 1 to 512 bytes each, the same on every run.
    std::mt19937 rng (7);
    for (int i = 0; i < 200; ++i)
    {
        juce::MemoryBlock b ((size_t)(1 + rng() % 512));
        for (size_t k = 0; k < b.getSize(); ++k)
            b[(int)k] = (char)(rng() & 0xff);
        inputs.push_back (b);
    }
    // Truncations of a real state, and counts that point far past the data (a reader trusting
    // them would reserve gigabytes or loop two billion times).
    const auto good = stateWithVersion (704, 5.0f);
    // Cuts of 1 byte, 10 bytes, half the state, and all but the last byte.
    for (size_t cut : {(size_t)1, (size_t)10, good.getSize() / 2, good.getSize() - 1})
        inputs.emplace_back (good.getData(), cut);
    const unsigned char hugeChildren[] = {'T', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f};
    const unsigned char hugeProps[] = {'T', 0, 4, 0xff, 0xff, 0xff, 0x7f};
    const unsigned char hugeBinary[] = {'T', 0, 1, 1, 'v', 0, 4, 0xff, 0xff, 0xff, 0x7f, 8};
    inputs.emplace_back (hugeChildren, sizeof (hugeChildren));
    inputs.emplace_back (hugeProps, sizeof (hugeProps));
    inputs.emplace_back (hugeBinary, sizeof (hugeBinary));

    for (const auto& bytes : inputs)
    {
        VTTrisepAudioProcessor p;
        // Non-default values before the load make sure that a rejected state changes nothing,
        // rather than resetting the parameters to their defaults.
        setNonDefaults (p);
        const auto before = liveValues (p);
        p.setStateInformation (bytes.getData(), (int)bytes.getSize());
        EXPECT_EQ (liveValues (p), before);
    }

    VTTrisepAudioProcessor p;
    // A null pointer, a zero size and a negative size must each be ignored; sinesMix stays at its
    // fresh 0.0 even though `good` holds a state with 5.0.
    p.setStateInformation (nullptr, 0);
    p.setStateInformation (good.getData(), 0);
    p.setStateInformation (good.getData(), -5);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("sinesMix")->load(), 0.0f);
}

TEST (SavedState, CheckerAcceptsWhatJuceWrites)
{
    const auto good = stateWithVersion (704, 5.0f);
    // The checker runs before a state is loaded, so it has to accept everything JUCE itself
    // writes, or real saved states would be refused.
    EXPECT_TRUE (trisep::isWellFormedValueTreeStream (good.getData(), good.getSize()));

    // Covers every var kind JUCE writes: int, 64-bit int, double, bool, string, binary block,
    // array and nested child tree.
    juce::ValueTree rich ("ROOT");
    rich.setProperty ("int", 3, nullptr);
    rich.setProperty ("int64", (juce::int64)1 << 40, nullptr);
    rich.setProperty ("double", 2.5, nullptr);
    rich.setProperty ("bool", true, nullptr);
    rich.setProperty ("text", "hello", nullptr);
    rich.setProperty ("binary", juce::var (juce::MemoryBlock (100, true)), nullptr);
    rich.setProperty ("array", juce::Array<juce::var>{1, "two", 3.0}, nullptr);
    rich.appendChild (juce::ValueTree ("CHILD").setProperty ("x", 1, nullptr), nullptr);
    const auto bytes = saveTree (rich);
    EXPECT_TRUE (trisep::isWellFormedValueTreeStream (bytes.getData(), bytes.getSize()));
}

TEST (SavedState, AppendsAfterExistingBytes)
{
    VTTrisepAudioProcessor p;
    setParameter (p, "noiseMix", 4.0f);
    juce::MemoryBlock fresh;
    p.getStateInformation (fresh);

    const char prefix[] = "HOST-HEADER";
    // `sizeof (prefix)` counts the terminating NUL, so the prefix is 12 bytes, and the state has
    // to follow right after it.
    juce::MemoryBlock block (prefix, sizeof (prefix));
    p.getStateInformation (block);
    // `getStateInformation` must append to the block rather than replace it, so the size is the
    // prefix plus a separately saved state, and both parts are compared byte for byte.
    ASSERT_EQ (block.getSize(), sizeof (prefix) + fresh.getSize());
    EXPECT_EQ (std::memcmp (block.getData(), prefix, sizeof (prefix)), 0);
    EXPECT_EQ (std::memcmp (static_cast<const char*> (block.getData()) + sizeof (prefix),
                            fresh.getData(), fresh.getSize()),
               0);
}

TEST (SavedState, NonFiniteValueKeepsTheCurrentValue)
{
    VTTrisepAudioProcessor source;
    setParameter (source, "sinesMix", 6.0f);
    auto tree = source.parameters.copyState();
    tree.setProperty ("version", 704, nullptr);
    tree.getChildWithProperty ("id", "outGain")
        .setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
    tree.getChildWithProperty ("id", "wetFreq")
        .setProperty ("value", std::numeric_limits<double>::infinity(), nullptr);
    const auto bytes = saveTree (tree);

    VTTrisepAudioProcessor p;
    setParameter (p, "outGain", -2.0f);
    setParameter (p, "wetFreq", 500.0f);
    p.setStateInformation (bytes.getData(), (int)bytes.getSize());
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("sinesMix")->load(), 6.0f);
    // Each non-finite value is skipped on its own and keeps the value set just before, while the
    // state as a whole is still accepted.
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("outGain")->load(), -2.0f);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("wetFreq")->load(), 500.0f);
}

namespace
{
// Walks every node of the tree recursively and looks only at double properties, since only a
// double can hold NaN or infinity.
bool holdsNonFiniteNumber (const juce::ValueTree& tree)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto& v = tree.getProperty (tree.getPropertyName (i));
        if (v.isDouble() && !std::isfinite ((double)v))
            return true;
    }
    for (const auto& child : tree)
        if (holdsNonFiniteNumber (child))
            return true;
    return false;
}
} // namespace

// A NaN anywhere else in the tree is turned into text by JUCE when it meets a string, which is
// undefined; an unknown property would also travel on into every later save.
TEST (SavedState, NonFiniteNumbersNowhereSurviveALoad)
{
    VTTrisepAudioProcessor source;
    setParameter (source, "noiseMix", -5.0f);
    auto tree = source.parameters.copyState();
    tree.setProperty ("version", 704, nullptr);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Places NaN in an unknown root property, as the id of an extra PARAM, as the value of an
    // extra PARAM, and (negated) in a child nested under a real parameter.
    tree.setProperty ("extra", nan, nullptr);
    tree.appendChild (juce::ValueTree ("PARAM").setProperty ("id", nan, nullptr), nullptr);
    tree.appendChild (juce::ValueTree ("PARAM").setProperty ("value", nan, nullptr), nullptr);
    tree.getChildWithProperty ("id", "sinesMix")
        .appendChild (juce::ValueTree ("DEEP").setProperty ("x", -nan, nullptr), nullptr);
    const auto bytes = saveTree (tree);

    VTTrisepAudioProcessor p;
    p.setStateInformation (bytes.getData(), (int)bytes.getSize());
    // The valid parameter still loads, so the stray NaNs do not cause the whole state to be
    // rejected.
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("noiseMix")->load(), -5.0f);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    juce::MemoryInputStream in (saved, false);
    const auto reloaded = juce::ValueTree::readFromStream (in);
    ASSERT_TRUE (reloaded.isValid());
    // Saving again after the load must contain no non-finite double anywhere, so the load must not
    // have kept any of the added NaN properties or nodes.
    EXPECT_FALSE (holdsNonFiniteNumber (reloaded));
}
