#include "CliTestSupport.h"
#include "audiofile/AudioFileLoader.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace trisep;
using namespace trisep::test;

namespace
{
bool haveProgram (const char* name)
{
    return std::system ((std::string ("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

/** The ratio in dB of the reference's energy to that of the difference, over every channel. */
double snrDb (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& decoded)
{
    double signal = 0.0, noise = 0.0;
    for (int ch = 0; ch < reference.getNumChannels(); ++ch)
        for (int i = 0; i < reference.getNumSamples(); ++i)
        {
            const double r = reference.getSample (ch, i);
            const double d = r - decoded.getSample (ch, i);
            signal += r * r;
            noise += d * d;
        }
    return 10.0 * std::log10 (signal / std::max (noise, 1.0e-30));
}
} // namespace

// MP3 (libmpg123) and Opus (libopusfile) are read with their encoder's delay and padding
// removed: the decoded audio has the encoded file's length and lines up with it sample for
// sample, so stems and renders stay aligned with the music. The encoders come from
// scripts/setup (lame, opus-tools).
TEST (CompressedInput, Mp3AndOpusDecodeAlignedAndAtTheirLength)
{
    if (!haveProgram ("lame") || !haveProgram ("opusenc"))
        GTEST_SKIP() << "lame or opusenc is not installed (scripts/setup installs them)";
    struct Case
    {
        const char* name;
        double rate;
        int channels;
        const char* encode; // {in} and {out} replaced
    };
    const Case cases[] = {
        {"song.mp3", 44100.0, 2, "lame --quiet -b 256 {in} {out}"},
        {"mono.mp3", 32000.0, 1, "lame --quiet -b 128 {in} {out}"},
        {"song.opus", 48000.0, 2, "opusenc --quiet --bitrate 192 {in} {out}"},
        {"mono.opus", 48000.0, 1, "opusenc --quiet --bitrate 128 {in} {out}"},
    };
    ScratchFolder scratch;
    const AudioFileLoader loader;
    for (const auto& c : cases)
    {
        const auto original = makeMixture (c.channels, c.rate, 2.0);
        writeWav (scratch / "source.wav", original, c.rate, 16);
        const auto command = "cd '" + scratch.get().getFullPathName().toStdString() + "' && " +
                             juce::String (c.encode)
                                 .replace ("{in}", "source.wav")
                                 .replace ("{out}", c.name)
                                 .toStdString();
        ASSERT_EQ (std::system (command.c_str()), 0) << command;

        juce::AudioBuffer<float> decoded;
        AudioFileInfo info;
        juce::String error;
        ASSERT_TRUE (loader.load (scratch / c.name, decoded, info, error)) << error;
        EXPECT_EQ (info.sampleRate, c.rate) << c.name;
        EXPECT_EQ (info.numChannels, c.channels) << c.name;
        EXPECT_EQ (decoded.getNumSamples(), original.getNumSamples()) << c.name;
        // Lossy coding at these bit rates keeps the tones well above 20 dB; a misalignment by
        // the encoder's delay (hundreds of samples) would leave about 0 dB.
        const auto written = readAudio (scratch / "source.wav");
        if (decoded.getNumSamples() == written.getNumSamples())
        {
            EXPECT_GT (snrDb (written, decoded), 20.0) << c.name;
        }

        const auto run =
            runTrisep ({"split", "-q", "--force", c.name, "-o", "stems"}, scratch.get());
        EXPECT_EQ (run.exitCode, 0) << c.name << ": " << run.err;
    }

    // What only looks like one by its name is still refused, with the list of what is read.
    (scratch / "notes.mp3").replaceWithText ("not audio");
    (scratch / "notes.opus").replaceWithText ("OggS, but not an Ogg stream");
    for (const auto* name : {"notes.mp3", "notes.opus"})
    {
        const auto run = runTrisep ({"render", name, "-o", "out.wav"}, scratch.get());
        EXPECT_EQ (run.exitCode, 1) << name;
        EXPECT_NE (run.err.find (std::string (name) + ": not a readable audio file"),
                   std::string::npos)
            << run.err;
    }
}
