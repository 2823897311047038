// What split writes: the headroom that keeps integer stems whole, the chosen stems, the naming
// template, and the format, bit depth, speakers and tags taken over from the input.
#include "CliTestSupport.h"
#include "audiofile/FlacTags.h"
#include "cli/Headroom.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <thread>

using namespace trisep::test;

namespace
{
/** The Vorbis comments of a FLAC file, read as the tool reads them. */
juce::StringArray flacCommentsOf (const juce::File& file)
{
    juce::FileInputStream in (file);
    return in.openedOk() ? trisep::FlacTags::read (in) : juce::StringArray();
}

/** Two tones and a slow square wave driven 8 dB into hard clipping, as loud masters are: the
    separator rebuilds the clipped crests, so its stems rise well above full scale. */
juce::AudioBuffer<float> makeHotMix (int channels, double rate, double seconds)
{
    const int length = (int)(seconds * rate);
    juce::AudioBuffer<float> audio (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const double t = i / rate;
            const double square = std::fmod (t * 2.0, 1.0) < 0.5 ? 0.5 : -0.5;
            const double x = 2.5 * (0.6 * std::sin (6.283185307179586 * (220.0 + 110.0 * ch) * t) +
                                    0.6 * std::sin (6.283185307179586 * 330.0 * t) + square);
            audio.setSample (ch, i, (float)juce::jlimit (-1.0, 1.0, x));
        }
    return audio;
}

juce::var parseJson (const RunResult& run)
{
    juce::var summary;
    EXPECT_TRUE (juce::JSON::parse (juce::String (run.out), summary).wasOk()) << run.out;
    return summary;
}

/** The first file record of a --json summary. */
juce::var firstFile (const RunResult& run)
{
    const auto summary = parseJson (run);
    const auto* files = summary["files"].getArray();
    return files != nullptr && !files->isEmpty() ? files->getFirst() : juce::var();
}

/** The largest |a / gain - b| over all samples. */
double largestDifference (const juce::AudioBuffer<float>& a, float gain,
                          const juce::AudioBuffer<float>& b)
{
    EXPECT_EQ (a.getNumChannels(), b.getNumChannels());
    EXPECT_EQ (a.getNumSamples(), b.getNumSamples());
    double largest = 0.0;
    for (int ch = 0; ch < std::min (a.getNumChannels(), b.getNumChannels()); ++ch)
        for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
            largest = std::max (largest, std::abs ((double)a.getSample (ch, i) / gain -
                                                   (double)b.getSample (ch, i)));
    return largest;
}

int countLines (const std::string& text, const std::string& containing)
{
    int count = 0;
    for (const auto& line : juce::StringArray::fromLines (juce::String (text)))
        count += line.contains (juce::String (containing)) ? 1 : 0;
    return count;
}

/** The dwChannelMask of a WAVE_FORMAT_EXTENSIBLE file, 0 when the file has none. */
juce::uint32 readChannelMask (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    for (size_t pos = 12; pos + 8 <= bytes.getSize();)
    {
        const auto size = juce::ByteOrder::littleEndianInt (data + pos + 4);
        if (std::memcmp (data + pos, "fmt ", 4) == 0)
        {
            const bool extensible = juce::ByteOrder::littleEndianShort (data + pos + 8) == 0xFFFE;
            return extensible && size >= 40 ? juce::ByteOrder::littleEndianInt (data + pos + 28)
                                            : 0u;
        }
        pos += 8 + size + (size & 1);
    }
    return 0;
}

/** Writes `audio` with a JUCE writer of `format`: the inputs of the tests below. */
void writeWith (juce::AudioFormat& format, const juce::File& file,
                const juce::AudioBuffer<float>& audio, double rate, int bits,
                const juce::StringPairArray& metadata = {}, int quality = 0)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
        stream.get(), rate, (unsigned int)audio.getNumChannels(), bits, metadata, quality));
    ASSERT_NE (writer, nullptr) << file.getFullPathName();
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}
} // namespace

