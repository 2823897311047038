// Loads the built VST3 and LV2 bundles through JUCE's own hosting code, as a host would, and checks
// what a host sees: identity, parameters, latency, processed audio, saved state and layouts.

#include "TrisepVersion.h"
#include "support/BusLayouts.h"
#include "support/Signals.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using trisep::test::noise;

class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

[[maybe_unused]] auto* const environment =
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

enum class Format
{
    vst3,
    lv2
};

std::string formatName (const ::testing::TestParamInfo<Format>& info)
{
    return info.param == Format::vst3 ? "VST3" : "LV2";
}

// The files under test: the build's own, or others named by the environment variables
// TRISEP_VST3_BUNDLE, TRISEP_LV2_BUNDLE (the package test loads them from /usr/lib), their
// TRISEP_STEMS_ counterparts and TRISEP_CLI (under Wine, the build's paths as Windows sees them).
juce::File bundle (const char* variable, const juce::File& built)
{
    const auto named = juce::SystemStats::getEnvironmentVariable (variable, {});
    return named.isEmpty() ? built : juce::File (named);
}

// The module binary lies at <bundle>.vst3/Contents/<arch>/<name>.so.
juce::File vst3BundleOf (const char* binary)
{
    return juce::File (binary).getParentDirectory().getParentDirectory().getParentDirectory();
}

juce::File vst3Bundle()
{
    return bundle ("TRISEP_VST3_BUNDLE", vst3BundleOf (TRISEP_VST3_BINARY));
}

// What JUCE's VST3 host is given: the bundle, except on Windows, where JUCE 7.0.5 opens only the
// module binary inside it.
juce::File vst3ModuleOf (const juce::File& bundle)
{
    if ((juce::SystemStats::getOperatingSystemType() & juce::SystemStats::Windows) == 0)
        return bundle;
    return bundle.getChildFile ("Contents/x86_64-win").getChildFile (bundle.getFileName());
}

[[maybe_unused]] juce::File lv2Bundle()
{
    return bundle ("TRISEP_LV2_BUNDLE", juce::File (TRISEP_LV2_BUNDLE));
}

// The formats that JUCE's hosting was compiled with: the Windows build hosts no LV2.
std::vector<Format> hostedFormats()
{
    if constexpr (JUCE_PLUGINHOST_LV2 != 0)
        return {Format::vst3, Format::lv2};
    else
        return {Format::vst3};
}

void PrintTo (Format format, std::ostream* os)
{
    *os << (format == Format::vst3 ? "VST3" : "LV2");
}

// Where a host finds one of the two plug-ins.
struct PluginFiles
{
    juce::File vst3, lv2;
    const char* uri;
};

PluginFiles trisepFiles()
{
    return {vst3Bundle(), lv2Bundle(), TRISEP_LV2_URI};
}

PluginFiles stemsFiles()
{
    return {bundle ("TRISEP_STEMS_VST3_BUNDLE", vst3BundleOf (TRISEP_STEMS_VST3_BINARY)),
            bundle ("TRISEP_STEMS_LV2_BUNDLE", juce::File (TRISEP_STEMS_LV2_BUNDLE)),
            TRISEP_STEMS_LV2_URI};
}

struct Host
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::OwnedArray<juce::PluginDescription> types;

    explicit Host (Format f, const PluginFiles& files = trisepFiles())
    {
        if (f == Format::vst3)
        {
            format = std::make_unique<juce::VST3PluginFormat>();
            format->findAllTypesForFile (types, vst3ModuleOf (files.vst3).getFullPathName());
        }
#if JUCE_PLUGINHOST_LV2
        else
        {
            format = std::make_unique<juce::LV2PluginFormat>();
            // JUCE's LV2 host only looks in the standard folders unless told otherwise.
            const juce::File lv2Folder = files.lv2.getParentDirectory();
            format->searchPathsForPlugins (juce::FileSearchPath (lv2Folder.getFullPathName()), true,
                                           false);
            format->findAllTypesForFile (types, files.uri);
        }
#endif
    }

    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate, int blockSize)
    {
        if (types.isEmpty())
            return nullptr;
        juce::String error;
        auto instance =
            format->createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }
};

struct ParamRow
{
    const char* name;
    float defaultNormalised;
};

// In host index order; gains span -12..12 dB (default 0 dB, the middle), the wet limit 20 Hz to
// 20 kHz (default at the bottom), switches off.
const ParamRow expectedParams[] = {
    {"Sines", 0.5f},           {"Transients", 0.5f}, {"Noise", 0.5f},
    {"Out Gain", 0.5f},        {"Wet Freq", 0.0f},   {"Wet Gain", 0.5f},
    {"Solo Sines", 0.0f},      {"Mute Sines", 0.0f}, {"Solo Transients", 0.0f},
    {"Mute Transients", 0.0f}, {"Solo Noise", 0.0f}, {"Mute Noise", 0.0f},
};

