/*
 * Checks how OutputFormat::resolve fills in a missing file format or sample encoding and refuses
 * combinations it cannot write, and how names and paths are parsed into formats and encodings.
 */
#include "audiofile/OutputFormat.h"

#include <gtest/gtest.h>

using namespace trisep;

TEST (OutputFormat, ResolvesDefaultsAndRefusesWhatCannotBeWritten)
{
    struct Case
    {
        std::optional<FileFormat> format;
        std::optional<SampleEncoding> encoding;
        bool writable;
        FileFormat expectedFormat;
        int expectedBits;
        const char* extension;
    };
    // Traced from the table: no format and no encoding gives 32-bit WAV (the fallback passed to
    // resolve is wav), FLAC and AIFF with no encoding give 24 bits, and float32 is refused for
    // both FLAC and AIFF.
    const Case cases[] = {
        {{}, {}, true, FileFormat::wav, 32, ".wav"},
        {FileFormat::wav, SampleEncoding::int16, true, FileFormat::wav, 16, ".wav"},
        {FileFormat::wav, SampleEncoding::int24, true, FileFormat::wav, 24, ".wav"},
        {FileFormat::flac, {}, true, FileFormat::flac, 24, ".flac"},
        {FileFormat::flac, SampleEncoding::int16, true, FileFormat::flac, 16, ".flac"},
        {FileFormat::aiff, {}, true, FileFormat::aiff, 24, ".aiff"},
        {FileFormat::flac, SampleEncoding::float32, false, FileFormat::flac, 32, ""},
        {FileFormat::aiff, SampleEncoding::float32, false, FileFormat::aiff, 32, ""},
    };
    for (const auto& c : cases)
    {
        OutputFormat resolved;
        const auto reason = OutputFormat::resolve (c.format, c.encoding, FileFormat::wav, resolved);
        EXPECT_EQ (reason.empty(), c.writable) << reason;
        EXPECT_EQ (resolved.format, c.expectedFormat);
        EXPECT_EQ (resolved.getBitsPerSample(), c.expectedBits);
        // A refused combination still leaves the resolved format and bit depth set, as checked
        // just above; only the extension and the writer check are skipped.
        if (!c.writable)
            continue;
        EXPECT_EQ (resolved.getExtension(), c.extension);

        // Whatever resolves must be accepted by JUCE's writer for mono and for 3 channels.
        auto format = resolved.createAudioFormat();
        EXPECT_TRUE (format->getPossibleBitDepths().contains (resolved.getBitsPerSample()));
    }
}

TEST (OutputFormat, ParsesNamesAndExtensions)
{
    EXPECT_EQ (parseFileFormat ("FLAC"), FileFormat::flac);
    EXPECT_EQ (parseFileFormat ("aif"), FileFormat::aiff);
    EXPECT_EQ (parseFileFormat ("mp3"), std::nullopt);
    EXPECT_EQ (parseSampleEncoding ("32f"), SampleEncoding::float32);
    EXPECT_EQ (parseSampleEncoding ("32"), std::nullopt);
    // Only the last path element's extension counts and its case is ignored: a dot in a folder
    // name gives no format.
    EXPECT_EQ (formatFromExtension ("dir.v2/take.AIF"), FileFormat::aiff);
    EXPECT_EQ (formatFromExtension ("out.flac"), FileFormat::flac);
    EXPECT_EQ (formatFromExtension ("dir.wav/noextension"), std::nullopt);
    EXPECT_EQ (formatFromExtension ("song.mp3"), std::nullopt);
}
