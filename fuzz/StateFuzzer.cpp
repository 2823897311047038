// setStateInformation on arbitrary bytes. Every input must leave each parameter either where it
// was or at a finite value inside its range, and whatever was loaded must survive a save and a
// reload unchanged. Crashes, leaks and undefined behaviour are the sanitizers' part.
#include "processor/VTTrisepAudioProcessor.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
using trisep::VTTrisepAudioProcessor;

// Normalised values far from the defaults and from each other, so that a load which changes
// nothing is told apart from one that restores the defaults.
constexpr std::array<float, 12> presetValues{0.13f, 0.71f, 0.29f, 0.87f, 0.42f, 0.05f,
                                             1.0f,  0.0f,  1.0f,  1.0f,  0.0f,  1.0f};

struct Snapshot
{
    std::array<float, 12> plain{};
};

juce::RangedAudioParameter& parameterAt (VTTrisepAudioProcessor& p, int index)
{
    return *static_cast<juce::RangedAudioParameter*> (p.getParameters()[index]);
}

Snapshot takeSnapshot (VTTrisepAudioProcessor& p)
{
    Snapshot s;
    for (int i = 0; i < (int)s.plain.size(); ++i)
        s.plain[(size_t)i] = p.parameters.getRawParameterValue (parameterAt (p, i).paramID)->load();
    return s;
}

[[noreturn]] void fail (const char* what, const juce::String& id, float before, float after)
{
    std::fprintf (stderr, "state fuzzer: %s: parameter %s was %.9g, is %.9g\n", what,
                  id.toRawUTF8(), (double)before, (double)after);
    std::abort();
}

void checkLoaded (VTTrisepAudioProcessor& p, const Snapshot& before, const Snapshot& after)
{
    for (int i = 0; i < (int)after.plain.size(); ++i)
    {
        auto& param = parameterAt (p, i);
        const float was = before.plain[(size_t)i];
        const float now = after.plain[(size_t)i];
        const auto& range = param.getNormalisableRange();
        const float normalised = param.getValue();
        if (!(normalised >= 0.0f && normalised <= 1.0f))
            fail ("normalised value outside [0, 1]", param.paramID, was, normalised);
        if (now == was)
            continue;
        if (!std::isfinite (now) || now < range.start || now > range.end)
            fail ("value outside its range", param.paramID, was, now);
    }
}

VTTrisepAudioProcessor& sharedProcessor()
{
    // One instance for the whole run keeps each input cheap; the preset is re-applied before
    // every input, so the outcome depends on the input alone. Never destroyed: JUCE's timer
    // thread may outlive static destruction order.
    static auto* processor = new VTTrisepAudioProcessor();
    return *processor;
}
} // namespace

// libFuzzer's entry point, declared here because no header of ours declares it.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = sharedProcessor();
    for (int i = 0; i < (int)presetValues.size(); ++i)
        parameterAt (p, i).setValueNotifyingHost (presetValues[(size_t)i]);

    const auto before = takeSnapshot (p);
    p.setStateInformation (data, (int)juce::jmin (size, (size_t)std::numeric_limits<int>::max()));
    const auto loaded = takeSnapshot (p);
    checkLoaded (p, before, loaded);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    p.setStateInformation (saved.getData(), (int)saved.getSize());
    const auto reloaded = takeSnapshot (p);
    for (int i = 0; i < (int)reloaded.plain.size(); ++i)
        if (reloaded.plain[(size_t)i] != loaded.plain[(size_t)i])
            fail ("save and reload changed", parameterAt (p, i).paramID, loaded.plain[(size_t)i],
                  reloaded.plain[(size_t)i]);
    return 0;
}