juce::AudioProcessorParameter* findParam (juce::AudioPluginInstance& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName (100) == name)
            return param;
    return nullptr;
}

// Runs the same signal through both channels in 512-sample blocks; returns channel 0's output.
std::vector<float> process (juce::AudioPluginInstance& p, const std::vector<float>& input,
                            int numChannels = 2)
{
    const int blockSize = 512;
    std::vector<float> out (input.size());
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < input.size(); start += blockSize)
    {
        const int n = (int)std::min ((size_t)blockSize, input.size() - start);
        buffer.setSize (numChannels, n, false, false, true);
        for (int c = 0; c < numChannels; ++c)
            buffer.copyFrom (c, 0, input.data() + start, n);
        p.processBlock (buffer, midi);
        std::copy_n (buffer.getReadPointer (0), n, out.data() + start);
    }
    return out;
}

// Lets the plug-in and the host exchange what they queue: the VST3 wrapper reports a new latency
// from the message thread, and JUCE's LV2 host passes parameter changes to the plug-in (and
// back) while processing.
void settle (juce::AudioPluginInstance& p)
{
    process (p, std::vector<float> (512), p.getTotalNumInputChannels());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}

class PluginHost : public ::testing::TestWithParam<Format>
{
};
} // namespace

TEST_P (PluginHost, FindsThePluginWithItsIdentity)
{
    Host host (GetParam());
    ASSERT_EQ (host.types.size(), 1);
    const auto& d = *host.types[0];
    EXPECT_EQ (d.name, "VT_Trisep");
    EXPECT_FALSE (d.isInstrument);
    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (d.manufacturerName, "Vantoke | Audio Plugins");
        EXPECT_EQ (d.version, trisep::versionString);
        EXPECT_EQ (d.fileOrIdentifier, vst3ModuleOf (vst3Bundle()).getFullPathName());
    }
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);

    auto instance = host.load (44100.0, 512);
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "VT_Trisep");
    EXPECT_TRUE (instance->hasEditor());
    EXPECT_FALSE (instance->acceptsMidi());
}

TEST_P (PluginHost, TwelveParametersInOrderWithDefaults)
{
    Host host (GetParam());
    auto instance = host.load (44100.0, 512);
    ASSERT_NE (instance, nullptr);
    const auto& params = instance->getParameters();
    ASSERT_GE (params.size(), 12);
    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE (expectedParams[i].name);
        // LV2 names parameters by URI and JUCE's LV2 host lists them sorted; the Turtle order
        // is checked by lv2_tools_check.
        auto* param =
            GetParam() == Format::vst3 ? params[i] : findParam (*instance, expectedParams[i].name);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getName (100), juce::String (expectedParams[i].name));
        EXPECT_NEAR (param->getDefaultValue(), expectedParams[i].defaultNormalised, 1e-6);
        EXPECT_NEAR (param->getValue(), expectedParams[i].defaultNormalised, 1e-6);
    }
    // Beyond the twelve, a wrapper may only add its own bypass switch.
    int others = 0;
    for (auto* param : params)
    {
        const auto name = param->getName (100);
        if (std::none_of (std::begin (expectedParams), std::end (expectedParams),
                          [&] (const ParamRow& r) { return name == r.name; }))
        {
            ++others;
            EXPECT_EQ (param, instance->getBypassParameter()) << name;
        }
    }
    EXPECT_LE (others, 1);
}

TEST_P (PluginHost, ReportsTheLatencyOfTheSampleRate)
{
    Host host (GetParam());
    for (auto [rate, latency] : {std::pair (44100.0, 15104), std::pair (48000.0, 17536)})
    {
        auto instance = host.load (rate, 512);
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (rate, 512);
        settle (*instance);
        EXPECT_EQ (instance->getLatencySamples(), latency) << rate;
    }
}