TEST (SplitHeadroom, IntegerStemsOfAHotMixStayWholeAndSumToItAtTheStatedGain)
{
    ScratchFolder scratch;
    const double rate = 44100.0;
    const auto input = makeHotMix (2, rate, 3.0);
    writeWav (scratch / "hot.wav", input, rate, 16);
    const char* const names[] = {"sines", "transients", "noise"};
    auto stemsIn = [&] (const juce::String& folder, const juce::String& extension = ".wav")
    {
        std::vector<juce::AudioBuffer<float>> stems;
        for (const char* name : names)
            stems.push_back (readAudio (scratch / (folder + "/hot." + name + extension)));
        return stems;
    };

    // The reference: float stems, unscaled, and indeed beyond full scale.
    const auto reference =
        runTrisep ({"split", "--json", "--bits", "32f", "hot.wav", "-o", "float"}, scratch.get());
    ASSERT_EQ (reference.exitCode, 0) << reference.err;
    EXPECT_EQ ((double)firstFile (reference)["headroomDb"], 0.0);
    const auto floatStems = stemsIn ("float");
    float floatPeak = 0.0f;
    for (const auto& stem : floatStems)
        floatPeak = std::max (floatPeak, stem.getMagnitude (0, stem.getNumSamples()));
    ASSERT_GT (floatPeak, 1.05f) << "the mix must drive a stem beyond full scale";

    // By default the input's 16 bits are kept, with the least gain that keeps every stem whole.
    const auto automatic = runTrisep ({"split", "--json", "hot.wav", "-o", "auto"}, scratch.get());
    ASSERT_EQ (automatic.exitCode, 0) << automatic.err;
    const auto record = firstFile (automatic);
    EXPECT_EQ (record["outputFormat"].toString(), "WAV 16-bit");
    EXPECT_EQ ((int)record["clippedSamples"], 0);
    const double headroomDb = record["headroomDb"];
    // The JSON rounds the gain to six decimals; the tool multiplies by the exact one.
    const float gain = trisep::Headroom::gainFor (headroomDb);
    EXPECT_NEAR ((double)record["outputGain"], gain, 1.0e-6);
    EXPECT_NEAR ((double)record["peakBeforeHeadroom"], floatPeak, 1.0e-5);
    EXPECT_GE (headroomDb, 20.0 * std::log10 (floatPeak));
    EXPECT_LT (headroomDb, 20.0 * std::log10 (floatPeak) + 0.05) << "no more than needed";
    EXPECT_EQ (countLines (automatic.err, "warning"), 1) << automatic.err;
    EXPECT_EQ (countLines (automatic.err, juce::String (headroomDb, 2).toStdString() + " dB down"),
               1)
        << automatic.err;

    // Each 16-bit stem, the gain undone, is its float stem within one step of 16 bits (JUCE's
    // writer truncates), so that the three still sum to the input.
    const auto integerStems = stemsIn ("auto");
    const double step = 1.0 / 32768.0;
    for (int k = 0; k < 3; ++k)
        EXPECT_LE (largestDifference (integerStems[(size_t)k], gain, floatStems[(size_t)k]),
                   1.01 * step / gain)
            << names[k];
    juce::AudioBuffer<float> sum (2, input.getNumSamples());
    sum.clear();
    for (const auto& stem : integerStems)
        for (int ch = 0; ch < 2; ++ch)
            sum.addFrom (ch, 0, stem, ch, 0, input.getNumSamples(), 1.0f / gain);
    for (int ch = 0; ch < 2; ++ch)
    {
        double error = 0.0, level = 0.0;
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            error += std::pow (sum.getSample (ch, i) - input.getSample (ch, i), 2.0);
            level += std::pow (input.getSample (ch, i), 2.0);
        }
        EXPECT_LT (std::sqrt (error / level), 0.04) << "the separator's loss only, channel " << ch;
    }

    // Without headroom they clip, as they all did before.
    const auto none =
        runTrisep ({"split", "--json", "--headroom", "0", "hot.wav", "-o", "none"}, scratch.get());
    ASSERT_EQ (none.exitCode, 0) << none.err;
    EXPECT_GT ((int)firstFile (none)["clippedSamples"], 0);
    EXPECT_EQ (countLines (none.err, "beyond full scale were clipped"), 1) << none.err;

    // A fixed headroom is that gain, stated, whatever the peak; a chosen stem gets the gain of
    // all three, so that stems of separate runs still add up.
    const auto fixed =
        runTrisep ({"split", "--json", "--headroom", "6", "--bits", "24", "hot.wav", "-o", "fixed"},
                   scratch.get());
    ASSERT_EQ (fixed.exitCode, 0) << fixed.err;
    EXPECT_EQ ((double)firstFile (fixed)["headroomDb"], 6.0);
    EXPECT_EQ ((double)parseJson (fixed)["headroom"], 6.0);
    const auto fixedStems = stemsIn ("fixed");
    const float fixedGain = trisep::Headroom::gainFor (6.0);
    for (int k = 0; k < 3; ++k)
        EXPECT_LE (largestDifference (fixedStems[(size_t)k], fixedGain, floatStems[(size_t)k]),
                   // At 24 bits the float rounding of the gained sample counts as much as the
                   // step.
                   2.0 / 8388608.0 / fixedGain)
            << names[k];
    const auto one =
        runTrisep ({"split", "--json", "--stems", "noise", "hot.wav", "-o", "one"}, scratch.get());
    ASSERT_EQ (one.exitCode, 0) << one.err;
    EXPECT_EQ ((double)firstFile (one)["headroomDb"], headroomDb);
}

