#include "CliTestSupport.h"
#include "audiofile/AudioFileReader.h"
#include "audiofile/WavStreamReader.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace trisep::test;

namespace
{
constexpr double rate = 22050.0;

juce::uint32 little32 (const char* p)
{
    juce::uint32 v = 0;
    std::memcpy (&v, p, 4);
    return v;
}

/** The byte offset of chunk `id` in a RIFF file, or -1. */
long findChunk (const std::string& bytes, const char* id)
{
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        if (std::memcmp (bytes.data() + at, id, 4) == 0)
            return (long)at;
        const auto size = little32 (bytes.data() + at + 4);
        at += 8 + size + (size & 1);
    }
    return -1;
}

/** Decodes a WAV written to a stream: its lengths say "unknown", so they are set to what
    arrived before JUCE's reader sees it. */
juce::AudioBuffer<float> decodeStreamedWav (std::string bytes)
{
    const long data = findChunk (bytes, "data");
    EXPECT_GT (data, 0);
    if (data <= 0)
        return {};
    const auto put = [&bytes] (size_t at, juce::uint32 v) { std::memcpy (&bytes[at], &v, 4); };
    put (4, (juce::uint32)bytes.size() - 8);
    put ((size_t)data + 4, (juce::uint32) (bytes.size() - (size_t)data - 8));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (
        new juce::MemoryInputStream (bytes.data(), bytes.size(), false), true));
    EXPECT_NE (reader, nullptr);
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

bool sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch),
                         sizeof (float) * (size_t)a.getNumSamples()) != 0)
            return false;
    return true;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

/** `wav` with its RIFF and data lengths replaced (-1 keeps one). */
juce::MemoryBlock withLengths (juce::MemoryBlock wav, juce::int64 riff, juce::int64 data)
{
    const std::string text (static_cast<const char*> (wav.getData()), wav.getSize());
    const long at = findChunk (text, "data");
    auto* bytes = static_cast<char*> (wav.getData());
    const auto put = [] (char* p, juce::uint32 v) { std::memcpy (p, &v, 4); };
    if (riff >= 0)
        put (bytes + 4, (juce::uint32)riff);
    if (data >= 0 && at > 0)
        put (bytes + at + 4, (juce::uint32)data);
    return wav;
}
} // namespace

// `sox in.flac -t wav - | trisep render - -o - | sox -t wav - out.flac`: a WAV arriving on a pipe
// is read front to back as it comes, whatever length its header gives (writers to a pipe leave
// 0, 0xFFFFFFFF or 0x7FFFF000 there), and the WAV written to a pipe says its length is unknown
// rather than 0 (which a reader takes for "no audio"). The audio must be what a run on files
// gives, bit for bit, with nothing but audio on stdout and no warning: an unknown length is
// normal on a pipe.
TEST (StandardStreams, RendersAWavFromAPipeIntoAPipe)
{
    struct Case
    {
        const char* name;
        int channels, bits;
        juce::int64 riff, data; // lengths written into the header, -1: the true ones
    };
    const Case cases[] = {
        {"16-bit mono, lengths 0xFFFFFFFF", 1, 16, 0xFFFFFFFF, 0xFFFFFFFF},
        {"24-bit stereo, lengths 0", 2, 24, 0, 0},
        {"float stereo, sox's 0x7FFFF000", 2, 32, 0x7FFFF000, 0x7FFFF000},
        {"24-bit stereo, sox's marker in whole frames", 2, 24, 0x7FFFF048, 0x7FFFEFFC},
        {"16-bit stereo, true lengths", 2, 16, -1, -1},
    };
    ScratchFolder scratch;
    for (const auto& c : cases)
    {
        writeWav (scratch / "in.wav", makeMixture (c.channels, rate, 1.3), rate, c.bits);
        ASSERT_EQ (
            runTrisep ({"render", "-q", "--force", "in.wav", "-o", "ref.wav", "--noise", "-6"},
                       scratch.get())
                .exitCode,
            0);
        const auto run = runWithPipes ({"render", "-", "-o", "-", "--noise", "-6"}, scratch.get(),
                                       withLengths (bytesOf (scratch / "in.wav"), c.riff, c.data));
        EXPECT_EQ (run.exitCode, 0) << c.name << ": " << run.err;
        EXPECT_EQ (run.err.find ("warning"), std::string::npos) << c.name << ": " << run.err;
        EXPECT_NE (run.err.find ("render: stdin -> stdout"), std::string::npos) << run.err;
        ASSERT_GT (run.out.size(), 44u) << c.name;
        EXPECT_EQ (run.out.compare (0, 4, "RIFF"), 0) << c.name;
        EXPECT_EQ (little32 (run.out.data() + 4), 0xFFFFFFFFu) << c.name;
        const long data = findChunk (run.out, "data");
        ASSERT_GT (data, 0) << c.name;
        EXPECT_EQ (little32 (run.out.data() + data + 4), 0xFFFFFFFFu) << c.name;
        EXPECT_TRUE (sameAudio (decodeStreamedWav (run.out), readAudio (scratch / "ref.wav")))
            << c.name;
    }
}