TEST_P (PluginHost, ProcessesWithTheLatencyAndTheOutputGain)
{
    Host host (GetParam());
    const double fs = 44100.0;
    const int latency = 15104;
    const int n = latency + 16384;
    const auto input = noise (n, 0.5f, 5);

    auto plain = host.load (fs, 512);
    auto louder = host.load (fs, 512);
    ASSERT_NE (plain, nullptr);
    ASSERT_NE (louder, nullptr);
    // +6 dB on the -12..12 dB range. Hosts hand the change over while processing, so the gain
    // may glide in from 0 dB; its 140 ms smoother has settled long before the measured part.
    findParam (*louder, "Out Gain")->setValueNotifyingHost (0.75f);
    plain->prepareToPlay (fs, 512);
    louder->prepareToPlay (fs, 512);
    const auto out = process (*plain, input);
    const auto outLouder = process (*louder, input);

    // The lag that best aligns input and output is the reported latency.
    const size_t from = (size_t)latency + 2048;
    int bestLag = -1;
    double best = 0.0;
    for (int lag = 0; lag <= latency + 1024; ++lag)
    {
        double sum = 0.0;
        for (size_t i = from; i < (size_t)n; i += 2)
            sum += (double)out[i] * input[i - (size_t)lag];
        if (std::abs (sum) > best)
        {
            best = std::abs (sum);
            bestLag = lag;
        }
    }
    EXPECT_EQ (bestLag, latency);

    // Out Gain scales the whole output by 10^(6/20).
    double num = 0.0, den = 0.0;
    for (size_t i = from; i < (size_t)n; ++i)
    {
        num += (double)outLouder[i] * out[i];
        den += (double)out[i] * out[i];
    }
    ASSERT_GT (den, 1.0);
    EXPECT_NEAR (num / den, std::pow (10.0, 6.0 / 20.0), 1e-3);
}

// Right after prepare the plug-in stands as if it had processed a latency of silence: an impulse
// at the very start comes out whole, exactly one latency later, as it does after a long silence.
// The frames fall elsewhere relative to the impulse in the two runs, so the peaks agree to a few
// per cent, not bit for bit.
TEST_P (PluginHost, AnImpulseRightAfterPrepareComesOutWholeAtTheLatency)
{
    Host host (GetParam());
    for (auto [rate, latency] : {std::pair (44100.0, 15104), std::pair (48000.0, 17536)})
    {
        const auto impulseResponse = [&host, rate = rate, latency = latency] (int silence)
        {
            auto instance = host.load (rate, 512);
            EXPECT_NE (instance, nullptr);
            if (instance == nullptr)
                return std::pair (0.0f, -1);
            instance->prepareToPlay (rate, 512);
            const int at = silence + 100;
            std::vector<float> input ((size_t)(at + latency + 4096), 0.0f);
            input[(size_t)at] = 1.0f;
            const auto out = process (*instance, input);
            const auto peak =
                std::max_element (out.begin(), out.end(),
                                  [] (float a, float b) { return std::abs (a) < std::abs (b); });
            return std::pair (std::abs (*peak), (int)(peak - out.begin()) - at);
        };
        const auto [peak, lag] = impulseResponse (0);
        const auto [settledPeak, settledLag] = impulseResponse ((int)rate);
        std::printf ("%s at %.0f Hz: impulse at sample 100 right after prepare: peak %.4f at lag "
                     "%d; after 1 s of silence: peak %.4f at lag %d\n",
                     formatName ({GetParam(), 0}).c_str(), rate, peak, lag, settledPeak,
                     settledLag);
        EXPECT_EQ (lag, latency) << rate;
        EXPECT_EQ (settledLag, latency) << rate;
        EXPECT_NEAR (peak, settledPeak, 0.05f) << rate;
        EXPECT_GT (peak, 0.9f) << rate;
    }
}

TEST_P (PluginHost, BypassGivesTheInputDelayedByTheLatency)
{
    Host host (GetParam());
    auto instance = host.load (44100.0, 512);
    ASSERT_NE (instance, nullptr);
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    instance->prepareToPlay (44100.0, 512);
    bypass->setValueNotifyingHost (1.0f);
    settle (*instance);
    instance->prepareToPlay (44100.0, 512);
    const int latency = 15104;
    const auto input = noise (latency + 4096, 0.5f, 6);
    const auto out = process (*instance, input);
    float worst = 0.0f;
    for (size_t i = 0; i < input.size(); ++i)
        worst = std::max (
            worst, std::abs (out[i] - (i < (size_t)latency ? 0.0f : input[i - (size_t)latency])));
    EXPECT_LT (worst, 1e-6f);
}

TEST_P (PluginHost, StateMovesBetweenInstances)
{
    Host host (GetParam());
    auto a = host.load (44100.0, 512);
    auto b = host.load (44100.0, 512);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    const std::pair<const char*, float> changes[] = {
        {"Sines", 0.2f},      {"Wet Freq", 0.4f},   {"Wet Gain", 0.9f},
        {"Mute Noise", 1.0f}, {"Solo Sines", 1.0f},
    };
    a->prepareToPlay (44100.0, 512);
    b->prepareToPlay (44100.0, 512);
    for (auto [name, value] : changes)
        findParam (*a, name)->setValueNotifyingHost (value);
    settle (*a);

    juce::MemoryBlock state;
    a->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    b->setStateInformation (state.getData(), (int)state.getSize());
    settle (*b);
    for (const auto& row : expectedParams)
        EXPECT_NEAR (findParam (*b, row.name)->getValue(), findParam (*a, row.name)->getValue(),
                     1e-4)
            << row.name;
    EXPECT_NEAR (findParam (*b, "Wet Freq")->getValue(), 0.4f, 1e-4);
}

