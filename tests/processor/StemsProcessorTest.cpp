// The Stems variant: the same processor with the three components on auxiliary outputs. Its main
// output must stay VT_Trisep's bit for bit, and its stems must be what `trisep split` writes.

#include "cli/SeparatorEngine.h"
#include "processor/VTTrisepAudioProcessor.h"

#include "ProcessorTestSignals.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <utility>

using trisep::VTTrisepAudioProcessor;
using namespace trisep::test;
using Variant = VTTrisepAudioProcessor::Variant;
using Set = juce::AudioChannelSet;

namespace
{
// Every test here runs at this rate; the split engine and `prepared` both use it.
constexpr double fs = 44100.0;
constexpr int latency44k = 15104;
constexpr size_t numStems = VTTrisepAudioProcessor::numStemOutputs;

using Settings = std::vector<std::pair<const char*, float>>;

// Every output bus's channels, as the process buffer holds them: main, then Sines, Transients and
// Noise. With a transport, the input plays from timeline position 0 (each block reported where
// its output belongs, a latency earlier).
Signal runAllOutputs (VTTrisepAudioProcessor& p, const Signal& input,
                      const std::vector<int>& blockSizes, TestTransport* transport = nullptr)
{
    // The process buffer is as wide as the larger of the input and output counts, because
    // `processBlock` reads the input from and writes every output bus into that one buffer.
    if (transport != nullptr)
        p.setPlayHead (transport);
    const int numIn = (int)input.size();
    const int numOut = p.getTotalNumOutputChannels();
    const int numSamples = (int)input[0].size();
    Signal output ((size_t)numOut, std::vector<float> ((size_t)numSamples));
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block;
    size_t which = 0;
    for (int start = 0; start < numSamples;)
    {
        const int n = std::min (blockSizes[which++ % blockSizes.size()], numSamples - start);
        // Stereo in with four stereo outputs gives 8 channels; channels 2 to 7 are then filled
        // with 7.0 so that any output sample the processor leaves unwritten shows up in the
        // results.
        block.setSize (std::max (numIn, numOut), n, false, false, true);
        // Garbage in the output-only channels: the processor must overwrite all of it.
        for (int c = numIn; c < block.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), 7.0f, n);
        for (int c = 0; c < numIn; ++c)
            std::copy_n (input[(size_t)c].data() + start, n, block.getWritePointer (c));
        if (transport != nullptr)
            transport->playAt (start - p.getLatencySamples());
        p.processBlock (block, midi);
        for (int c = 0; c < numOut; ++c)
            std::copy_n (block.getReadPointer (c), n, output[(size_t)c].data() + start);
        start += n;
    }
    return output;
}

// Sines, a click train and noise, different on the two channels.
Signal testSignal (int numSamples)
{
    auto left = add (add (sine ((size_t)numSamples, 440.0, fs, 0.3f),
                          sine ((size_t)numSamples, 1250.0, fs, 0.1f)),
                     noise ((size_t)numSamples, 0.05f, 3));
    // Clicks of 0.8 at samples 300, 5300, 10300 and so on give the transient component material to
    // separate.
    for (int i = 300; i < numSamples; i += 5000)
        left[(size_t)i] += 0.8f;
    const auto right =
        add (sine ((size_t)numSamples, 2500.0, fs, 0.4f), noise ((size_t)numSamples, 0.1f, 4));
    return {left, right};
}

std::unique_ptr<VTTrisepAudioProcessor> prepared (Variant variant, const Settings& settings,
                                                  const juce::AudioProcessor::BusesLayout* layout)
{
    auto p = std::make_unique<VTTrisepAudioProcessor> (variant);
    if (layout != nullptr)
    {
        // Inside a helper, EXPECT_TRUE records a refused layout as a failure, but the processor is
        // still returned and used.
        EXPECT_TRUE (p->setBusesLayout (*layout));
    }
    for (const auto& [id, value] : settings)
        setParameter (*p, id, value);
    p->prepareToPlay (fs, 512);
    return p;
}

// The stems of `trisep split` (its engine, chunk by chunk and drained), latency removed.
Signal splitStems (const Signal& input)
{
    const int numChannels = (int)input.size();
    const int n = (int)input[0].size();
    const int chunk = 4096;
    // The realtime quality with 4096-sample chunks matches what the processor's stems are compared
    // against.
    trisep::SeparatorEngine engine (trisep::SeparatorQuality::realtime, numChannels, fs, chunk, 1);
    Signal stems (numStems * (size_t)numChannels);
    // Appends the samples just produced to each stem's channel; stems are stored stem-major, so
    // stem s channel c sits at s * numChannels + c.
    const auto collect = [&] (int written)
    {
        for (size_t s = 0; s < numStems; ++s)
            for (int c = 0; c < numChannels; ++c)
            {
                const float* from = engine.getOutput ((int)s).getReadPointer (c);
                auto& to = stems[s * (size_t)numChannels + (size_t)c];
                to.insert (to.end(), from, from + written);
            }
    };
    juce::AudioBuffer<float> block (numChannels, chunk);
    for (int start = 0; start < n; start += chunk)
    {
        const int count = std::min (chunk, n - start);
        for (int c = 0; c < numChannels; ++c)
            block.copyFrom (c, 0, input[(size_t)c].data() + start, count);
        collect (engine.process (block, count));
    }
    // Drains until the engine reports nothing more, which flushes its delayed tail so the stems
    // reach the full input length.
    for (int written; (written = engine.drain()) > 0;)
        collect (written);
    return stems;
}
} // namespace