TEST (SplitHeadroom, FloatStaysUnscaledAndRenderTakesTheSameOption)
{
    ScratchFolder scratch;
    writeWav (scratch / "hot.wav", makeHotMix (1, 22050.0, 1.0), 22050.0, 32);

    const auto split = runTrisep ({"split", "--json", "hot.wav"}, scratch.get());
    ASSERT_EQ (split.exitCode, 0) << split.err;
    EXPECT_EQ ((double)firstFile (split)["headroomDb"], 0.0);
    EXPECT_GT ((double)firstFile (split)["peakBeforeHeadroom"], 1.0);
    EXPECT_TRUE (split.err.find ("warning") == std::string::npos) << split.err;

    // render keeps a host's bounce by default (clipped in 16 bits); auto keeps it whole.
    const std::vector<std::string> loud{"--sines", "12", "--json"};
    auto render = [&] (const char* out, std::vector<std::string> extra, const char* bits = "16")
    {
        std::vector<std::string> args{"render", "hot.wav", "-o", out, "--bits", bits};
        args.insert (args.end(), loud.begin(), loud.end());
        args.insert (args.end(), extra.begin(), extra.end());
        return runTrisep (args, scratch.get());
    };
    const auto clipped = render ("clipped.wav", {});
    ASSERT_EQ (clipped.exitCode, 0) << clipped.err;
    EXPECT_GT ((int)firstFile (clipped)["clippedSamples"], 0);

    const auto whole = render ("whole.wav", {"--headroom", "auto"});
    ASSERT_EQ (whole.exitCode, 0) << whole.err;
    const auto record = firstFile (whole);
    EXPECT_EQ ((int)record["clippedSamples"], 0);
    EXPECT_GT ((double)record["headroomDb"], 0.0);
    const auto reference = render ("float.wav", {}, "32f");
    ASSERT_EQ (reference.exitCode, 0) << reference.err;
    const float gain = trisep::Headroom::gainFor (record["headroomDb"]);
    EXPECT_LE (largestDifference (readAudio (scratch / "whole.wav"), gain,
                                  readAudio (scratch / "float.wav")),
               1.01 / 32768.0 / gain);

    for (const char* bad : {"-1", "61", "nan", "loud"})
    {
        const auto refused = runTrisep ({"split", "--headroom", bad, "hot.wav"}, scratch.get());
        EXPECT_EQ (refused.exitCode, 2) << bad;
        EXPECT_NE (refused.err.find ("--headroom"), std::string::npos) << refused.err;
        EXPECT_NE (refused.err.find ("trisep split --help"), std::string::npos) << refused.err;
    }
}

TEST (SplitStems, WritesOnlyTheChosenStems)
{
    ScratchFolder scratch;
    writeWav (scratch / "a.wav", makeMixture (1, 8000.0, 0.5), 8000.0);

    const auto run =
        runTrisep ({"split", "-q", "--stems", "transients,sines", "--json", "a.wav", "-o", "out"},
                   scratch.get());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (
        (scratch / "out").findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(),
        2);
    EXPECT_TRUE ((scratch / "out/a.sines.wav").existsAsFile());
    EXPECT_TRUE ((scratch / "out/a.transients.wav").existsAsFile());
    EXPECT_EQ (firstFile (run)["outputs"].size(), 2);

    for (const auto& list : {"sines,drums", "Sines", ""})
    {
        const auto refused =
            runTrisep ({"split", "--stems", list, "a.wav", "-o", "bad"}, scratch.get());
        EXPECT_EQ (refused.exitCode, 2) << list;
        EXPECT_NE (refused.err.find ("the stems are sines, transients and noise"),
                   std::string::npos)
            << refused.err;
        EXPECT_NE (refused.err.find ("see trisep split --help"), std::string::npos);
        EXPECT_FALSE ((scratch / "bad").exists());
    }
}