TEST (PluginHostVST3, AcceptsMonoAndStereoOnly)
{
    using Set = juce::AudioChannelSet;
    Host host (Format::vst3);
    auto instance = host.load (44100.0, 512);
    ASSERT_NE (instance, nullptr);
    for (const auto& c : trisep::test::monoOrStereoLayoutCases())
        EXPECT_EQ (instance->checkBusesLayoutSupported (trisep::test::busesLayout (c.in, c.out)),
                   c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();

    // Mono really runs: the processed mono signal comes out with the latency.
    ASSERT_TRUE (instance->setBusesLayout (trisep::test::busesLayout (Set::mono(), Set::mono())));
    instance->prepareToPlay (44100.0, 512);
    instance->getBypassParameter()->setValueNotifyingHost (1.0f);
    settle (*instance);
    instance->prepareToPlay (44100.0, 512);
    const auto input = noise (15104 + 1024, 0.5f, 8);
    const auto out = process (*instance, input, 1);
    EXPECT_NEAR (out[15104 + 100], input[100], 1e-6f);
}

// What a VST3 host sees of the buses, and what happens when a host leaves buses or channels out
// of a process call: the plug-in has one main stereo bus each way and nothing else (a scanner that
// lists an "aux" bus type with no channels is listing a type it found no bus of), and every
// incomplete call leaves the host's buffers finite and untouched beyond their ends.
TEST (PluginHostVST3, OneMainBusEachWayAndCallsWithBusesLeftOut)
{
    namespace Vst = Steinberg::Vst;
    Host host (Format::vst3);
    auto instance = host.load (44100.0, 512);
    ASSERT_NE (instance, nullptr);
    // Deprecated in JUCE 7 for hosts' own use, but the one way to reach the VST3 interfaces.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    auto* component = static_cast<Vst::IComponent*> (instance->getPlatformSpecificData());
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    ASSERT_NE (component, nullptr);

    EXPECT_EQ (component->getBusCount (Vst::kAudio, Vst::kInput), 1);
    EXPECT_EQ (component->getBusCount (Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kInput), 0);
    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kOutput), 0);
    for (auto dir : {Vst::kInput, Vst::kOutput})
    {
        Vst::BusInfo info{};
        ASSERT_EQ (component->getBusInfo (Vst::kAudio, dir, 0, info), Steinberg::kResultTrue);
        EXPECT_EQ (info.busType, Vst::kMain);
        EXPECT_EQ (info.channelCount, 2);
        EXPECT_NE (component->getBusInfo (Vst::kAudio, dir, 1, info), Steinberg::kResultTrue);
    }

    Vst::IAudioProcessor* processor = nullptr;
    ASSERT_EQ (component->queryInterface (Vst::IAudioProcessor::iid, (void**)&processor),
               Steinberg::kResultOk);
    ASSERT_NE (processor, nullptr);
    // JUCE's host sets up processing at 512 samples and starts it.
    instance->prepareToPlay (44100.0, 512);

    struct Case
    {
        const char* name;
        int inputBuses, inputChannels, outputBuses, outputChannels;
        bool nullSecondInput;
    };
    const Case cases[] = {
        {"as declared", 1, 2, 1, 2, false},
        {"no input bus", 0, 0, 1, 2, false},
        {"no output bus", 1, 2, 0, 0, false},
        {"no bus at all", 0, 0, 0, 0, false},
        {"input bus with one channel", 1, 1, 1, 2, false},
        {"output bus with one channel", 1, 2, 1, 1, false},
        {"input channel missing", 1, 2, 1, 2, true},
    };
    constexpr int blockSize = 512, guard = 64;
    constexpr float sentinel = 12345.0f;
    const auto hiss = noise (blockSize, 0.5f, 11);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each channel buffer is followed by guard samples that must stay untouched.
        std::vector<std::vector<float>> in (2), out (2);
        for (auto& ch : in)
            ch.assign (blockSize + guard, sentinel);
        for (auto& ch : out)
            ch.assign (blockSize + guard, sentinel);
        float* inPtrs[] = {in[0].data(), c.nullSecondInput ? nullptr : in[1].data()};
        float* outPtrs[] = {out[0].data(), out[1].data()};
        Vst::AudioBusBuffers inBus{}, outBus{};
        inBus.numChannels = c.inputChannels;
        inBus.channelBuffers32 = inPtrs;
        outBus.numChannels = c.outputChannels;
        outBus.channelBuffers32 = outPtrs;
        Vst::ProcessData data{};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = c.inputBuses;
        data.numOutputs = c.outputBuses;
        data.inputs = c.inputBuses > 0 ? &inBus : nullptr;
        data.outputs = c.outputBuses > 0 ? &outBus : nullptr;

        // Longer than the latency, so that analysed frames reach the output.
        for (int block = 0; block < 40; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                std::copy (hiss.begin(), hiss.end(), in[(size_t)ch].begin());
            ASSERT_EQ (processor->process (data), Steinberg::kResultTrue);
            for (int ch = 0; ch < 2; ++ch)
            {
                const bool provided = c.outputBuses > 0 && ch < c.outputChannels;
                for (int i = 0; i < blockSize + guard; ++i)
                {
                    const float v = out[(size_t)ch][(size_t)i];
                    if (provided && i < blockSize)
                        ASSERT_TRUE (std::isfinite (v)) << "block " << block << " ch " << ch;
                    else
                        ASSERT_EQ (v, sentinel) << "block " << block << " ch " << ch << " i " << i;
                }
            }
        }
    }
    processor->release();

    // After all that, the host's usual calls still give the processed signal.
    const auto input = noise (15104 + 4096, 0.5f, 12);
    const auto result = process (*instance, input);
    double energy = 0.0;
    for (size_t i = 15104 + 2048; i < result.size(); ++i)
        energy += (double)result[i] * result[i];
    EXPECT_GT (energy, 1.0);
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginHost, ::testing::ValuesIn (hostedFormats()), formatName);