// Formats other than WAV are copied from the pipe to a temporary file first (FLAC, AIFF and Ogg
// readers seek); stdout redirected into a file gets a finished header. Both give the file run's
// audio.
TEST (StandardStreams, OtherFormatsOnAPipeAndStdoutIntoAFile)
{
    ScratchFolder scratch;
    const auto audio = makeMixture (2, rate, 1.0);
    {
        auto stream = std::make_unique<juce::FileOutputStream> (scratch / "in.flac");
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            flac.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }
    ASSERT_EQ (runTrisep ({"render", "-q", "in.flac", "-o", "ref.wav"}, scratch.get()).exitCode, 0);
    const auto run = runWithPipes ({"render", "-q", "-", "-o", "-"}, scratch.get(),
                                   bytesOf (scratch / "in.flac"), scratch / "out.wav");
    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (run.err, "");
    EXPECT_TRUE (sameAudio (readAudio (scratch / "out.wav"), readAudio (scratch / "ref.wav")));
}

// split - writes stems named after stdin; the uses of - that cannot work are refused before
// anything is read or written, with a reason and a pointer to the help; a stream shorter than
// its header says is processed and reported as truncated, exit 1.
TEST (StandardStreams, SplitFromStdinAndWhatIsRefused)
{
    ScratchFolder scratch;
    writeWav (scratch / "in.wav", makeMixture (1, rate, 1.0), rate, 16);
    const auto wav = bytesOf (scratch / "in.wav");

    const auto split = runWithPipes ({"split", "-q", "-", "-o", "stems"}, scratch.get(), wav);
    EXPECT_EQ (split.exitCode, 0) << split.err;
    ASSERT_EQ (runTrisep ({"split", "-q", "in.wav", "-o", "ref"}, scratch.get()).exitCode, 0);
    for (const auto* stem : {"sines", "transients", "noise"})
        EXPECT_TRUE (
            sameAudio (readAudio (scratch / ("stems/stdin." + juce::String (stem) + ".wav")),
                       readAudio (scratch / ("ref/in." + juce::String (stem) + ".wav"))))
            << stem;

    struct Refusal
    {
        std::vector<std::string> args;
        const char* says;
    };
    const Refusal refusals[] = {
        {{"split", "-", "-o", "-"}, "split writes three stems"},
        {{"render", "-", "-o", "-", "--json"}, "--json prints on stdout"},
        {{"split", "-", "-", "-o", "x"}, "more than once"},
        {{"plot", "-", "-o", "-"}, "plot writes a PNG file"},
    };
    for (const auto& r : refusals)
    {
        const auto run = runWithPipes (r.args, scratch.get(), wav);
        EXPECT_EQ (run.exitCode, 2) << r.says << ": " << run.err;
        EXPECT_NE (run.err.find (r.says), std::string::npos) << run.err;
        EXPECT_NE (run.err.find ("--help)"), std::string::npos) << run.err;
        EXPECT_EQ (run.out, "") << r.says;
    }
    EXPECT_FALSE ((scratch / "x").exists());

    // Half the samples its header promises.
    auto cut = wav;
    cut.setSize (wav.getSize() - (wav.getSize() - 44) / 2);
    const auto truncated =
        runWithPipes ({"render", "-q", "-", "-o", "cut.wav"}, scratch.get(), cut);
    EXPECT_EQ (truncated.exitCode, 1) << truncated.err;
    EXPECT_NE (truncated.err.find ("trisep: warning: stdin: truncated"), std::string::npos)
        << truncated.err;
    EXPECT_GT (readAudio (scratch / "cut.wav").getNumSamples(), 0);

    // Without a length in its header, a stream shows that a start lies past its end only there.
    const auto late = runWithPipes ({"split", "-q", "-", "-o", "late", "--start", "5"},
                                    scratch.get(), withLengths (wav, 0xFFFFFFFF, 0xFFFFFFFF));
    EXPECT_EQ (late.exitCode, 1) << late.err;
    EXPECT_NE (late.err.find ("stdin: --start is past the end of the stream"), std::string::npos)
        << late.err;
    EXPECT_FALSE ((scratch / "late").exists());

    const auto garbage = runWithPipes ({"render", "-q", "-", "-o", "bad.wav"}, scratch.get(),
                                       juce::MemoryBlock ("not audio at all", 16));
    EXPECT_EQ (garbage.exitCode, 1);
    EXPECT_NE (garbage.err.find ("stdin: not a readable audio file"), std::string::npos)
        << garbage.err;
    EXPECT_FALSE ((scratch / "bad.wav").exists());
}