TEST (SplitNaming, TemplatesPlaceTheStemsInsideTheFolderAndNeverCollide)
{
    ScratchFolder scratch;
    (scratch / "x").createDirectory();
    writeWav (scratch / "song.wav", makeMixture (1, 8000.0, 0.5), 8000.0);
    writeWav (scratch / "x/take.wav", makeMixture (1, 8000.0, 0.5), 8000.0);
    writeWav (scratch / "...wav", makeMixture (1, 8000.0, 0.5), 8000.0);

    struct Good
    {
        std::vector<std::string> options;
        juce::StringArray files; // under out/
    };
    const Good good[] = {
        {{"--name", "{stem}/{name}.{ext}", "song.wav", "x/take.wav"},
         {"noise/song.wav", "noise/take.wav", "sines/song.wav", "sines/take.wav",
          "transients/song.wav", "transients/take.wav"}},
        {{"--name", "{name}/{name}-{stem}.flac", "--stems", "noise", "song.wav"},
         {"song/song-noise.flac"}},
        {{"--name", "all.{ext}", "--stems", "sines", "song.wav"}, {"all.wav"}},
        {{"song.wav"}, {"song.noise.wav", "song.sines.wav", "song.transients.wav"}},
    };
    for (const auto& c : good)
    {
        std::vector<std::string> args{"split", "-q", "-o", "out"};
        args.insert (args.end(), c.options.begin(), c.options.end());
        const auto run = runTrisep (args, scratch.get());
        ASSERT_EQ (run.exitCode, 0) << run.err;
        juce::StringArray found;
        for (const auto& f : (scratch / "out").findChildFiles (juce::File::findFiles, true, "*"))
            found.add (f.getRelativePathFrom (scratch / "out"));
        found.sort (false);
        EXPECT_EQ (found, c.files) << c.options[1];
        (scratch / "out").deleteRecursively();
    }
    // The format follows a literal extension.
    {
        const auto run = runTrisep (
            {"split", "-q", "--name", "{stem}.flac", "--stems", "sines", "song.wav", "-o", "out"},
            scratch.get());
        ASSERT_EQ (run.exitCode, 0) << run.err;
        int bits = 0;
        readAudio (scratch / "out/sines.flac", nullptr, &bits);
        EXPECT_EQ (bits, 24) << "a float input in FLAC";
        (scratch / "out").deleteRecursively();
    }

    struct Bad
    {
        std::vector<std::string> options;
        const char* because;
    };
    const Bad bad[] = {
        {{"--name", "../{name}.{stem}.{ext}", "song.wav"}, "leaves the output folder"},
        {{"--name", "{stem}/../../{name}.{ext}", "song.wav"}, "leaves the output folder"},
        {{"--name", "/tmp/{name}.{stem}.{ext}", "song.wav"}, "absolute path"},
        {{"--name", "{name}.wav", "song.wav"}, "has no {stem}"},
        {{"--name", "{stem}.{ext}", "song.wav", "x/take.wav"}, "has no {name}"},
        {{"--name", "{name}.{Stem}.{ext}", "song.wav"}, "brace"},
        {{"--name", "{name}.{stem}", "song.wav"}, "must end in {ext}"},
        {{"--name", "{name}.{stem}.wav", "--format", "flac", "song.wav"}, "does not match"},
        {{"--name", "{name}/{stem}.{ext}", "...wav"}, "outside the output folder"},
        {{"song.wav", "song.wav"}, "would both write"},
    };
    for (const auto& c : bad)
    {
        std::vector<std::string> args{"split", "-o", "out"};
        args.insert (args.end(), c.options.begin(), c.options.end());
        const auto run = runTrisep (args, scratch.get());
        EXPECT_EQ (run.exitCode, 2) << c.because;
        EXPECT_NE (run.err.find (c.because), std::string::npos) << run.err;
        EXPECT_FALSE ((scratch / "out").exists()) << c.because;
    }
    EXPECT_FALSE (scratch.get().getParentDirectory().getChildFile ("sines.wav").exists());
}

TEST (SplitFormat, StemsKeepTheInputsFormatAndDepthUnlessTold)
{
    ScratchFolder scratch;
    const double rate = 22050.0;
    const auto input = makeMixture (2, rate, 0.5);
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    juce::AiffAudioFormat aiff;
    juce::OggVorbisAudioFormat ogg;

    struct Case
    {
        const char* input;
        juce::AudioFormat* format;
        int inputBits;
        std::vector<std::string> options;
        const char* stemExtension;
        int stemBits; // 32: float
    };
    const Case cases[] = {
        {"a.flac", &flac, 16, {}, ".flac", 16},
        {"b.wav", &wav, 24, {}, ".wav", 24},
        {"c.wav", &wav, 32, {}, ".wav", 32},
        {"d.aiff", &aiff, 16, {}, ".aiff", 16},
        {"e.wav", &wav, 8, {}, ".wav", 16},
        {"f.ogg", &ogg, 16, {}, ".wav", 32},
        {"g.flac", &flac, 16, {"--format", "wav"}, ".wav", 16},
        {"h.flac", &flac, 16, {"--bits", "24"}, ".flac", 24},
        {"i.flac", &flac, 24, {"--bits", "32f"}, ".wav", 32},
        {"j.wav", &wav, 32, {"--format", "aiff"}, ".aiff", 24},
    };
    for (const auto& c : cases)
    {
        writeWith (*c.format, scratch / c.input, input, rate, c.inputBits);
        std::vector<std::string> args{"split", "-q", c.input, "-o", "out"};
        args.insert (args.end(), c.options.begin(), c.options.end());
        const auto run = runTrisep (args, scratch.get());
        ASSERT_EQ (run.exitCode, 0) << c.input << ": " << run.err;
        const auto name = juce::File (c.input).getFileNameWithoutExtension();
        const auto stem = scratch / ("out/" + name + ".noise" + c.stemExtension);
        ASSERT_TRUE (stem.existsAsFile()) << c.input << " -> " << stem.getFileName();
        int bits = 0;
        EXPECT_EQ (readAudio (stem, nullptr, &bits).getNumSamples(), input.getNumSamples());
        EXPECT_EQ (bits, c.stemBits) << c.input;
    }
}