// The Stems variant as the hosts see it: its buses and the layouts they accept, its main output
// against VT_Trisep's, and its stems against those that `trisep split` writes.
namespace
{
using Set = juce::AudioChannelSet;

class StemsPluginHost : public ::testing::TestWithParam<Format>
{
};

// 32-bit float WAV, as `trisep split --bits 32f` reads and writes it.
void writeFloatWav (const juce::File& file, const std::vector<std::vector<float>>& channels)
{
    juce::MemoryOutputStream out;
    const auto numChannels = (juce::uint16)channels.size();
    const auto frames = (juce::uint32)channels[0].size();
    const juce::uint32 dataBytes = frames * numChannels * 4;
    out.write ("RIFF", 4);
    out.writeInt ((int)(36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (3); // IEEE float
    out.writeShort ((short)numChannels);
    out.writeInt (44100);
    out.writeInt (44100 * numChannels * 4);
    out.writeShort ((short)(numChannels * 4));
    out.writeShort (32);
    out.write ("data", 4);
    out.writeInt ((int)dataBytes);
    for (juce::uint32 i = 0; i < frames; ++i)
        for (const auto& ch : channels)
            out.writeFloat (ch[i]);
    ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
}

std::vector<std::vector<float>> readFloatWav (const juce::File& file, int numChannels)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
    const auto* data = static_cast<const char*> (bytes.getData());
    std::vector<std::vector<float>> channels ((size_t)numChannels);
    // The chunks after "WAVE" until "data"; the others (format, tags) are skipped.
    for (size_t pos = 12; pos + 8 <= bytes.getSize();)
    {
        const auto size = (size_t)juce::ByteOrder::littleEndianInt (data + pos + 4);
        if (std::memcmp (data + pos, "data", 4) == 0)
        {
            const size_t frames = size / (4 * (size_t)numChannels);
            for (size_t i = 0; i < frames; ++i)
                for (size_t c = 0; c < (size_t)numChannels; ++c)
                {
                    float v;
                    std::memcpy (&v, data + pos + 8 + (i * (size_t)numChannels + c) * 4, 4);
                    channels[c].push_back (v);
                }
            break;
        }
        pos += 8 + size + (size & 1);
    }
    return channels;
}

// Runs a stereo signal through every bus in 512-sample blocks; returns each output channel.
std::vector<std::vector<float>> processAll (juce::AudioPluginInstance& p,
                                            const std::vector<std::vector<float>>& input)
{
    const int blockSize = 512;
    const int numIn = p.getTotalNumInputChannels();
    const int numOut = p.getTotalNumOutputChannels();
    const size_t n = input[0].size();
    std::vector<std::vector<float>> out ((size_t)numOut, std::vector<float> (n));
    juce::AudioBuffer<float> buffer (std::max (numIn, numOut), blockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < n; start += blockSize)
    {
        const int count = (int)std::min ((size_t)blockSize, n - start);
        buffer.setSize (buffer.getNumChannels(), count, false, false, true);
        buffer.clear();
        for (int c = 0; c < numIn; ++c)
            buffer.copyFrom (c, 0, input[(size_t)c].data() + start, count);
        p.processBlock (buffer, midi);
        for (int c = 0; c < numOut; ++c)
            std::copy_n (buffer.getReadPointer (c), count, out[(size_t)c].data() + start);
    }
    return out;
}

bool bitIdentical (const float* a, const float* b, size_t n)
{
    return std::memcmp (a, b, n * sizeof (float)) == 0;
}

// The host's transport: what the plug-in is told about the next block.
struct Transport final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> next;

    juce::Optional<PositionInfo> getPosition() const override { return next; }

    void set (juce::int64 samples, bool playing)
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setTimeInSamples (samples);
        next = info;
    }
};