TEST (StemsProcessor, BusLayouts)
{
    const auto withMain = [] (const Set& in, const Set& out, std::vector<Set> aux)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        for (const auto& a : aux)
            layout.outputBuses.add (a);
        return layout;
    };
    // Each case pairs a layout with the variant and whether `checkBusesLayoutSupported` must
    // accept it: the main buses must match each other, and enabled aux buses must match the main
    // set.
    const Set m = Set::mono(), s = Set::stereo(), off = Set::disabled();
    struct Case
    {
        const char* name;
        Variant variant;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };
    const Case cases[] = {
        {"stereo, 4 x stereo out", Variant::stems, stemsLayout (s, s), true},
        {"mono, 4 x mono out", Variant::stems, stemsLayout (m, m), true},
        {"stereo, aux disabled", Variant::stems, stemsLayout (s, off), true},
        {"mono, aux disabled", Variant::stems, stemsLayout (m, off), true},
        {"one aux disabled", Variant::stems, withMain (s, s, {s, off, s}), true},
        {"mono aux of stereo", Variant::stems, stemsLayout (s, m), false},
        {"stereo aux of mono", Variant::stems, stemsLayout (m, s), false},
        {"mono in, stereo out", Variant::stems, withMain (m, s, {s, s, s}), false},
        {"main output disabled", Variant::stems, withMain (s, off, {s, s, s}), false},
        {"aux buses missing", Variant::stems, withMain (s, s, {}), false},
        {"5.1", Variant::stems, stemsLayout (Set::create5point1(), Set::create5point1()), false},
        {"VT_Trisep with aux", Variant::trisep, stemsLayout (s, s), false},
        {"VT_Trisep stereo", Variant::trisep, withMain (s, s, {}), true},
    };
    for (const auto& c : cases)
    {
        VTTrisepAudioProcessor p (c.variant);
        EXPECT_EQ (p.checkBusesLayoutSupported (c.layout), c.accepted) << c.name;
    }

    // The Stems variant exposes four output buses, the main one followed by the three stems, all
    // stereo and enabled by default.
    VTTrisepAudioProcessor stems (Variant::stems);
    EXPECT_EQ (stems.getName(), "VT_Trisep Stems");
    ASSERT_EQ (stems.getBusCount (false), 4);
    const char* names[] = {"Output", "Sines", "Transients", "Noise"};
    for (int b = 0; b < 4; ++b)
    {
        EXPECT_EQ (stems.getBus (false, b)->getName(), names[b]);
        EXPECT_EQ (stems.getBus (false, b)->getDefaultLayout(), s);
        EXPECT_TRUE (stems.getBus (false, b)->isEnabledByDefault());
    }
}

// Whatever the settings (solo included, which the stems ignore) and whether the auxiliary outputs
// are connected, the main output is VT_Trisep's, bit for bit.
TEST (StemsProcessor, MainOutputIsVTTrisepsBitForBit)
{
    const Settings cases[] = {
        {},
        {{"sinesMix", -6.0f},
         {"transientsMix", 4.0f},
         {"noiseMix", 9.0f},
         {"outGain", 3.0f},
         {"wetFreq", 2000.0f},
         {"wetGain", -4.0f}},
        {{"soloSines", 1.0f}},
        {{"soloTransients", 1.0f}, {"muteNoise", 1.0f}, {"noiseMix", -3.0f}},
        {{"muteSines", 1.0f}, {"soloSines", 1.0f}, {"soloNoise", 1.0f}},
    };
    const auto input = testSignal (latency44k + 6000);
    // Mixed block lengths, including 1 and 5000, move block boundaries around the fixed chunking
    // inside, which should not change a single output bit.
    const std::vector<int> blocks{512, 333, 4096, 5000, 1};
    const auto auxOff = stemsLayout (Set::stereo(), Set::disabled());
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        auto reference = prepared (Variant::trisep, cases[i], nullptr);
        const auto expected = run (*reference, input, blocks);
        // A null layout keeps the default layout, with every aux bus enabled; `auxOff` disables
        // all three aux buses.
        for (const auto* layout :
             {static_cast<const juce::AudioProcessor::BusesLayout*> (nullptr), &auxOff})
        {
            auto stems = prepared (Variant::stems, cases[i], layout);
            const auto out = runAllOutputs (*stems, input, blocks);
            // Only channels 0 and 1, the main output, are compared with VT_Trisep.
            for (size_t c = 0; c < 2; ++c)
                EXPECT_TRUE (bitIdentical (out[c], expected[c]))
                    << "case " << i << ", channel " << c
                    << (layout != nullptr ? ", aux disabled" : "");
        }
    }
}

