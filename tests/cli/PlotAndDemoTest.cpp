/*
 * Tests the plot and demo commands and the SpectrogramPlot functions behind them: grouping stem
 * files into rows, the colour scale, where a tone lands on the log frequency axis, the level of
 * the floor colour, and the sizes of the pictures written. Command tests run the trisep binary
 * with runTrisep inside a ScratchFolder, then decode the PNG it wrote with loadPng and compare
 * widths, heights and stderr text. Unit tests build a SpectrogramInput in memory and read pixels
 * straight from the returned juce::Image.
 */
#include "CliTestSupport.h"
#include "cli/SpectrogramPlot.h"

#include <gtest/gtest.h>

using namespace trisep;
using namespace trisep::test;

namespace
{
// Gives back a null image when the file cannot be opened, so callers test isValid() before reading
// sizes or pixels.
juce::Image loadPng (const juce::File& file)
{
    juce::FileInputStream in (file);
    juce::PNGImageFormat png;
    return in.openedOk() ? png.decodeImage (in) : juce::Image();
}
} // namespace

TEST (SpectrogramPlot, GroupsStemsOfOneInputIntoARow)
{
    const juce::StringArray paths{
        "/a/song.noise.wav",  "/a/other.wav",           "/a/song.wav", "/b/song.sines.wav",
        "/a/song.sines.flac", "/a/song.transients.wav", "/a/song.wav"};
    // The result holds indices into paths. Neither folder nor extension decides a row:
    // /b/song.sines.wav (3) joins the first /a mix, and the .flac sines (4) goes with the second
    // mix (6) because 3 already took the first row's sines place.
    const auto rows = SpectrogramPlot::groupStems (paths);
    // The song's files share the first row, ordered mix, sines, transients, noise, wherever
    // they lie; the second sines and the second mix make a second row of the song.
    const std::vector<std::vector<int>> expected{{2, 3, 5, 0}, {1}, {6, 4}};
    EXPECT_EQ (rows, expected);
}

TEST (SpectrogramPlot, ColoursRiseWithLevelAndStayInRange)
{
    // Starts below any brightness so the first level always passes.
    float previous = -1.0f;
    // Float steps of 0.01 gather rounding, so the last level tried may stop just short of 1.0.
    for (float level = 0.0f; level <= 1.0f; level += 0.01f)
    {
        const auto brightness = SpectrogramPlot::colourFor (level).getPerceivedBrightness();
        // Tolerates a drop of up to 0.001 between neighbouring levels instead of demanding strict
        // order.
        EXPECT_GE (brightness, previous - 1.0e-3f) << level;
        previous = brightness;
    }
    // Levels below the range and NaN must both fall back to the floor colour, the same one level 0
    // gives.
    EXPECT_EQ (SpectrogramPlot::colourFor (-5.0f), SpectrogramPlot::colourFor (0.0f));
    EXPECT_EQ (SpectrogramPlot::colourFor (std::nanf ("")), SpectrogramPlot::colourFor (0.0f));
}

TEST (SpectrogramPlot, ATonePaintsItsOwnRow)
{
    // A 1 kHz tone at 44.1 kHz: the brightest row of the picture must sit where 1 kHz falls on
    // the log axis from 20 Hz to 22.05 kHz.
    SpectrogramInput input;
    input.sampleRate = 44100.0;
    input.audio.setSize (1, 44100);
    for (int i = 0; i < 44100; ++i)
        input.audio.setSample (0, i,
                               0.5f * (float)std::sin (6.283185307179586 * 1000.0 * i / 44100.0));
    const int height = 200;
    const auto image = SpectrogramPlot::renderSpectrogram (input, 50, height);

    int brightestRow = -1;
    float brightest = -1.0f;
    for (int y = 0; y < height; ++y)
    {
        // Column 25 is the middle of the 50-pixel-wide picture, well clear of the first and last
        // frames.
        const float b = image.getPixelAt (25, y).getPerceivedBrightness();
        if (b > brightest)
        {
            brightest = b;
            brightestRow = y;
        }
    }
    // log(1000/20) / log(22050/20) = 3.912 / 7.005 ≈ 0.559, so with row 0 at the top the expected
    // row is (1 − 0.559) × 200 ≈ 88, checked to within 2 rows.
    const double position = std::log (1000.0 / 20.0) / std::log (22050.0 / 20.0);
    EXPECT_NEAR (brightestRow, (1.0 - position) * height, 2.0);
}