// A bounce through the host's play head: `preRoll` samples of silence, rolling at the positions
// before timeline zero or with the transport stopped, then the input playing from position 0,
// in blocks of 512, each block reported where its output belongs once delay-compensated (a
// latency before its input). Returns every output channel from the input's first sample on.
std::vector<std::vector<float>> bounce (juce::AudioPluginInstance& p,
                                        const std::vector<std::vector<float>>& input, int preRoll,
                                        bool rollingPreRoll)
{
    Transport transport;
    p.setPlayHead (&transport);
    const int blockSize = 512;
    const int numIn = p.getTotalNumInputChannels();
    const int numOut = p.getTotalNumOutputChannels();
    const int n = (int)input[0].size();
    std::vector<std::vector<float>> out ((size_t)numOut, std::vector<float> ((size_t)n));
    juce::AudioBuffer<float> buffer (std::max (numIn, numOut), blockSize);
    juce::MidiBuffer midi;
    for (int done = -preRoll; done < n;)
    {
        const int count = std::min (blockSize, (done < 0 ? 0 : n) - done);
        buffer.setSize (buffer.getNumChannels(), count, false, false, true);
        buffer.clear();
        for (int c = 0; c < numIn && done >= 0; ++c)
            buffer.copyFrom (c, 0, input[(size_t)c].data() + done, count);
        // The plug-in's latency at 44.1 kHz: a host learns it only after the first blocks.
        const int latency = 15104;
        transport.set (done < 0 && !rollingPreRoll ? -latency : done - latency,
                       done >= 0 || rollingPreRoll);
        p.processBlock (buffer, midi);
        for (int c = 0; c < numOut && done >= 0; ++c)
            std::copy_n (buffer.getReadPointer (c), count, out[(size_t)c].data() + done);
        done += count;
    }
    p.setPlayHead (nullptr);
    return out;
}

// Loads, applies the settings, lets the host hand them over, and starts again from a reset
// signal path, as a host's transport start does. JUCE's VST3 host skips a second prepareToPlay
// at the same rate and block size, so the plug-in is released first.
std::unique_ptr<juce::AudioPluginInstance>
loadWith (Host& host, const std::vector<std::pair<const char*, float>>& settings)
{
    auto p = host.load (44100.0, 512);
    if (p == nullptr)
        return nullptr;
    p->prepareToPlay (44100.0, 512);
    for (auto [name, value] : settings)
        findParam (*p, name)->setValueNotifyingHost (value);
    settle (*p);
    p->releaseResources();
    p->prepareToPlay (44100.0, 512);
    return p;
}
} // namespace

