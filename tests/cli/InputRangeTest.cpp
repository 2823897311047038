#include "cli/InputRange.h"
#include "CliTestSupport.h"

#include <gtest/gtest.h>

using namespace trisep;
using namespace trisep::test;

namespace
{
constexpr double rate = 22050.0;

/** Samples `from` to `from + length` of every channel of `audio`. */
juce::AudioBuffer<float> slice (const juce::AudioBuffer<float>& audio, int from, int length)
{
    juce::AudioBuffer<float> part (audio.getNumChannels(), length);
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        part.copyFrom (ch, 0, audio, ch, from, length);
    return part;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    EXPECT_EQ (a.getNumChannels(), b.getNumChannels());
    EXPECT_EQ (a.getNumSamples(), b.getNumSamples());
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return 1.0e9f;
    float worst = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}
} // namespace

TEST (InputRange, ParsesSecondsClockTimesAndSamples)
{
    struct Case
    {
        const char* text;
        bool valid;
        juce::int64 samplesAt44100;
    };
    const Case cases[] = {
        {"12.5", true, 551250},
        {"0", true, 0},
        {".5", true, 22050},
        {"1:02.5", true, 2756250},
        {"1:00:00", true, 158760000},
        {"44100s", true, 44100},
        {"0s", true, 0},
        {"-1", false, 0},
        {"1e3", false, 0},
        {"1:60", false, 0},
        {"1:2:3:4", false, 0},
        {"", false, 0},
        {":", false, 0},
        {"12.5s", false, 0},
        {"s", false, 0},
        {"abc", false, 0},
        {"1.2.3", false, 0},
        {"nan", false, 0},
    };
    for (const auto& c : cases)
    {
        const auto point = TimePoint::parse (c.text);
        EXPECT_EQ (point.has_value(), c.valid) << c.text;
        if (point.has_value() && c.valid)
        {
            EXPECT_EQ (point->toSamples (44100.0), c.samplesAt44100) << c.text;
        }
    }
}

// A range is processed with the context around it and the frames where a whole-file run puts
// them, so its output is that run's output over the same samples: split's stems bit for bit,
// render's output to rounding at worst, with either separator. Cases: a start near the beginning
// (no room for the whole context), one deep in the file, an end past the end of the file, and
// samples as the unit.
TEST (InputRange, TheOutputOfARangeIsThatPartOfAWholeFileRun)
{
    ScratchFolder scratch;
    const int length = (int)(14 * rate);
    writeWav (scratch / "in.wav", makeMixture (2, rate, 14.0), rate, 24);
    ASSERT_EQ (runTrisep ({"split", "-q", "in.wav", "-o", "whole"}, scratch.get()).exitCode, 0);
    ASSERT_EQ (runTrisep ({"split", "-q", "--quality", "high", "in.wav", "-o", "whole-high"},
                          scratch.get())
                   .exitCode,
               0);
    ASSERT_EQ (runTrisep ({"render", "-q", "in.wav", "-o", "whole.wav", "--sines", "-9",
                           "--wet-freq", "400", "--block-size", "300"},
                          scratch.get())
                   .exitCode,
               0);
    const auto wholeRender = readAudio (scratch / "whole.wav");

    struct Case
    {
        const char* start;
        const char* end;
        int first, last; // the samples expected
    };
    const Case cases[] = {
        {"0.5", "1:02", (int)(0.5 * rate), length},
        {"0:09.25", "11", (int)std::lround (9.25 * rate), (int)(11 * rate)},
        {"200000s", "200100s", 200000, 200100},
    };
    for (const auto& c : cases)
    {
        const std::vector<std::string> range{"--start", c.start, "--end", c.end};
        std::vector<std::string> args;
        for (const auto* quality : {"realtime", "high"})
        {
            args = {"split", "-q", "--force", "--quality", quality, "in.wav", "-o", "part"};
            args.insert (args.end(), range.begin(), range.end());
            const auto run = runTrisep (args, scratch.get());
            ASSERT_EQ (run.exitCode, 0) << run.err;
            const juce::String whole = std::string (quality) == "high" ? "whole-high/" : "whole/";
            for (const auto* stem : {"sines", "transients", "noise"})
            {
                const auto name = "in." + juce::String (stem) + ".wav";
                EXPECT_EQ (largestDifference (readAudio (scratch / ("part/" + name)),
                                              slice (readAudio (scratch / (whole + name)), c.first,
                                                     c.last - c.first)),
                           0.0f)
                    << c.start << " " << quality << " " << stem;
            }
        }

        args = {"render",  "-q", "--force",    "in.wav", "-o",           "part.wav",
                "--sines", "-9", "--wet-freq", "400",    "--block-size", "300"};
        args.insert (args.end(), range.begin(), range.end());
        const auto run = runTrisep (args, scratch.get());
        ASSERT_EQ (run.exitCode, 0) << run.err;
        // The crossovers' memory of what came before the context has decayed below float
        // resolution by then; allow for rounding all the same.
        EXPECT_LE (largestDifference (readAudio (scratch / "part.wav"),
                                      slice (wholeRender, c.first, c.last - c.first)),
                   1.0e-6f)
            << c.start;
    }
}