// Automatic headroom to a pipe: stdout cannot be rewritten once the peak is known, so the
// output waits in a scratch file and is written once, header first; it equals the same render
// into a file, a range included.
TEST (StandardStreams, AutomaticHeadroomRendersToAPipe)
{
    ScratchFolder scratch;
    writeWav (scratch / "in.wav", makeMixture (2, rate, 1.5), rate, 16);
    const std::vector<std::string> loud{"--bits",     "16",   "--sines", "12",   "--noise", "12",
                                        "--headroom", "auto", "--start", "0.25", "--end",   "1.25"};
    auto render = [&] (std::vector<std::string> args)
    {
        args.insert (args.begin(), "render");
        args.insert (args.end(), loud.begin(), loud.end());
        return args;
    };
    const auto piped =
        runWithPipes (render ({"-", "-o", "-"}), scratch.get(), bytesOf (scratch / "in.wav"));
    ASSERT_EQ (piped.exitCode, 0) << piped.err;
    EXPECT_NE (piped.err.find ("stdout: the output peaks at +"), std::string::npos) << piped.err;
    const auto file = runTrisep (render ({"in.wav", "-o", "file.wav", "-q"}), scratch.get());
    ASSERT_EQ (file.exitCode, 0) << file.err;
    const auto written = readAudio (scratch / "file.wav");
    EXPECT_EQ (written.getNumSamples(), (int)rate);
    EXPECT_LT (written.getMagnitude (0, written.getNumSamples()), 1.0f);
    EXPECT_TRUE (sameAudio (decodeStreamedWav (piped.out), written));
    EXPECT_EQ (scratch.list(), juce::StringArray ({"file.wav", "in.wav"}));
}

// The pipeline a user of sox writes, with sox at both ends, when sox is installed (scripts/setup
// installs it).
TEST (StandardStreams, ASoxPipelineGivesTheFileRunsAudio)
{
    if (std::system ("sox --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sox is not installed";
    ScratchFolder scratch;
    writeWav (scratch / "in.wav", makeMixture (2, rate, 2.0), rate, 24);
    const auto folder = scratch.get().getFullPathName().toStdString();
    const auto command = "cd '" + folder + "' && sox in.wav in.flac && " + TRISEP_CLI_BINARY +
                         " render -q in.wav -o ref.wav && sox in.flac -t wav - | " +
                         TRISEP_CLI_BINARY +
                         " render -q - -o - | sox -t wav - -b 32 -e float out.wav";
    ASSERT_EQ (std::system (command.c_str()), 0);
    const auto out = readAudio (scratch / "out.wav");
    const auto ref = readAudio (scratch / "ref.wav");
    ASSERT_EQ (out.getNumSamples(), ref.getNumSamples());
    ASSERT_EQ (out.getNumChannels(), ref.getNumChannels());
    // sox carries samples as 32-bit integers inside: float passes through it to about 2^-31.
    float worst = 0.0f;
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (out.getSample (ch, i) - ref.getSample (ch, i)));
    EXPECT_LT (worst, 1.0e-6f);
}

// The stream reader parses what arrives on a pipe, which may be anything: every prefix of a WAV
// and every single-byte change of its header must give a refusal or samples, never a crash or a
// read beyond what arrived (run under the sanitizers in their CI builds).
TEST (StandardStreams, TheStreamReaderSurvivesCutAndCorruptHeaders)
{
    ScratchFolder scratch;
    const auto audio = makeMixture (2, rate, 0.01);
    writeWav (scratch / "in.wav", audio, rate, 24);
    const auto wav = bytesOf (scratch / "in.wav");
    const juce::int64 frames = audio.getNumSamples();
    const auto header =
        (int)findChunk (std::string (static_cast<const char*> (wav.getData()), wav.getSize()),
                        "data") +
        8;
    ASSERT_GT (header, 8);

    auto readAll = [] (const juce::MemoryBlock& bytes) -> juce::int64
    {
        juce::String error;
        auto stream = trisep::WavStreamReader::open (
            // No copy: JUCE's copy of an empty block passes a null pointer to memcpy.
            std::make_unique<juce::MemoryInputStream> (bytes.getData(), bytes.getSize(), false),
            error);
        if (stream == nullptr)
        {
            EXPECT_TRUE (error.isNotEmpty());
            return -1;
        }
        if (stream->numChannels > 64 || stream->sampleRate < 1.0)
            return -1; // the loader refuses these before reading
        trisep::AudioFileReader reader (std::move (stream), "stdin");
        juce::AudioBuffer<float> block ((int)64, 4096);
        juce::int64 total = 0;
        for (int n = reader.read (block); n > 0 && total < (1 << 20); n = reader.read (block))
            total += n;
        return total;
    };

    EXPECT_EQ (readAll (wav), frames);
    for (size_t size = 0; size < wav.getSize(); ++size)
    {
        juce::MemoryBlock cut (wav.getData(), size);
        EXPECT_LE (readAll (cut), frames) << size;
    }
    juce::Random random (7);
    for (int trial = 0; trial < 2000; ++trial)
    {
        auto changed = wav;
        static_cast<char*> (changed.getData())[random.nextInt (header)] =
            (char)random.nextInt (256);
        readAll (changed);
    }
}