TEST_P (StemsPluginHost, BusesNamesSizesAndLayouts)
{
    Host host (GetParam(), stemsFiles());
    ASSERT_EQ (host.types.size(), 1);
    EXPECT_EQ (host.types[0]->name, "VT_Trisep Stems");
    EXPECT_EQ (host.types[0]->numInputChannels, 2);
    EXPECT_EQ (host.types[0]->numOutputChannels, 8);
    auto p = host.load (44100.0, 512);
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "VT_Trisep Stems");
    EXPECT_TRUE (p->hasEditor());

    ASSERT_EQ (p->getBusCount (true), 1);
    ASSERT_EQ (p->getBusCount (false), 4);
    const char* names[] = {"Output", "Sines", "Transients", "Noise"};
    for (int b = 0; b < 4; ++b)
    {
        SCOPED_TRACE (names[b]);
        // JUCE's LV2 host names a bus after its port group; the main output's group is JUCE's own.
        if (b > 0 || GetParam() == Format::vst3)
        {
            EXPECT_EQ (p->getBus (false, b)->getName(), names[b]);
        }
        EXPECT_EQ (p->getBus (false, b)->getCurrentLayout(), Set::stereo());
    }

    // What each of JUCE's hosts accepts, asked from the default layout. JUCE's LV2 host offers
    // only the layout of the bundle's ports. Its VST3 host proposes a disabled bus with the bus's
    // last enabled layout (stereo here), which the plug-in refuses beside a mono main bus; see
    // the two steps below.
    struct Case
    {
        const char* name;
        Set main, aux;
        bool vst3, lv2;
    };
    const Case cases[] = {
        {"stereo, 4 x stereo out", Set::stereo(), Set::stereo(), true, true},
        {"mono, 4 x mono out", Set::mono(), Set::mono(), true, false},
        {"stereo, aux disabled", Set::stereo(), Set::disabled(), true, false},
        {"mono, aux disabled", Set::mono(), Set::disabled(), false, false},
        {"stereo, mono aux", Set::stereo(), Set::mono(), false, false},
        {"mono, stereo aux", Set::mono(), Set::stereo(), false, false},
    };
    const auto layoutOf = [] (const Set& main, const Set& aux)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (main);
        layout.outputBuses.add (main);
        for (int b = 0; b < 3; ++b)
            layout.outputBuses.add (aux);
        return layout;
    };
    for (const auto& c : cases)
    {
        const bool accepted = p->checkBusesLayoutSupported (layoutOf (c.main, c.aux));
        std::printf ("%s: %s %s\n", formatName ({GetParam(), 0}).c_str(), c.name,
                     accepted ? "accepted" : "refused");
        EXPECT_EQ (accepted, GetParam() == Format::vst3 ? c.vst3 : c.lv2) << c.name;
    }

    if (GetParam() == Format::vst3)
    {
        // Mono with the aux buses disabled is reached through mono aux buses, and runs.
        ASSERT_TRUE (p->setBusesLayout (layoutOf (Set::mono(), Set::mono())));
        ASSERT_TRUE (p->setBusesLayout (layoutOf (Set::mono(), Set::disabled())));
        EXPECT_EQ (p->getTotalNumOutputChannels(), 1);
        p->prepareToPlay (44100.0, 512);
        const auto input = noise (15104 + 1024, 0.5f, 9);
        const auto out = process (*p, input, 1);
        double energy = 0.0;
        for (size_t i = 15104; i < out.size(); ++i)
            energy += (double)out[i] * out[i];
        EXPECT_GT (energy, 1.0);
    }
}

// One run per setting through VT_Trisep and the variant, with the same input: the main outputs
// agree bit for bit, and the stems, latency removed, are split's stems with the gains and mutes
// applied (bit for bit where at 0 dB), while their sum is the delayed input.
TEST_P (StemsPluginHost, MainIsVTTrisepsAndStemsAreSplits)
{
    constexpr int latency = 15104;
    constexpr size_t n = 3 * 44100 / 2;
    auto input = std::vector<std::vector<float>>{noise (n, 0.3f, 21), noise (n, 0.3f, 22)};
    for (size_t i = 0; i < n; ++i)
        input[0][i] += 0.3f * (float)std::sin (0.0627 * (double)i);
    for (size_t i = 500; i < n; i += 7000)
        input[1][i] += 0.9f;

    // The stems of the same file from the tool.
    const auto scratch = juce::File::createTempFile ("stems-host");
    ASSERT_TRUE (scratch.createDirectory());
    writeFloatWav (scratch.getChildFile ("in.wav"), input);
    juce::ChildProcess split;
    const auto cli = bundle ("TRISEP_CLI", juce::File (TRISEP_CLI)).getFullPathName();
    ASSERT_TRUE (split.start (juce::StringArray{cli, "split", "-q", "--bits", "32f",
                                                scratch.getChildFile ("in.wav").getFullPathName(),
                                                "-o", scratch.getFullPathName()}));
    split.waitForProcessToFinish (120000);
    ASSERT_EQ (split.getExitCode(), 0u) << split.readAllProcessOutput();
    std::vector<std::vector<float>> splitStems;
    for (const char* stem : {"sines", "transients", "noise"})
        for (auto& ch :
             readFloatWav (scratch.getChildFile (juce::String ("in.") + stem + ".wav"), 2))
            splitStems.push_back (std::move (ch));
    scratch.deleteRecursively();
    ASSERT_EQ (splitStems.size(), 6u);
    ASSERT_EQ (splitStems[0].size(), n);

    // Room at the end for the latency, so that every input sample reaches the outputs.
    for (auto& ch : input)
        ch.resize (n + latency, 0.0f);

    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
        float stemGain[3];
    };
    const float minus6 = std::pow (10.0f, -6.0f / 20.0f);
    const Case cases[] = {
        {"defaults", {}, {1.0f, 1.0f, 1.0f}},
        {"sines muted, transients -6 dB, noise soloed, wet and out moved",
         {{"Mute Sines", 1.0f},
          {"Transients", 0.25f},
          {"Solo Noise", 1.0f},
          {"Wet Freq", 0.3f},
          {"Out Gain", 0.7f}},
         {0.0f, minus6, 1.0f}},
    };
    Host trisepHost (GetParam());
    Host stemsHost (GetParam(), stemsFiles());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto reference = loadWith (trisepHost, c.settings);
        auto stems = loadWith (stemsHost, c.settings);
        ASSERT_NE (reference, nullptr);
        ASSERT_NE (stems, nullptr);
        ASSERT_EQ (stems->getTotalNumOutputChannels(), 8);
        EXPECT_EQ (stems->getLatencySamples(), latency);
        // Played from the timeline's zero, as split frames a file from its first sample.
        const auto expected = bounce (*reference, input, 0, true);
        const auto out = bounce (*stems, input, 0, true);
        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_TRUE (bitIdentical (out[ch].data(), expected[ch].data(), n + latency))
                << "main output, channel " << ch;

        for (size_t s = 0; s < 3; ++s)
            for (size_t ch = 0; ch < 2; ++ch)
            {
                const float* got = out[2 + 2 * s + ch].data() + latency;
                const auto& want = splitStems[2 * s + ch];
                if (c.stemGain[s] == 1.0f)
                {
                    EXPECT_TRUE (bitIdentical (got, want.data(), n))
                        << "stem " << s << " ch " << ch;
                    continue;
                }
                // The stem's gain is a float product of the plug-in's own dB conversion: within
                // float steps of the test's.
                float worst = 0.0f, peak = 0.0f;
                for (size_t i = 0; i < n; ++i)
                {
                    worst = std::max (worst, std::abs (got[i] - want[i] * c.stemGain[s]));
                    peak = std::max (peak, std::abs (want[i]));
                }
                EXPECT_LE (worst, 1e-4f * peak) << "stem " << s << " ch " << ch;
            }

        if (c.stemGain[0] == 1.0f && c.stemGain[1] == 1.0f && c.stemGain[2] == 1.0f)
            for (size_t ch = 0; ch < 2; ++ch)
            {
                double error = 0.0, energy = 0.0;
                for (size_t i = latency; i < n; ++i)
                {
                    const double sum = (double)out[2 + ch][i] + out[4 + ch][i] + out[6 + ch][i];
                    const double delayed = input[ch][i - latency];
                    error += (sum - delayed) * (sum - delayed);
                    energy += delayed * delayed;
                }
                // Within the resynthesis loss: about 1 % of the level.
                EXPECT_LT (std::sqrt (error / energy), 0.02) << "channel " << ch;
            }
    }
}

