#include "CliTestSupport.h"

#include <gtest/gtest.h>

using namespace trisep::test;

namespace
{
constexpr double rate = 22050.0;

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

/** Writes `audio` in `format` with `bits` per sample. */
void writeAudio (const juce::File& file, juce::AudioFormat& format,
                 const juce::AudioBuffer<float>& audio, int bits)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    const int quality = format.getQualityOptions().isEmpty() ? 0 : 4;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
        stream.get(), rate, (unsigned int)audio.getNumChannels(), bits, {}, quality));
    ASSERT_NE (writer, nullptr) << file.getFileName();
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

/** The byte offset where the chunk `id` begins (its name), or -1. */
long findChunk (const juce::MemoryBlock& data, const char* id)
{
    const auto* bytes = static_cast<const char*> (data.getData());
    for (size_t i = 12; i + 8 <= data.getSize(); ++i)
        if (std::memcmp (bytes + i, id, 4) == 0)
            return (long)i;
    return -1;
}

int countLines (const std::string& text)
{
    return (int)std::count (text.begin(), text.end(), '\n');
}

/** The first `n` samples of `audio`. */
juce::AudioBuffer<float> prefix (const juce::AudioBuffer<float>& audio, int n)
{
    juce::AudioBuffer<float> part (audio.getNumChannels(), n);
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        part.copyFrom (ch, 0, audio, ch, 0, n);
    return part;
}

bool sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return false;
    return true;
}
} // namespace

// Programs that write WAV to a pipe cannot seek back to fill in the lengths. Such a file is read
// to its real end, as one of known length would be, with one warning; the length in the header
// is never trusted over the file's size (0xFFFFFFFF made the tool allocate gigabytes).
TEST (StreamedInput, AWavOfUnknownLengthIsReadToTheRealEnd)
{
    struct Case
    {
        const char* name;
        juce::uint32 dataLength;
        juce::int64 riffLength; // -1: keep the writer's
    };
    const Case cases[] = {
        {"data length 0xFFFFFFFF", 0xFFFFFFFFu, -1},
        {"data length 0", 0u, -1},
        {"both lengths 0xFFFFFFFF", 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"both lengths 0", 0u, 0u},
    };

    ScratchFolder scratch;
    const auto input = makeMixture (2, rate, 1.0);
    writeWav (scratch / "whole.wav", input, rate, 16);
    ASSERT_EQ (
        runTrisep ({"render", "-q", "whole.wav", "-o", "whole.out.wav"}, scratch.get()).exitCode,
        0);
    const auto expected = readAudio (scratch / "whole.out.wav");
    const auto whole = bytesOf (scratch / "whole.wav");
    const long data = findChunk (whole, "data");
    ASSERT_GT (data, 0);

    for (const auto& c : cases)
    {
        auto patched = whole;
        auto* bytes = static_cast<char*> (patched.getData());
        const auto putLE = [] (char* at, juce::uint32 v)
        {
            for (int b = 0; b < 4; ++b)
                at[b] = (char)((v >> (8 * b)) & 0xFF);
        };
        putLE (bytes + data + 4, c.dataLength);
        if (c.riffLength >= 0)
            putLE (bytes + 4, (juce::uint32)c.riffLength);
        (scratch / "piped.wav").replaceWithData (patched.getData(), patched.getSize());

        const auto run =
            runTrisep ({"render", "-q", "--force", "piped.wav", "-o", "out.wav"}, scratch.get());
        EXPECT_EQ (run.exitCode, 0) << c.name << ": " << run.err;
        EXPECT_EQ (countLines (run.err), 1) << c.name << ": " << run.err;
        EXPECT_EQ (run.err.rfind ("trisep: warning: ", 0), 0u) << c.name << ": " << run.err;
        EXPECT_NE (run.err.find ("piped.wav"), std::string::npos) << c.name << ": " << run.err;
        EXPECT_NE (run.err.find (std::to_string (input.getNumSamples()) + " samples"),
                   std::string::npos)
            << c.name << ": " << run.err;
        EXPECT_TRUE (sameAudio (readAudio (scratch / "out.wav"), expected)) << c.name;
    }
}