TEST (PlotCommand, StacksInputsAndPutsStemsSideBySide)
{
    ScratchFolder scratch;
    // The two inputs differ in channels, rate and length, so stacking cannot depend on their audio
    // matching.
    writeWav (scratch / "a.wav", makeMixture (1, 8000.0, 0.5), 8000.0);
    writeWav (scratch / "b.wav", makeMixture (2, 16000.0, 0.7), 16000.0);
    for (const char* stem : {"sines", "transients", "noise"})
        writeWav (scratch / ("a." + juce::String (stem) + ".wav"), makeMixture (1, 8000.0, 0.5),
                  8000.0);

    const auto one = runTrisep ({"plot", "-q", "a.wav", "-o", "one.png"}, scratch.get());
    const auto stacked =
        runTrisep ({"plot", "-q", "a.wav", "b.wav", "-o", "two.png"}, scratch.get());
    const auto stems = runTrisep ({"plot", "-q", "a.noise.wav", "a.wav", "a.sines.wav",
                                   "a.transients.wav", "b.wav", "-o", "stems.png"},
                                  scratch.get());
    ASSERT_EQ (one.exitCode, 0) << one.err;
    ASSERT_EQ (stacked.exitCode, 0) << stacked.err;
    ASSERT_EQ (stems.exitCode, 0) << stems.err;

    const auto single = loadPng (scratch / "one.png");
    const auto twoRows = loadPng (scratch / "two.png");
    const auto grid = loadPng (scratch / "stems.png");
    ASSERT_TRUE (single.isValid() && twoRows.isValid() && grid.isValid());

    EXPECT_EQ (twoRows.getWidth(), single.getWidth());
    // Not a full 2×: rows share the 8 pixels below the panels. With the sizes in the next test,
    // one row is 304 high and two rows are 2 × 296 + 8 = 600, above 304 × 1.9 ≈ 577.
    EXPECT_GT (twoRows.getHeight(), single.getHeight() * 19 / 10);
    // The three a.* stems join a.wav's row whatever order they are given in, so the grid keeps the
    // two rows of a and b.
    EXPECT_EQ (grid.getHeight(), twoRows.getHeight());
    // a's row holds four panels, the mix and three stems, so the grid must be wider than three
    // single pictures.
    EXPECT_GT (grid.getWidth(), single.getWidth() * 3);

    // one.png already exists from the first run; without --force the command refuses with exit
    // code 1.
    const auto again = runTrisep ({"plot", "-q", "a.wav", "-o", "one.png"}, scratch.get());
    EXPECT_EQ (again.exitCode, 1) << "no overwrite without --force";
}

TEST (SpectrogramPlot, NoGridLineCrossesTheData)
{
    // Silence draws as the floor colour everywhere in the panel; a grid line across the data
    // would show as a lighter row that reads like a steady partial.
    SpectrogramInput input;
    input.title = "silence";
    input.sampleRate = 44100.0;
    input.audio.setSize (1, 44100);
    input.audio.clear();
    juce::String error;
    const auto typeface = SpectrogramPlot::loadFont (error);
    ASSERT_NE (typeface, nullptr) << error;
    const PlotOptions options; // 440 x 220 at 64, 38 (the left and top margins, the picture's)
    // One row holding one panel; the font loaded above is used for titles and labels around the
    // panel.
    const auto image = SpectrogramPlot::draw ({{&input}}, typeface, options);
    const auto floor = SpectrogramPlot::colourFor (0.0f);
    int lit = 0;
    // Scans only the data rectangle inside the margins, so labels and the colour scale outside it
    // are not counted.
    for (int y = 38; y < 38 + options.height; ++y)
        for (int x = 64; x < 64 + options.width; ++x)
            lit += image.getPixelAt (x, y) != floor ? 1 : 0;
    EXPECT_EQ (lit, 0);
}

TEST (SpectrogramPlot, RangeSetsTheLevelOfTheFloorColour)
{
    // A tone at -80 dBFS shows above a -120 dB floor and vanishes below a -60 dB one.
    SpectrogramInput input;
    input.sampleRate = 44100.0;
    input.audio.setSize (1, 44100);
    // −80 dB is a gain of 0.0001.
    const float amplitude = juce::Decibels::decibelsToGain (-80.0f);
    for (int i = 0; i < 44100; ++i)
        input.audio.setSample (
            0, i, amplitude * (float)std::sin (6.283185307179586 * 1000.0 * i / 44100.0));
    const auto floor = SpectrogramPlot::colourFor (0.0f);
    const auto litPixels = [&] (float floorDb)
    {
        // A 40 × 100 picture; column 20 is its middle, and the only parameter that changes between
        // calls is the floor in dB.
        const auto image = SpectrogramPlot::renderSpectrogram (input, 40, 100, floorDb);
        int lit = 0;
        for (int y = 0; y < 100; ++y)
            lit += image.getPixelAt (20, y) != floor ? 1 : 0;
        return lit;
    };
    EXPECT_GT (litPixels (-120.0f), 0);
    EXPECT_EQ (litPixels (-60.0f), 0);
}