// Bounces through the host's play head, in both plug-ins: after pre-rolls of silence of several
// lengths, rolling at positions before timeline zero (which JUCE's VST3 wrapper gives the
// plug-in as 0) or with the transport stopped, every output channel, the Stems variant's side
// outputs included, is the one without pre-roll bit for bit from the first sample. The
// settings are handed over after prepare, so the smoothers start elsewhere in every run.
TEST_P (StemsPluginHost, BouncesThroughThePlayHeadAreBitIdentical)
{
    constexpr int latency = 15104;
    constexpr size_t n = 44100 + latency;
    auto input = std::vector<std::vector<float>>{noise (n, 0.3f, 31), noise (n, 0.3f, 32)};
    for (size_t i = 0; i < n; ++i)
        input[0][i] += 0.3f * (float)std::sin (0.0627 * (double)i);
    for (size_t i = 700; i < n; i += 6000)
        input[1][i] += 0.9f;
    const std::vector<std::pair<const char*, float>> settings = {
        {"Mute Transients", 1.0f}, {"Sines", 0.0f}, {"Noise", 1.0f}, {"Wet Freq", 0.2f}};
    for (const auto& files : {trisepFiles(), stemsFiles()})
    {
        Host host (GetParam(), files);
        const auto run = [&] (int preRoll, bool rolling)
        {
            auto p = host.load (44100.0, 512);
            EXPECT_NE (p, nullptr);
            if (p == nullptr)
                return std::vector<std::vector<float>>{};
            p->prepareToPlay (44100.0, 512);
            for (auto [name, value] : settings)
                findParam (*p, name)->setValueNotifyingHost (value);
            return bounce (*p, input, preRoll, rolling);
        };
        const auto reference = run (0, true);
        ASSERT_FALSE (reference.empty());
        for (const auto& [preRoll, rolling] :
             {std::pair (1000, true), std::pair (7168, true), std::pair (30000, false)})
        {
            const auto got = run (preRoll, rolling);
            ASSERT_EQ (got.size(), reference.size());
            for (size_t c = 0; c < got.size(); ++c)
                EXPECT_TRUE (bitIdentical (got[c].data(), reference[c].data(), n))
                    << files.uri << ", pre-roll " << preRoll << (rolling ? " rolling" : " stopped")
                    << ", channel " << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, StemsPluginHost, ::testing::ValuesIn (hostedFormats()),
                          formatName);