// At 0 dB the stems are split's, bit for bit from the first sample once the latency is removed,
// when the host plays the input from its timeline's zero, as split frames a file from its first
// sample; and their sum is the input, delayed, within the resynthesis loss.
TEST (StemsProcessor, StemsAreSplitsAndSumToTheDelayedInput)
{
    const int n = latency44k + 12000;
    auto input = testSignal (n);
    // Room at the end for the latency, so that every input sample reaches the outputs.
    for (auto& ch : input)
        ch.resize ((size_t)n + latency44k, 0.0f);
    // Cuts the padded input back to its first n samples; split gets the unpadded signal and drains
    // its own tail instead.
    const auto tail = [&] (const Signal& full)
    {
        Signal cut;
        for (const auto& ch : full)
            cut.emplace_back (ch.begin(), ch.begin() + n);
        return cut;
    };
    const auto expected = splitStems (tail (input));

    auto p = prepared (Variant::stems, {}, nullptr);
    TestTransport transport;
    // The transport makes the host place the input at timeline zero, which lines the output up
    // with split's framing from the file's first sample.
    const auto out = runAllOutputs (*p, input, {512, 1000}, &transport);
    for (size_t s = 0; s < numStems; ++s)
        for (size_t c = 0; c < 2; ++c)
        {
            // Stem s channel c is output channel 2 + 2s + c; the Noise stem's right channel is 2 +
            // 4 + 1 = 7.
            const auto& full = out[2 + 2 * s + c];
            // Dropping the first latency44k samples removes the processor's delay so each sample
            // lines up with split's output.
            const std::vector<float> aligned (full.begin() + latency44k, full.end());
            EXPECT_TRUE (bitIdentical (aligned, expected[s * 2 + c]))
                << "stem " << s << " ch " << c;
        }

    for (size_t c = 0; c < 2; ++c)
    {
        std::vector<float> sum ((size_t)n), delayed ((size_t)n);
        // Samples before the latency are zero in both `sum` and `delayed`, so the error there is
        // zero and the level is measured only from the latency on.
        for (size_t i = latency44k; i < (size_t)n; ++i)
        {
            sum[i] = out[2 + c][i] + out[4 + c][i] + out[6 + c][i];
            delayed[i] = input[c][i - latency44k];
        }
        std::vector<float> error ((size_t)n);
        for (size_t i = 0; i < (size_t)n; ++i)
            error[i] = sum[i] - delayed[i];
        // The error level relative to the signal: -40 dB means an error RMS of 1 % of the input's.
        const double lossDb =
            rmsDb (error, latency44k, (size_t)n) - rmsDb (delayed, latency44k, (size_t)n);
        std::printf ("channel %zu: stems' sum against the delayed input: %.1f dB\n", c, lossDb);
        // About 1 % (-40 dB) of resynthesis loss; -34 dB leaves room for other material.
        EXPECT_LT (lossDb, -34.0) << "channel " << c;
    }
}