TEST (SplitFormat, SpeakersAndTagsSurvive)
{
    ScratchFolder scratch;
    const double rate = 16000.0;

    // 5.1 with side surrounds (mask 0x60F), tagged in a LIST INFO chunk.
    juce::AudioChannelSet sides;
    for (int bit : {0, 1, 2, 3, 9, 10})
        sides.addChannel (static_cast<juce::AudioChannelSet::ChannelType> (bit + 1));
    juce::StringPairArray tags;
    tags.set (juce::WavAudioFormat::riffInfoTitle, "Take 3");
    tags.set (juce::WavAudioFormat::riffInfoArtist, "The Testers");
    {
        auto stream = std::make_unique<juce::FileOutputStream> (scratch / "surround.wav");
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream.get(), rate, sides, 24, tags, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        const auto audio = makeMixture (6, rate, 0.5);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }
    ASSERT_EQ (readChannelMask (scratch / "surround.wav"), 0x60Fu);

    juce::StringPairArray vorbisTags;
    vorbisTags.set (juce::OggVorbisAudioFormat::id3title, "Ogg take");
    vorbisTags.set (juce::OggVorbisAudioFormat::id3artist, "The Testers");
    juce::OggVorbisAudioFormat ogg;
    writeWith (ogg, scratch / "tagged.ogg", makeMixture (2, rate, 0.5), rate, 16, vorbisTags, 5);

    // sox writes FLAC tags (JUCE cannot): a repeated name and one no other format knows.
    const auto sox = "cd '" + scratch.get().getFullPathName().toStdString() +
                     "' && sox -n -r 16000 -b 16 -c 2 --comment 'TITLE=Flac take' "
                     "--add-comment 'ARTIST=One' --add-comment 'ARTIST=Two' "
                     "--add-comment 'ISRC=XX0000000001' tagged.flac synth 0.5 sine 440";
    ASSERT_EQ (std::system (sox.c_str()), 0) << sox;
    const juce::StringArray flacTags{"TITLE=Flac take", "ARTIST=One", "ARTIST=Two",
                                     "ISRC=XX0000000001"};
    ASSERT_EQ (flacCommentsOf (scratch / "tagged.flac"), flacTags);

    // An AIFF with a marker, which JUCE's AIFF reader and writer carry.
    juce::StringPairArray marker;
    for (const auto& [key, value] : {std::pair<const char*, const char*>{"NumCuePoints", "1"},
                                     {"Cue0Identifier", "1"},
                                     {"Cue0Offset", "1000"},
                                     {"NumCueLabels", "1"},
                                     {"CueLabel0Identifier", "1"},
                                     {"CueLabel0Text", "Verse"}})
        marker.set (key, value);
    juce::AiffAudioFormat aiff;
    writeWith (aiff, scratch / "marked.aiff", makeMixture (1, rate, 0.5), rate, 24, marker);

    for (const auto& args : std::vector<std::vector<std::string>>{
             {"surround.wav", "tagged.ogg", "tagged.flac", "marked.aiff", "-o", "out"},
             {"tagged.flac", "-o", "wav", "--format", "wav"},
             {"tagged.ogg", "-o", "flac", "--format", "flac"}})
    {
        std::vector<std::string> command{"split", "-q"};
        command.insert (command.end(), args.begin(), args.end());
        const auto run = runTrisep (command, scratch.get());
        ASSERT_EQ (run.exitCode, 0) << run.err;
    }

    auto metadataOf = [] (const juce::File& file)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (
            juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
        return reader != nullptr ? reader->metadataValues : juce::StringPairArray();
    };
    for (const char* stem : {"sines", "transients", "noise"})
    {
        const auto surround = scratch / ("out/surround." + juce::String (stem) + ".wav");
        EXPECT_EQ (readChannelMask (surround), 0x60Fu) << stem;
        // Each stem's title names it, so that players tell the stems apart.
        const auto titled = [&] (const char* title)
        { return title + (" (" + juce::String (stem) + ")"); };
        const auto kept = metadataOf (surround);
        EXPECT_EQ (kept[juce::WavAudioFormat::riffInfoTitle], titled ("Take 3")) << stem;
        EXPECT_EQ (kept[juce::WavAudioFormat::riffInfoArtist], "The Testers") << stem;

        std::unique_ptr<juce::AudioFormatReader> aiffStem (juce::AiffAudioFormat().createReaderFor (
            (scratch / ("out/marked." + juce::String (stem) + ".aiff"))
                .createInputStream()
                .release(),
            true));
        ASSERT_NE (aiffStem, nullptr) << stem;
        EXPECT_EQ (aiffStem->metadataValues["Cue0Offset"], "1000") << stem;
        EXPECT_EQ (aiffStem->metadataValues["CueLabel0Text"], "Verse") << stem;

        const auto fromOgg = metadataOf (scratch / ("out/tagged." + juce::String (stem) + ".wav"));
        EXPECT_EQ (fromOgg[juce::WavAudioFormat::riffInfoTitle], titled ("Ogg take")) << stem;
        EXPECT_EQ (fromOgg[juce::WavAudioFormat::riffInfoArtist], "The Testers") << stem;

        // A FLAC's comments, all of them, into its FLAC stems, which stay whole; the common
        // ones across formats.
        const auto flacStem = scratch / ("out/tagged." + juce::String (stem) + ".flac");
        auto stemTags = flacTags;
        stemTags.set (0, "TITLE=" + titled ("Flac take"));
        EXPECT_EQ (flacCommentsOf (flacStem), stemTags) << stem;
        EXPECT_EQ (readAudio (flacStem).getNumSamples(), 8000) << stem;
        const auto flacToWav =
            metadataOf (scratch / ("wav/tagged." + juce::String (stem) + ".wav"));
        EXPECT_EQ (flacToWav[juce::WavAudioFormat::riffInfoTitle], titled ("Flac take")) << stem;
        EXPECT_EQ (flacToWav[juce::WavAudioFormat::riffInfoArtist], "One") << stem;
        EXPECT_EQ (flacCommentsOf (scratch / ("flac/tagged." + juce::String (stem) + ".flac")),
                   juce::StringArray ("TITLE=" + titled ("Ogg take"), "ARTIST=The Testers"))
            << stem;
    }
}

