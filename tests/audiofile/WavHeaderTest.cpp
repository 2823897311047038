/*
 * Tests WavHeader, which rewrites the header that JUCE's WAV writer produces, either by wrapping
 * the output stream (WavHeader::tidied) or on a header buffer (WavHeader::tidy). Each file is
 * written twice, plainly and tidied, then walked chunk by chunk with small little-endian readers
 * and compared. JUCE's reader and WavInfo::read then read the tidied bytes back, so the rewritten
 * header is checked both byte by byte and as readers see it.
 */
#include "audiofile/WavHeader.h"
#include "audiofile/WavInfo.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

using namespace trisep;

namespace
{
// Assembles the value byte by byte, so the result does not depend on host byte order; the unsigned
// char casts keep bytes above 0x7F from sign-extending.
juce::uint32 le32 (const char* p)
{
    return (juce::uint32) (unsigned char)p[0] | (juce::uint32) (unsigned char)p[1] << 8 |
           (juce::uint32) (unsigned char)p[2] << 16 | (juce::uint32) (unsigned char)p[3] << 24;
}

// Returned as int so that it compares directly with format tags such as 0xFFFE.
int le16 (const char* p)
{
    return (unsigned char)p[0] | (unsigned char)p[1] << 8;
}

/** A RIFF file's chunks, in order, as a reader walks them: id, body offset and size. */
struct ChunkAt
{
    std::string id;
    size_t offset;
    size_t size;
};
// Starts at 12, past the RIFF id, size and form type. Each step skips the 8-byte chunk header, the
// body and one pad byte when the body size is odd, as RIFF requires: a chunk of size 9 at position
// 12 moves pos to 12 + 8 + 9 + 1 = 30. The walk stops once fewer than 8 bytes remain.
std::vector<ChunkAt> chunksOf (const juce::MemoryBlock& file)
{
    std::vector<ChunkAt> chunks;
    const auto* b = static_cast<const char*> (file.getData());
    for (size_t pos = 12; pos + 8 <= file.getSize();)
    {
        const auto size = (size_t)le32 (b + pos + 4);
        chunks.push_back ({std::string (b + pos, 4), pos + 8, size});
        pos += 8 + size + (size & 1);
    }
    return chunks;
}

std::vector<std::string> idsOf (const std::vector<ChunkAt>& chunks)
{
    std::vector<std::string> ids;
    for (const auto& c : chunks)
        ids.push_back (c.id);
    return ids;
}

// Each channel's sine runs faster with its index, so swapped channels would read back differently;
// the 0.9 peak keeps integer encodings from clipping.
juce::AudioBuffer<float> ramp (int channels, int samples)
{
    juce::AudioBuffer<float> audio (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            audio.setSample (ch, i, 0.9f * std::sin (0.01f * (float)(i * (ch + 1))));
    return audio;
}

/** What JUCE's writer makes of `audio`, written in two blocks with a flush between (which
    rewrites the header mid-way), into a plain stream or through the tidying one. */
juce::MemoryBlock writeWav (const juce::AudioBuffer<float>& audio,
                            const juce::AudioChannelSet& layout, int bits,
                            const juce::StringPairArray& metadata, bool tidied, bool keepSampler)
{
    juce::MemoryBlock file;
    std::unique_ptr<juce::OutputStream> stream =
        std::make_unique<juce::MemoryOutputStream> (file, false);
    if (tidied)
        stream = WavHeader::tidied (std::move (stream), keepSampler);
    // JUCE's createWriterFor takes ownership of the stream only when it succeeds, so the
    // unique_ptr keeps it, and frees it on failure, until a writer exists.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), 44100.0, layout, bits, metadata, 0));
    EXPECT_NE (writer, nullptr);
    if (writer == nullptr)
        return {};
    stream.release();
    // The flush between the halves makes the writer rewrite its header mid-way, so the tidying
    // stream must cope with a header written more than once.
    const int half = audio.getNumSamples() / 2;
    EXPECT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, half));
    EXPECT_TRUE (writer->flush());
    EXPECT_TRUE (writer->writeFromAudioSampleBuffer (audio, half, audio.getNumSamples() - half));
    // Destroying the writer writes the final header and deletes the stream; the block is complete
    // only after this.
    writer.reset();
    return file;
}
} // namespace