// A file cut short (a copy that stopped, a full disk) is processed as far as it goes, with one
// warning naming the file and the samples read, and the run exits 1 so that scripts notice. The
// stems must be those of the readable part: what was read is the file's own audio, not padding.
TEST (StreamedInput, ATruncatedFileGivesItsReadablePartAndExitsOne)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<juce::AudioFormat> format;
        int bits;
        double keep;  // the fraction of the file's bytes left
        int channels; // of the input
    };
    Case cases[] = {
        {"cut.wav", std::make_unique<juce::WavAudioFormat>(), 16, 0.5, 1},
        {"cut.aiff", std::make_unique<juce::AiffAudioFormat>(), 24, 0.6, 2},
        {"cut.flac", std::make_unique<juce::FlacAudioFormat>(), 16, 0.2, 1},
    };

    ScratchFolder scratch;
    for (auto& c : cases)
    {
        const auto input = makeMixture (c.channels, rate, 12.0);
        const auto whole = scratch / ("whole-" + juce::String (c.name));
        writeAudio (whole, *c.format, input, c.bits);
        const auto decoded = readAudio (whole);
        const auto data = bytesOf (whole);
        // One byte into a frame, so that a partial last frame is also cut off.
        const auto size = (size_t)((double)data.getSize() * c.keep) | 1u;
        (scratch / c.name).replaceWithData (data.getData(), size);

        const auto folder =
            juce::String ("out-") + juce::String (c.name).replaceCharacter ('.', '-');
        const auto run = runTrisep (
            {"split", "-q", "--format", "wav", "--bits", "32f", c.name, "-o", folder.toStdString()},
            scratch.get());
        EXPECT_EQ (run.exitCode, 1) << c.name << ": " << run.err;
        ASSERT_EQ (countLines (run.err), 1) << c.name << ": " << run.err;
        EXPECT_EQ (run.err.rfind ("trisep: warning: ", 0), 0u) << c.name << ": " << run.err;
        EXPECT_NE (run.err.find (std::string (c.name) + ": truncated"), std::string::npos)
            << run.err;

        const auto base = juce::File (scratch / folder)
                              .getChildFile (juce::File (c.name).getFileNameWithoutExtension());
        const auto sines = readAudio (base.withFileExtension ("sines.wav"));
        const int read = sines.getNumSamples();
        EXPECT_NE (run.err.find (std::to_string (read) + " samples per channel read"),
                   std::string::npos)
            << c.name << ": " << run.err;
        // Most of what the kept bytes hold is read, and nothing beyond them.
        EXPECT_GT (read, (int)(decoded.getNumSamples() * c.keep * 0.8)) << c.name;
        EXPECT_LT (read, (int)(decoded.getNumSamples() * c.keep) + 1) << c.name;

        // The same stems as a split of the intact file's first `read` samples.
        writeWav (scratch / "prefix.wav", prefix (decoded, read), rate);
        ASSERT_EQ (runTrisep ({"split", "-q", "--force", "prefix.wav", "-o", "ref"}, scratch.get())
                       .exitCode,
                   0);
        EXPECT_TRUE (sameAudio (sines, readAudio (scratch / "ref/prefix.sines.wav"))) << c.name;
        EXPECT_TRUE (sameAudio (readAudio (base.withFileExtension ("noise.wav")),
                                readAudio (scratch / "ref/prefix.noise.wav")))
            << c.name;
    }

    // render says the same and writes the readable part.
    const auto run = runTrisep ({"render", "-q", "cut.wav", "-o", "cut.out.wav"}, scratch.get());
    EXPECT_EQ (run.exitCode, 1) << run.err;
    EXPECT_EQ (countLines (run.err), 1) << run.err;
    EXPECT_NE (run.err.find ("cut.wav: truncated"), std::string::npos) << run.err;
    EXPECT_NE (run.err.find (std::to_string (readAudio (scratch / "cut.out.wav").getNumSamples()) +
                             " samples per channel read"),
               std::string::npos)
        << run.err;
}

// An Ogg Vorbis file is decoded page by page: a cut one decodes without error, so its last page
// is what tells. The intact file must stay silent.
TEST (StreamedInput, ATruncatedOggFileIsReported)
{
    ScratchFolder scratch;
    juce::OggVorbisAudioFormat ogg;
    writeAudio (scratch / "whole.ogg", ogg, makeMixture (2, rate, 6.0), 16);
    const auto data = bytesOf (scratch / "whole.ogg");
    (scratch / "cut.ogg").replaceWithData (data.getData(), data.getSize() * 7 / 10);

    const auto intact = runTrisep ({"split", "-q", "whole.ogg", "-o", "a"}, scratch.get());
    EXPECT_EQ (intact.exitCode, 0) << intact.err;
    EXPECT_EQ (intact.err, "");

    const auto cut = runTrisep ({"split", "-q", "cut.ogg", "-o", "b"}, scratch.get());
    EXPECT_EQ (cut.exitCode, 1) << cut.err;
    EXPECT_EQ (countLines (cut.err), 1) << cut.err;
    EXPECT_NE (cut.err.find ("cut.ogg: truncated"), std::string::npos) << cut.err;
    EXPECT_GT (readAudio (scratch / "b/cut.sines.wav").getNumSamples(), 0);
}