// Outputs and the scratch files of automatic headroom have no name until they are complete: a
// split or a render killed outright, at any point, leaves nothing at all.
TEST (SplitHeadroom, AKilledRunLeavesNothing)
{
    ScratchFolder scratch;
    // Long enough to be still running after the longest wait on a quiet machine.
    writeWav (scratch / "long.wav", makeMixture (2, 44100.0, 300.0), 44100.0, 16);
    const auto out = scratch / "out";
    const auto outLog = scratch.get().getSiblingFile (scratch.get().getFileName() + ".stdout");
    const auto errLog = scratch.get().getSiblingFile (scratch.get().getFileName() + ".stderr");
    struct Case
    {
        std::vector<std::string> args;
        int openOutputs; // the outputs and scratch files open once it has started
    };
    const Case cases[] = {
        {{"split", "-q", "-j", "1", "long.wav", "-o", "out"}, 6},
        {{"render", "-q", "--headroom", "auto", "long.wav", "-o", "out/r.wav"}, 2},
        {{"render", "-q", "long.wav", "-o", "out/r.wav"}, 1}};
    for (const auto& c : cases)
        for (const int delayMs : {0, 150, 600})
        {
            SCOPED_TRACE (c.args[0] + " killed " + std::to_string (delayMs) + " ms in");
            out.createDirectory();
            const int pid = startTrisep (c.args, scratch.get(), outLog, errLog);
            ASSERT_TRUE (waitForOpenFiles (pid, out, c.openOutputs));
            std::this_thread::sleep_for (std::chrono::milliseconds (delayMs));
            ::kill (pid, SIGKILL);
            EXPECT_EQ (waitForTrisep (pid, outLog, errLog).signal, SIGKILL);
            const auto left = out.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
            EXPECT_EQ (left.size(), 0) << left[0].getFileName();
        }
}