TEST (PlotCommand, SizeChannelsAndWhatThePictureShows)
{
    ScratchFolder scratch;
    // Opposite channels: their sum is silence, so the picture must say it shows a sum.
    auto opposite = makeMixture (1, 8000.0, 0.5);
    // Keeping the existing content (true) adds a second channel after the first.
    opposite.setSize (2, opposite.getNumSamples(), true);
    opposite.copyFrom (1, 0, opposite, 0, 0, opposite.getNumSamples());
    // The right channel is now the exact negative of the left, so the channels add up to zero.
    opposite.applyGain (1, 0, opposite.getNumSamples(), -1.0f);
    writeWav (scratch / "opposite.wav", opposite, 8000.0);

    struct Case
    {
        std::vector<std::string> options;
        int width, height; // of the picture
        const char* line;  // in the report on stderr
    };
    // A panel adds 64 + 18 pixels of margins across and 34 + 42 down; the colour scale 84
    // across and the picture 8 down.
    const Case cases[] = {
        {{},
         64 + 440 + 18 + 84,
         34 + 220 + 42 + 8,
         "(1 spectrogram in 1 row, 1 with channels summed"},
        {{"--size", "300x120"}, 64 + 300 + 18 + 84, 34 + 120 + 42 + 8, "1 spectrogram in 1 row"},
        {{"--channels", "separate", "--range", "60"},
         64 + 440 + 18 + 84,
         2 * (34 + 220 + 42) + 8,
         "(2 spectrograms in 2 rows, "},
    };
    for (const auto& c : cases)
    {
        // --force because every case writes the same p.png.
        std::vector<std::string> args{"plot", "opposite.wav", "-o", "p.png", "--force"};
        args.insert (args.end(), c.options.begin(), c.options.end());
        const auto run = runTrisep (args, scratch.get());
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_NE (run.err.find (c.line), std::string::npos) << run.err;
        const auto picture = loadPng (scratch / "p.png");
        EXPECT_EQ (picture.getWidth(), c.width) << run.err;
        EXPECT_EQ (picture.getHeight(), c.height) << run.err;
    }
    const auto separate =
        runTrisep ({"plot", "opposite.wav", "-o", "p.png", "--force", "--channels", "separate"},
                   scratch.get());
    // Channels drawn separately are not summed, so the report must not mention a sum.
    EXPECT_EQ (separate.err.find ("summed"), std::string::npos) << separate.err;

    // Zero, missing or extra dimensions, non-numbers and an oversized width are all rejected as
    // usage errors (exit 2), naming the option.
    for (const char* bad : {"0x100", "300", "300x", "300x120x2", "axb", "99999x100"})
    {
        const auto run =
            runTrisep ({"plot", "opposite.wav", "-o", "q.png", "--size", bad}, scratch.get());
        EXPECT_EQ (run.exitCode, 2) << bad;
        EXPECT_NE (run.err.find ("--size"), std::string::npos) << bad << ": " << run.err;
    }
}

TEST (DemoCommand, WritesTheMixItsStemsAndAPicture)
{
    ScratchFolder scratch;
    // The folder name contains a space, so paths have to survive it from the command line to the
    // files written.
    const auto run = runTrisep ({"demo", "-o", "demo out"}, scratch.get());
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto folder = scratch / "demo out";
    // stdout names the output folder by its full path and names the picture.
    EXPECT_NE (run.out.find (folder.getFullPathName().toStdString()), std::string::npos) << run.out;
    EXPECT_NE (run.out.find ("demo.png"), std::string::npos) << run.out;

    double rate = 0.0;
    const auto mix = readAudio (folder.getChildFile ("demo.wav"), &rate);
    // The demo mix is stereo.
    EXPECT_EQ (mix.getNumChannels(), 2);
    EXPECT_GT (mix.getNumSamples(), 0);
    for (const char* stem : {"sines", "transients", "noise"})
    {
        const auto audio = readAudio (folder.getChildFile ("demo." + juce::String (stem) + ".wav"));
        EXPECT_EQ (audio.getNumSamples(), mix.getNumSamples()) << stem;
        // Every component of the demo must be audible in its stem.
        EXPECT_GT (audio.getRMSLevel (0, 0, audio.getNumSamples()), 0.003f) << stem;
    }
    const auto picture = loadPng (folder.getChildFile ("demo.png"));
    ASSERT_TRUE (picture.isValid());
    // The picture is wider than tall: the mix and its three stems side by side in one row.
    EXPECT_GT (picture.getWidth(), picture.getHeight());
    // Exactly five files: the mix, three stems and the picture, with nothing left over.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 5);
}