// A gain or mute changes its own stem only; solo and the wet and output settings change none, and
// bypass silences the stems while the main output carries the delayed input.
TEST (StemsProcessor, MutesAndGainsReachOnlyTheirOwnStem)
{
    struct Case
    {
        const char* name;
        Settings settings;
        // Expected gain per stem, in the order Sines, Transients, Noise.
        std::array<float, numStems> stemGain; // 0 for muted
    };
    // -6 dB is a factor of about 0.501 and +4 dB about 1.585.
    const float minus6 = std::pow (10.0f, -6.0f / 20.0f), plus4 = std::pow (10.0f, 4.0f / 20.0f);
    const Case cases[] = {
        {"mute sines", {{"muteSines", 1.0f}}, {0.0f, 1.0f, 1.0f}},
        {"mute transients and noise",
         {{"muteTransients", 1.0f}, {"muteNoise", 1.0f}},
         {1.0f, 0.0f, 0.0f}},
        {"transients -6 dB", {{"transientsMix", -6.0f}}, {1.0f, minus6, 1.0f}},
        {"noise +4 dB, sines muted",
         {{"noiseMix", 4.0f}, {"muteSines", 1.0f}},
         {0.0f, 1.0f, plus4}},
        {"solos", {{"soloSines", 1.0f}, {"soloNoise", 1.0f}}, {1.0f, 1.0f, 1.0f}},
        {"noise muted and soloed", {{"muteNoise", 1.0f}, {"soloNoise", 1.0f}}, {1.0f, 1.0f, 0.0f}},
        {"wet and output settings",
         {{"outGain", -9.0f}, {"wetGain", 6.0f}, {"wetFreq", 5000.0f}},
         {1.0f, 1.0f, 1.0f}},
    };
    const auto input = testSignal (latency44k + 4000);
    const std::vector<int> blocks{512};
    auto plain = prepared (Variant::stems, {}, nullptr);
    const auto reference = runAllOutputs (*plain, input, blocks);
    for (const auto& c : cases)
    {
        auto p = prepared (Variant::stems, c.settings, nullptr);
        const auto out = runAllOutputs (*p, input, blocks);
        for (size_t s = 0; s < numStems; ++s)
            for (size_t ch = 0; ch < 2; ++ch)
            {
                const auto& got = out[2 + 2 * s + ch];
                const auto& ref = reference[2 + 2 * s + ch];
                // Stems at unit gain must be untouched bit for bit; a scaled stem is compared with
                // the scaled reference within 1e-6.
                if (c.stemGain[s] == 1.0f)
                {
                    EXPECT_TRUE (bitIdentical (got, ref)) << c.name << ", stem " << s;
                    continue;
                }
                float worst = 0.0f;
                for (size_t i = 0; i < got.size(); ++i)
                    worst = std::max (worst, std::abs (got[i] - ref[i] * c.stemGain[s]));
                EXPECT_LT (worst, 1e-6f) << c.name << ", stem " << s;
                if (c.stemGain[s] == 0.0f)
                {
                    // A muted stem must be exactly zero: `rmsDb` of all zeros is exactly -300 dB
                    // because of its 1e-30 floor, while any nonzero sample gives a higher value.
                    EXPECT_EQ (rmsDb (got, 0, got.size()), -300.0) << c.name << ", stem " << s;
                }
            }
    }

    auto bypassed = prepared (Variant::stems, {}, nullptr);
    juce::AudioBuffer<float> block (8, 512);
    juce::MidiBuffer midi;
    // Every channel of the 8-channel block is filled from input channel c % 2, so a stem channel
    // left untouched by the bypass would not be silent.
    for (int c = 0; c < 8; ++c)
        block.copyFrom (c, 0, input[(size_t)c % 2].data(), 512);
    bypassed->processBlockBypassed (block, midi);
    // Channels 2 to 7 are the three stereo stems; only these are checked, since the main output
    // carries the delayed input.
    for (int c = 2; c < 8; ++c)
        EXPECT_EQ (block.getMagnitude (c, 0, 512), 0.0f) << "bypassed stem channel " << c;
}

// The variant reports VT_Trisep's latency in both layouts and saves and reads the same state, so
// that settings move between the two plug-ins.
TEST (StemsProcessor, LatencyAndStateAreVTTrisepsInBothDirections)
{
    for (const auto& main : {Set::mono(), Set::stereo()})
    {
        VTTrisepAudioProcessor p (Variant::stems);
        ASSERT_TRUE (p.setBusesLayout (stemsLayout (main, main)));
        // The expected latency at each rate is fixed here and must not depend on whether the buses
        // are mono or stereo.
        for (auto [rate, latency] : {std::pair (44100.0, latency44k), std::pair (48000.0, 17536)})
        {
            p.prepareToPlay (rate, 512);
            EXPECT_EQ (p.getLatencySamples(), latency) << main.getDescription() << " " << rate;
        }
    }

    const Settings settings{{"sinesMix", -5.0f}, {"wetFreq", 800.0f}, {"wetGain", 2.0f},
                            {"muteNoise", 1.0f}, {"soloSines", 1.0f}, {"outGain", -1.5f},
                            {"noiseMix", 7.25f}, {"soloNoise", 1.0f}};
    for (const auto from : {Variant::trisep, Variant::stems})
    {
        VTTrisepAudioProcessor source (from);
        for (const auto& [id, value] : settings)
            setParameter (source, id, value);
        juce::MemoryBlock saved;
        source.getStateInformation (saved);
        VTTrisepAudioProcessor target (from == Variant::stems ? Variant::trisep : Variant::stems);
        target.setStateInformation (saved.getData(), (int)saved.getSize());
        juce::MemoryBlock again;
        target.getStateInformation (again);
        // Saving the loaded state again must give the same bytes, so loading into the other
        // variant neither drops nor adds anything.
        EXPECT_EQ (again, saved);
        for (auto* param : source.getParameters())
        {
            // Parameters are matched by index, which holds only if both variants declare them in
            // the same order.
            auto* same = target.getParameters()[param->getParameterIndex()];
            EXPECT_EQ (same->getValue(), param->getValue()) << param->getName (50);
        }
    }
}