// Where the file system has no nameless files, outputs are written as hidden ".NAME.part-"
// files. A killed run leaves them; a later run removes every one of that input's stems, also
// of stems it does not write.
TEST (SplitHeadroom, WithoutNamelessFilesALaterRunCleansEveryStem)
{
    ScratchFolder scratch;
    writeWav (scratch / "long.wav", makeMixture (2, 44100.0, 300.0), 44100.0, 16);
    const auto out = scratch / "out";
    const auto outLog = scratch.get().getSiblingFile (scratch.get().getFileName() + ".stdout");
    const auto errLog = scratch.get().getSiblingFile (scratch.get().getFileName() + ".stderr");
    // The child inherits the shim; the sanitizer runtime, when linked dynamically, wants to come
    // first, which does not matter for the shim. The environment is restored after the start.
    const auto saved = [] (const char* name)
    {
        const char* value = std::getenv (name);
        return value != nullptr ? std::optional<std::string> (value) : std::nullopt;
    };
    const auto preload = saved ("LD_PRELOAD"), asan = saved ("ASAN_OPTIONS");
    ::setenv ("LD_PRELOAD", TRISEP_NO_TMPFILE_LIBRARY, 1);
    ::setenv ("ASAN_OPTIONS", (asan.value_or ("") + ":verify_asan_link_order=0").c_str(), 1);
    const int pid = startTrisep ({"split", "-q", "-j", "1", "long.wav", "-o", "out"}, scratch.get(),
                                 outLog, errLog);
    const auto restore = [] (const char* name, const std::optional<std::string>& value)
    {
        if (value.has_value())
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    };
    restore ("LD_PRELOAD", preload);
    restore ("ASAN_OPTIONS", asan);
    bool started = false;
    for (int wait = 0; wait < 20000 && !started; ++wait)
    {
        started = out.findChildFiles (juce::File::findFiles, false, ".*.part-*").size() == 3;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    ASSERT_TRUE (started);
    ::kill (pid, SIGKILL);
    EXPECT_EQ (waitForTrisep (pid, outLog, errLog).signal, SIGKILL);
    ASSERT_EQ (out.findChildFiles (juce::File::findFiles, false, ".*.part-*").size(), 3);

    // In a later second: the files it removes must be older than itself.
    std::this_thread::sleep_for (std::chrono::milliseconds (1100));
    writeWav (scratch / "long.wav", makeMixture (2, 44100.0, 2.0), 44100.0, 16);
    const auto again =
        runTrisep ({"split", "-q", "--stems", "sines", "long.wav", "-o", "out"}, scratch.get());
    EXPECT_EQ (again.exitCode, 0) << again.err;
    const auto left = out.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    ASSERT_EQ (left.size(), 1);
    EXPECT_EQ (left[0].getFileName(), "long.sines.wav");
}

// `split -` keeps what arrives as a file's split keeps it: a WAV stream its bit depth and
// speakers (read from the stream's own header, never by opening stdin again), a FLAC on a pipe
// its tags (read from the copy the pipe was spooled to); --stems and --name see the name stdin.
TEST (SplitFormat, StdinKeepsTheFormatOfWhatArrives)
{
    ScratchFolder scratch;
    const double rate = 16000.0;
    juce::AudioChannelSet sides;
    for (int bit : {0, 1, 2, 3, 9, 10})
        sides.addChannel (static_cast<juce::AudioChannelSet::ChannelType> (bit + 1));
    {
        auto stream = std::make_unique<juce::FileOutputStream> (scratch / "surround.wav");
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream.get(), rate, sides, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        const auto audio = makeMixture (6, rate, 0.5);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }
    juce::MemoryBlock surround;
    ASSERT_TRUE ((scratch / "surround.wav").loadFileAsData (surround));

    const std::vector<std::string> chosen{"--stems", "noise,sines", "--name",
                                          "{stem}/{name}.{ext}"};
    auto split = [&] (std::vector<std::string> args)
    {
        args.insert (args.begin(), {"split", "-q"});
        args.insert (args.end(), chosen.begin(), chosen.end());
        return args;
    };
    const auto piped = runWithPipes (split ({"-", "-o", "piped"}), scratch.get(), surround);
    ASSERT_EQ (piped.exitCode, 0) << piped.err;
    const auto file = runTrisep (split ({"surround.wav", "-o", "file"}), scratch.get());
    ASSERT_EQ (file.exitCode, 0) << file.err;
    EXPECT_EQ (scratch.list(), juce::StringArray ({"file", "piped", "surround.wav"}));
    EXPECT_FALSE ((scratch / "piped/transients").exists());
    for (const char* stem : {"noise", "sines"})
    {
        const auto fromPipe = scratch / ("piped/" + juce::String (stem) + "/stdin.wav");
        int bits = 0;
        const auto audio = readAudio (fromPipe, nullptr, &bits);
        EXPECT_EQ (bits, 24) << stem;
        EXPECT_EQ (readChannelMask (fromPipe), 0x60Fu) << stem;
        // Same audio and the same automatic gain as the file's stems.
        EXPECT_EQ (largestDifference (
                       audio, 1.0f,
                       readAudio (scratch / ("file/" + juce::String (stem) + "/surround.wav"))),
                   0.0)
            << stem;
    }

    // A tagged 16-bit FLAC on a pipe: FLAC stems of 16 bits with all its comments.
    const auto sox = "cd '" + scratch.get().getFullPathName().toStdString() +
                     "' && sox -n -r 16000 -b 16 -c 1 --comment 'TITLE=Piped take' "
                     "--add-comment 'ISRC=XX0000000002' tagged.flac synth 0.5 sine 440";
    ASSERT_EQ (std::system (sox.c_str()), 0) << sox;
    juce::MemoryBlock flac;
    ASSERT_TRUE ((scratch / "tagged.flac").loadFileAsData (flac));
    const auto flacRun = runWithPipes ({"split", "-q", "-", "-o", "flac"}, scratch.get(), flac);
    ASSERT_EQ (flacRun.exitCode, 0) << flacRun.err;
    const auto noise = scratch / "flac/stdin.noise.flac";
    int bits = 0;
    EXPECT_EQ (readAudio (noise, nullptr, &bits).getNumSamples(), 8000);
    EXPECT_EQ (bits, 16);
    EXPECT_EQ (flacCommentsOf (noise),
               juce::StringArray ({"TITLE=Piped take (noise)", "ISRC=XX0000000002"}));
}

// Automatic headroom with --start/--end: the gain is what the written part needs, measured on
// all three stems of that part, which equal that part of the whole file's stems.
TEST (SplitHeadroom, ARangeTakesTheGainOfItsOwnPeak)
{
    ScratchFolder scratch;
    const double rate = 22050.0;
    // The hot mix fading from 1.4 to 0.7 of its level: the context read before a range is louder
    // than the range, and must not count.
    auto input = makeHotMix (1, rate, 4.0);
    for (int i = 0; i < input.getNumSamples(); ++i)
        input.setSample (0, i,
                         input.getSample (0, i) * (float)(1.4 - 0.7 * i / input.getNumSamples()));
    writeWav (scratch / "swell.wav", input, rate, 32);
    const auto whole =
        runTrisep ({"split", "--json", "--bits", "32f", "swell.wav", "-o", "float"}, scratch.get());
    ASSERT_EQ (whole.exitCode, 0) << whole.err;
    const double wholePeak = firstFile (whole)["peakBeforeHeadroom"];

    const int first = (int)(2.0 * rate), last = (int)(3.0 * rate);
    float rangePeak = 0.0f;
    std::vector<juce::AudioBuffer<float>> floatStems;
    for (const char* stem : {"sines", "transients", "noise"})
    {
        floatStems.push_back (
            readAudio (scratch / ("float/swell." + juce::String (stem) + ".wav")));
        rangePeak = std::max (rangePeak, floatStems.back().getMagnitude (first, last - first));
    }
    ASSERT_GT (rangePeak, 1.0f) << "the range must need headroom";
    ASSERT_GT (wholePeak, rangePeak * 1.1) << "and less than the whole file";

    for (const auto& stems : {std::string ("sines,transients,noise"), std::string ("noise")})
    {
        const auto part = runTrisep ({"split", "--json", "--bits", "16", "swell.wav", "-o", "part",
                                      "--force", "--start", "2", "--end", "3", "--stems", stems},
                                     scratch.get());
        ASSERT_EQ (part.exitCode, 0) << part.err;
        const auto record = firstFile (part);
        EXPECT_NEAR ((double)record["peakBeforeHeadroom"], rangePeak, 1.0e-6) << stems;
        // The JSON prints the figure in decimal: equal up to its last digit.
        EXPECT_NEAR ((double)record["headroomDb"], trisep::Headroom::reductionForPeak (rangePeak),
                     1.0e-9)
            << stems;
        EXPECT_EQ ((int)record["clippedSamples"], 0) << stems;
    }
    // The 16-bit noise stem of the part, the gain undone, is that part of the float stem.
    const float gain = trisep::Headroom::gainFor (trisep::Headroom::reductionForPeak (rangePeak));
    juce::AudioBuffer<float> expected (1, last - first);
    expected.copyFrom (0, 0, floatStems[2], 0, first, last - first);
    EXPECT_LE (largestDifference (readAudio (scratch / "part/swell.noise.wav"), gain, expected),
               1.01 / 32768.0 / gain);
}