// Ranges that select nothing are errors that name the file and point to the help; malformed
// times are usage errors. plot takes the same range and reports what it drew.
TEST (InputRange, RefusesEmptyRangesAndMalformedTimes)
{
    ScratchFolder scratch;
    writeWav (scratch / "in.wav", makeMixture (1, rate, 2.0), rate, 16);
    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {{"render", "in.wav", "-o", "o.wav", "--start", "1", "--end", "0:00.5"},
         1,
         "--end 0.5 s is not after --start 1 s"},
        {{"split", "in.wav", "-o", "s", "--start", "22050s", "--end", "1"},
         1,
         "is not after --start 22050 samples"},
        {{"render", "in.wav", "-o", "o.wav", "--start", "3"},
         1,
         "--start 3 s is past the end of the file (2.000 s"},
        {{"plot", "in.wav", "-o", "o.png", "--start", "44100s"}, 1, "is past the end"},
        {{"render", "in.wav", "-o", "o.wav", "--start", "1:75"}, 2, "expects seconds (12.5)"},
        {{"split", "in.wav", "--end", "-2"}, 2, "expects seconds"},
    };
    for (const auto& c : cases)
    {
        const auto run = runTrisep (c.args, scratch.get());
        EXPECT_EQ (run.exitCode, c.exitCode) << c.says << ": " << run.err;
        EXPECT_NE (run.err.find (c.says), std::string::npos) << run.err;
        EXPECT_NE (run.err.find ("(see trisep " + c.args[0] + " --help)"), std::string::npos)
            << run.err;
    }
    EXPECT_FALSE ((scratch / "o.wav").exists());
    EXPECT_FALSE ((scratch / "o.png").exists());

    const auto plot =
        runTrisep ({"plot", "in.wav", "-o", "p.png", "--json", "--start", "0.5", "--end", "1.5"},
                   scratch.get());
    EXPECT_EQ (plot.exitCode, 0) << plot.err;
    EXPECT_NE (plot.out.find ("\"samples\": 22050,"), std::string::npos) << plot.out;
}

// plot draws the channels of a file summed unless told otherwise; it says so once per file, so
// that a stereo file whose channels cancel is not taken for silence.
TEST (PlotCommand, SaysWhenItSumsChannels)
{
    ScratchFolder scratch;
    writeWav (scratch / "stereo.wav", makeMixture (2, rate, 1.0), rate, 16);
    writeWav (scratch / "mono.wav", makeMixture (1, rate, 1.0), rate, 16);
    auto run = runTrisep ({"plot", "stereo.wav", "mono.wav", "-o", "p.png"}, scratch.get());
    EXPECT_EQ (run.exitCode, 0) << run.err;
    const std::string note = "stereo.wav: summed 2 channels to mono";
    EXPECT_NE (run.err.find (note), std::string::npos) << run.err;
    EXPECT_EQ (run.err.find (note), run.err.rfind (note)) << run.err;
    EXPECT_EQ (run.err.find ("mono.wav: summed"), std::string::npos) << run.err;

    run = runTrisep ({"plot", "--force", "stereo.wav", "-o", "p.png", "--channels", "separate"},
                     scratch.get());
    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (run.err.find ("summed"), std::string::npos) << run.err;
}
