#include "CliTestSupport.h"

#include "processor/VTTrisepAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace trisep::test;

namespace
{
/** A host's transport playing from `position`, which the host moves on block by block. */
struct Transport final : juce::AudioPlayHead
{
    juce::int64 position = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (position);
        return info;
    }
};

/** Plays `input` through a fresh processor as a host would: parameters set, prepared, a
    pre-roll of `preRoll` zeros in blocks of `blockSize` whose output is thrown away, then the
    input in blocks of `blockSize`, followed by enough silence to flush the latency. With a
    transport, the input plays at the timeline's zero and the pre-roll before it; without, the
    host gives no position. Returns everything the host received after the pre-roll, latency
    included, and the latency. */
juce::AudioBuffer<float> playThroughProcessor (const juce::AudioBuffer<float>& input,
                                               double sampleRate,
                                               const std::map<juce::String, float>& settings,
                                               bool bypassed, int blockSize, int preRoll,
                                               int& latency, bool withTransport = true)
{
    trisep::VTTrisepAudioProcessor processor;
    Transport transport;
    if (withTransport)
        processor.setPlayHead (&transport);
    const int channels = input.getNumChannels();
    const auto set =
        channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    EXPECT_TRUE (processor.setBusesLayout (layout));
    for (const auto& [id, value] : settings)
    {
        auto* parameter = processor.parameters.getParameter (id);
        EXPECT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    processor.prepareToPlay (sampleRate, blockSize);
    latency = processor.getLatencySamples();
    // The position of each block's output once delay-compensated: the input's first sample
    // plays at zero.
    transport.position = -preRoll - latency;

    const int total = input.getNumSamples() + latency;
    juce::AudioBuffer<float> played (channels, total);
    played.clear();
    played.copyFrom (0, 0, input, 0, 0, input.getNumSamples());
    if (channels > 1)
        played.copyFrom (1, 0, input, 1, 0, input.getNumSamples());

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> silence (channels, blockSize);
    for (int start = 0; start < preRoll; start += blockSize)
    {
        silence.setSize (channels, std::min (blockSize, preRoll - start), false, false, true);
        silence.clear();
        if (bypassed)
            processor.processBlockBypassed (silence, midi);
        else
            processor.processBlock (silence, midi);
        transport.position += silence.getNumSamples();
    }
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        juce::AudioBuffer<float> block (played.getArrayOfWritePointers(), channels, start, n);
        if (bypassed)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
        transport.position += n;
    }
    return played;
}

struct RenderCase
{
    const char* name;
    int channels;
    std::vector<std::string> options;
    std::map<juce::String, float> parameters;
    bool bypassed;
    int blockSize;
    int preRoll;
};

int countMismatches (const juce::AudioBuffer<float>& rendered, const juce::AudioBuffer<float>& host,
                     int latency)
{
    int mismatches = 0;
    for (int ch = 0; ch < rendered.getNumChannels(); ++ch)
        for (int i = 0; i < rendered.getNumSamples(); ++i)
            mismatches += rendered.getSample (ch, i) != host.getSample (ch, i + latency);
    return mismatches;
}
} // namespace

TEST (RenderCommand, WritesExactlyWhatTheProcessorGivesAHostWithoutTheLatency)
{
    const RenderCase cases[] = {
        {"defaults, stereo", 2, {}, {}, false, 512, 0},
        {"every setting",
         2,
         {"--sines", "-6", "--transients", "4.5", "--noise", "-12", "--wet-freq", "250",
          "--wet-gain", "-3", "--out-gain", "2", "--mute", "noise"},
         {{"sinesMix", -6.0f},
          {"transientsMix", 4.5f},
          {"noiseMix", -12.0f},
          {"wetFreq", 250.0f},
          {"wetGain", -3.0f},
          {"outGain", 2.0f},
          {"muteNoise", 1.0f}},
         false,
         512,
         0},
        {"solo and mute, mono, odd blocks",
         1,
         {"--solo", "transients,noise", "--mute", "sines,noise", "--block-size", "333"},
         {{"soloTransients", 1.0f}, {"soloNoise", 1.0f}, {"muteSines", 1.0f}, {"muteNoise", 1.0f}},
         false,
         333,
         0},
        {"bypass", 2, {"--bypass", "--sines", "12"}, {{"sinesMix", 12.0f}}, true, 512, 0},
        // A host that runs one cycle of 1024 samples before its bounce's first sample.
        {"pre-roll of one host cycle",
         2,
         {"--sines", "-12", "--noise", "12", "--mute", "transients", "--block-size", "1024",
          "--pre-roll", "1024"},
         {{"sinesMix", -12.0f}, {"noiseMix", 12.0f}, {"muteTransients", 1.0f}},
         false,
         1024,
         1024},
        {"pre-roll ending inside a block, mono",
         1,
         {"--transients", "-12", "--pre-roll", "777"},
         {{"transientsMix", -12.0f}},
         false,
         512,
         777},
    };

    ScratchFolder scratch;
    const double rate = 44100.0;
    for (const auto& c : cases)
    {
        const auto input = makeMixture (c.channels, rate, 1.5);
        writeWav (scratch / "in.wav", input, rate);
        std::vector<std::string> args{"render", "-q", "--force", "in.wav", "-o", "out.wav"};
        args.insert (args.end(), c.options.begin(), c.options.end());
        const auto run = runTrisep (args, scratch.get());
        ASSERT_EQ (run.exitCode, 0) << c.name << ": " << run.err;

        double outRate = 0.0;
        int bits = 0;
        const auto rendered = readAudio (scratch / "out.wav", &outRate, &bits);
        ASSERT_EQ (outRate, rate);
        ASSERT_EQ (bits, 32);
        ASSERT_EQ (rendered.getNumChannels(), c.channels) << c.name;
        ASSERT_EQ (rendered.getNumSamples(), input.getNumSamples()) << c.name;

        int latency = 0;
        const auto host = playThroughProcessor (input, rate, c.parameters, c.bypassed, c.blockSize,
                                                c.preRoll, latency);
        ASSERT_GT (latency, 0);
        EXPECT_EQ (countMismatches (rendered, host, latency), 0) << c.name;

        // The frames follow the timeline: the pre-roll changes only what was fed first. With
        // these gains the output depends on where the frames fall, as a host without a position
        // shows, whose frames the pre-roll moves.
        if (c.preRoll > 0)
        {
            const auto withoutPreRoll = playThroughProcessor (input, rate, c.parameters, c.bypassed,
                                                              c.blockSize, 0, latency);
            EXPECT_EQ (countMismatches (rendered, withoutPreRoll, latency), 0) << c.name;
            const auto noPosition = playThroughProcessor (input, rate, c.parameters, c.bypassed,
                                                          c.blockSize, c.preRoll, latency, false);
            EXPECT_GT (countMismatches (rendered, noPosition, latency), input.getNumSamples() / 2)
                << c.name;
        }

        if (c.bypassed)
        {
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    ASSERT_EQ (rendered.getSample (ch, i), input.getSample (ch, i)) << c.name;
        }
    }
}