// The header JUCE's writer writes, rewritten as it passes: the chunks the input carried and no
// sampler chunk besides, the format chunk in the form readers expect, and every size right, the
// samples where they were.
TEST (WavHeader, TidiesTheWritersHeaderInPlace)
{
    juce::StringPairArray titled;
    titled.set (juce::WavAudioFormat::riffInfoTitle, "Take 3");
    juce::StringPairArray extensible; // what the reader gives for a WAVE_FORMAT_EXTENSIBLE file
    extensible.set ("ChannelMask", "63");
    extensible.set ("MetaDataSource", "WAV");
    juce::StringPairArray sampler;
    // Loop and unity-note keys from which the writer builds a sampler chunk; the case that keeps
    // it expects "smpl" among the chunks and reads Loop0End back.
    for (const auto& [key, value] : {std::pair<const char*, const char*>{"NumSampleLoops", "1"},
                                     {"MidiUnityNote", "64"},
                                     {"Loop0Start", "10"},
                                     {"Loop0End", "300"}})
        sampler.set (key, value);

    struct Case
    {
        const char* name;
        juce::AudioChannelSet layout;
        int bits;
        juce::StringPairArray metadata;
        bool keepSampler;
        size_t fmtSize;
        int formatTag;
        int subFormat; // of an extensible format chunk
        std::vector<std::string> chunks;
    };
    // Expected fmt sizes: 16 for plain PCM (tag 1), 18 for float (tag 3) with a cbSize field, 40
    // for the extensible form (tag 0xFFFE), whose sub-format is 1 for PCM and 3 for float. Every
    // expected chunk list starts with JUNK.
    const Case cases[] = {
        {"float stereo, titled",
         juce::AudioChannelSet::stereo(),
         32,
         titled,
         false,
         18,
         3,
         0,
         {"JUNK", "fmt ", "LIST", "data"}},
        {"float mono, untagged",
         juce::AudioChannelSet::mono(),
         32,
         {},
         false,
         18,
         3,
         0,
         {"JUNK", "fmt ", "data"}},
        {"24-bit 5.1 from an extensible input",
         juce::AudioChannelSet::create5point1(),
         24,
         extensible,
         false,
         40,
         0xFFFE,
         1,
         {"JUNK", "fmt ", "data"}},
        {"16-bit with a sampler chunk",
         juce::AudioChannelSet::mono(),
         16,
         sampler,
         true,
         16,
         1,
         0,
         {"JUNK", "fmt ", "smpl", "data"}},
        {"float, 10 channels without speakers",
         juce::AudioChannelSet::discreteChannels (10),
         32,
         {},
         false,
         40,
         0xFFFE,
         3,
         {"JUNK", "fmt ", "data"}},
        {"16-bit stereo: nothing to change",
         juce::AudioChannelSet::stereo(),
         16,
         {},
         false,
         16,
         1,
         0,
         {"JUNK", "fmt ", "data"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // An odd count of 16-bit mono samples: the data ends in a pad byte.
        const auto audio = ramp (c.layout.size(), 1001);
        const auto plain = writeWav (audio, c.layout, c.bits, c.metadata, false, false);
        const auto tidied = writeWav (audio, c.layout, c.bits, c.metadata, true, c.keepSampler);
        // Equal sizes: tidying rewrites bytes in place and never inserts or removes any.
        ASSERT_EQ (tidied.getSize(), plain.getSize());
        const auto* bytes = static_cast<const char*> (tidied.getData());
        EXPECT_EQ (std::string (bytes, 4), "RIFF");
        // The RIFF size counts everything after its own 8-byte header.
        EXPECT_EQ (le32 (bytes + 4), tidied.getSize() - 8);

        const auto chunks = chunksOf (tidied);
        EXPECT_EQ (idsOf (chunks), c.chunks);
        const auto plainChunks = chunksOf (plain);
        ASSERT_FALSE (chunks.empty());
        ASSERT_FALSE (plainChunks.empty());
        // The samples where the writer put them, unchanged, and nothing after them.
        const auto& data = chunks.back();
        const auto& plainData = plainChunks.back();
        ASSERT_EQ (data.id, "data");
        // The data chunk starts at the same offset with the same size, and the comparison runs to
        // the end of the file, so the samples are untouched and nothing follows them.
        EXPECT_EQ (data.offset, plainData.offset);
        EXPECT_EQ (data.size, plainData.size);
        EXPECT_EQ (std::memcmp (bytes + data.offset,
                                static_cast<const char*> (plain.getData()) + plainData.offset,
                                plain.getSize() - plainData.offset),
                   0);
        // Only when the chunk list is the plain one and fmt is the 16-byte PCM form must the
        // tidied file match byte for byte.
        if (c.chunks == idsOf (plainChunks) && c.fmtSize == 16)
        {
            EXPECT_EQ (tidied, plain) << "an untouched header must stay byte for byte";
        }

        // Index 1 because every case expects JUNK first and fmt second.
        const auto fmt = chunks[1];
        ASSERT_EQ (fmt.id, "fmt ");
        EXPECT_EQ (fmt.size, c.fmtSize);
        EXPECT_EQ (le16 (bytes + fmt.offset), c.formatTag);
        if (c.fmtSize >= 18)
        {
            // cbSize counts the bytes after the 18-byte base: 0 for an 18-byte chunk, 22 for a
            // 40-byte one.
            EXPECT_EQ (le16 (bytes + fmt.offset + 16), (int)c.fmtSize - 18) << "cbSize";
        }
        if (c.formatTag == 0xFFFE)
        {
            // In the extensible layout the valid bits sit at offset 18 and the sub-format GUID
            // starts at 24, its first two bytes holding the format code.
            EXPECT_EQ (le16 (bytes + fmt.offset + 18), c.bits) << "valid bits";
            EXPECT_EQ (le16 (bytes + fmt.offset + 24), c.subFormat);
        }

        // JUCE's reader sees the same file.
        std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (
            new juce::MemoryInputStream (tidied, false), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((int)reader->numChannels, c.layout.size());
        EXPECT_EQ ((int)reader->bitsPerSample, c.bits);
        EXPECT_EQ (reader->lengthInSamples, audio.getNumSamples());
        EXPECT_EQ (reader->metadataValues[juce::WavAudioFormat::riffInfoTitle],
                   c.metadata[juce::WavAudioFormat::riffInfoTitle]);
        if (c.keepSampler)
        {
            EXPECT_EQ (reader->metadataValues["Loop0End"], "300");
        }
        juce::AudioBuffer<float> back (c.layout.size(), audio.getNumSamples());
        reader->read (&back, 0, audio.getNumSamples(), 0, true, true);
        // One quantisation step of the integer encoding, 1/32768 for 16 bits; float must read back
        // exactly. Every 97th sample is compared.
        const float step = c.bits == 32 ? 0.0f : 1.0f / (float)(1 << (c.bits - 1));
        for (int ch = 0; ch < c.layout.size(); ++ch)
            for (int i = 0; i < audio.getNumSamples(); i += 97)
                EXPECT_NEAR (back.getSample (ch, i), audio.getSample (ch, i), step);
    }
}

// Past 4 GiB the writer's final header is RF64, with no padding chunk: the sampler chunk's bytes
// become one, so the header keeps its size.
TEST (WavHeader, AnRf64HeaderKeepsItsSize)
{
    // A hand-built RF64 header: ds64 with a 28-byte body, a 40-byte fmt, a 60-byte smpl and a data
    // header of size 0xFFFFFFFF. The bodies are filled with 1, 2 and 3, so moved bytes would show.
    std::vector<char> header;
    auto put = [&] (const char* text, size_t n) { header.insert (header.end(), text, text + n); };
    auto put32 = [&] (juce::uint32 v)
    {
        for (int s = 0; s < 32; s += 8)
            header.push_back ((char)((v >> s) & 0xff));
    };
    put ("RF64", 4);
    put32 (0xFFFFFFFF);
    put ("WAVE", 4);
    put ("ds64", 4);
    put32 (28);
    header.resize (header.size() + 28, 1);
    put ("fmt ", 4);
    put32 (40);
    header.resize (header.size() + 40, 2);
    put ("smpl", 4);
    put32 (60);
    header.resize (header.size() + 60, 3);
    put ("data", 4);
    put32 (0xFFFFFFFF);

    const auto tidied = WavHeader::tidy (header, false);
    ASSERT_TRUE (tidied.has_value());
    ASSERT_EQ (tidied->size(), header.size());
    // 12 bytes of RF64 header, ds64 as 8 + 28 = 36, fmt as 8 + 40 = 48: the sampler chunk starts
    // here. Its 8 + 60 bytes become a JUNK chunk of size 60, so data follows at junk + 68.
    const size_t junk = 12 + 36 + 48;
    EXPECT_EQ (std::string (tidied->data() + junk, 4), "JUNK");
    EXPECT_EQ (le32 (tidied->data() + junk + 4), 60u);
    EXPECT_EQ (std::string (tidied->data() + junk + 68, 4), "data");
    // Everything before the sampler chunk as it was.
    EXPECT_TRUE (std::equal (header.begin(), header.begin() + (long)junk, tidied->begin()));

    // Keeping the sampler chunk leaves nothing to change: the header comes back as given.
    EXPECT_EQ (WavHeader::tidy (header, true), header);
}

// Genre and track, which JUCE's writer knows only by ids that few taggers read, go out under
// the standard ones, read back by the INFO reader the loader uses.
TEST (WavHeader, WritesGenreAndTrackUnderTheStandardIds)
{
    juce::StringPairArray tags;
    tags.set (juce::WavAudioFormat::riffInfoTitle, "Take 5");
    tags.set (juce::WavAudioFormat::riffInfoGenre, "Jazz");
    tags.set (juce::WavAudioFormat::riffInfoTrackNumber, "4");
    tags.set (juce::WavAudioFormat::riffInfoComment2, "Rough");
    const auto audio = ramp (2, 1001);
    const auto plain = writeWav (audio, juce::AudioChannelSet::stereo(), 16, tags, false, false);
    const auto tidied = writeWav (audio, juce::AudioChannelSet::stereo(), 16, tags, true, false);
    // Renaming tag ids must not change the file's size.
    ASSERT_EQ (tidied.getSize(), plain.getSize());
    juce::MemoryInputStream in (tidied, false);
    const auto read = WavInfo::read (in);
    // Exactly these four ids: genre and track appear only under IGNR and ITRK.
    EXPECT_EQ (read.getAllKeys().joinIntoString (" "), "ICMT IGNR INAM ITRK");
    EXPECT_EQ (read["IGNR"], "Jazz");
    EXPECT_EQ (read["ITRK"], "4");
    EXPECT_EQ (read["INAM"], "Take 5");
    EXPECT_EQ (read["ICMT"], "Rough");
}