TEST (RenderCommand, JsonSummaryReportsTheProcessorsLatency)
{
    ScratchFolder scratch;
    writeWav (scratch / "in.wav", makeMixture (1, 48000.0, 0.5), 48000.0);
    const auto run =
        runTrisep ({"render", "--json", "in.wav", "-o", "out.flac", "--bits", "16"}, scratch.get());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    juce::var summary;
    ASSERT_TRUE (juce::JSON::parse (juce::String (run.out), summary).wasOk()) << run.out;
    const auto file = summary["files"][0];
    EXPECT_EQ (file["status"].toString(), "ok");
    EXPECT_EQ ((int)file["latencySamples"], 17536);
    EXPECT_EQ (file["outputs"][0].toString(), (scratch / "out.flac").getFullPathName());

    int bits = 0;
    EXPECT_EQ (readAudio (scratch / "out.flac", nullptr, &bits).getNumSamples(), 24000);
    EXPECT_EQ (bits, 16);
}

// A render starts with no fade, as a host that plays the file from its start right after prepare
// hears it, bit for bit: the first 50 ms of a file come out at the level they went in (at the
// default settings the components sum back to the input), and a file of 100 samples holding one
// click renders the click instead of silence.
TEST (RenderCommand, TheFirstSamplesComeOutWhole)
{
    const double rate = 44100.0;
    const int first50ms = (int)(0.05 * rate);
    juce::AudioBuffer<float> click (1, 100);
    click.clear();
    click.setSample (0, 10, 0.8f);
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> input;
        bool peak;
    };
    const Case cases[] = {{"half a second of music", makeMixture (1, rate, 0.5), false},
                          {"100 samples with a click", click, true}};

    ScratchFolder scratch;
    for (const auto& c : cases)
    {
        writeWav (scratch / "in.wav", c.input, rate);
        const auto run =
            runTrisep ({"render", "-q", "--force", "in.wav", "-o", "out.wav"}, scratch.get());
        ASSERT_EQ (run.exitCode, 0) << c.name << ": " << run.err;
        const auto rendered = readAudio (scratch / "out.wav");
        const int length = c.input.getNumSamples();
        ASSERT_EQ (rendered.getNumSamples(), length) << c.name;

        int latency = 0;
        const auto host = playThroughProcessor (c.input, rate, {}, false, 512, 0, latency);
        int mismatches = 0;
        for (int i = 0; i < length; ++i)
            mismatches += rendered.getSample (0, i) != host.getSample (0, i + latency);
        EXPECT_EQ (mismatches, 0) << c.name;

        // About 0.98 through the separator's two overlap-add stages; the fade cost 22 dB. A
        // click is spread a little in time by the frames, so its peak is compared instead.
        const int n = std::min (length, first50ms);
        const double levelDb = c.peak ? 20.0 * std::log10 (rendered.getMagnitude (0, 0, n) /
                                                           c.input.getMagnitude (0, 0, n))
                                      : 20.0 * std::log10 (rendered.getRMSLevel (0, 0, n) /
                                                           c.input.getRMSLevel (0, 0, n));
        EXPECT_NEAR (levelDb, 0.0, 0.5) << c.name;
    }
}
