#include "audiofile/CompressedFormats.h"

#include <mpg123.h>
#include <opusfile.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace trisep
{
namespace
{
/** Decoded samples of a reader, interleaved, and the copy into JUCE's channel arrays. */
void deinterleave (const float* interleaved, int channels, int frames, int* const* dest,
                   int numDest, int offset)
{
    for (int ch = 0; ch < numDest; ++ch)
    {
        if (dest[ch] == nullptr)
            continue;
        auto* out = reinterpret_cast<float*> (dest[ch]) + offset;
        if (ch >= channels)
        {
            std::fill (out, out + frames, 0.0f);
            continue;
        }
        for (int i = 0; i < frames; ++i)
            out[i] = interleaved[(size_t)i * (size_t)channels + (size_t)ch];
    }
}

/** The stream's first four bytes, the stream left where it was; false when it holds fewer. */
bool peekHead (juce::InputStream& stream, unsigned char (&head)[4])
{
    const auto start = stream.getPosition();
    const bool whole = stream.read (head, 4) == 4;
    stream.setPosition (start);
    return whole;
}

void clearFrom (int* const* dest, int numDest, int offset, int from, int to)
{
    for (int ch = 0; ch < numDest; ++ch)
        if (dest[ch] != nullptr)
            std::fill (reinterpret_cast<float*> (dest[ch]) + offset + from,
                       reinterpret_cast<float*> (dest[ch]) + offset + to, 0.0f);
}

// ---- MP3 ----------------------------------------------------------------------------------

/** An MPEG audio frame header: sync, a layer, a bitrate index and a sample rate that exist. */
bool isMpegFrame (const unsigned char* h) noexcept
{
    return h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && (h[1] & 0x06) != 0 && (h[2] & 0xF0) != 0xF0 &&
           (h[2] & 0x0C) != 0x0C;
}

// libmpg123 picks its synthesis filter by CPU at run time (AVX where there is AVX, else SSE), and
// the two round differently, so an MP3 decoded to different samples, and split to different
// stems, on different machines. Every x86-64 CPU has the SSE one: naming it makes the decode the
// same everywhere, for a cost that is small beside the separation. Elsewhere, or where a build of
// the library lacks it, the library's own choice.
const char* mp3DecoderName() noexcept
{
#if defined(__x86_64__) || defined(_M_X64)
    return "x86-64";
#else
    return nullptr;
#endif
}

ssize_t mp3Read (void* handle, void* buffer, size_t bytes)
{
    return static_cast<juce::InputStream*> (handle)->read (buffer,
                                                           (int)std::min<size_t> (bytes, 1 << 30));
}

off_t mp3Seek (void* handle, off_t offset, int whence)
{
    auto* in = static_cast<juce::InputStream*> (handle);
    juce::int64 target = offset;
    if (whence == SEEK_CUR)
        target += in->getPosition();
    else if (whence == SEEK_END)
    {
        const auto total = in->getTotalLength();
        if (total < 0)
            return -1;
        target += total;
    }
    return in->setPosition (target) ? (off_t)in->getPosition() : (off_t)-1;
}

/** A decoder of interleaved floats that seeks by sample: the bookkeeping of JUCE's
    random-access reads (seek when asked elsewhere, decode in pieces, zeros past the end), once
    for every such decoder. */
class InterleavedFloatReader : public juce::AudioFormatReader
{
public:
    using juce::AudioFormatReader::AudioFormatReader;

    bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start,
                      int numSamples) final
    {
        if (start != position)
        {
            if (!seekTo (start))
            {
                clearFrom (dest, numDest, offset, 0, numSamples);
                return false;
            }
            position = start;
        }
        const int channels = (int)numChannels;
        int done = 0;
        bool more = true;
        while (more && done < numSamples)
        {
            const int frames = std::min (numSamples - done, maxFramesPerDecode);
            buffer.resize ((size_t)frames * (size_t)channels);
            const int got = decode (buffer.data(), frames, more);
            deinterleave (buffer.data(), channels, got, dest, numDest, offset + done);
            done += got;
            position += got;
        }
        clearFrom (dest, numDest, offset, done, numSamples);
        return true;
    }

protected:
    /** Moves the decoder to the sample; false when it cannot. */
    virtual bool seekTo (juce::int64 sample) = 0;

    /** Up to frames frames, interleaved, into interleaved: how many came. Clears more when the
        stream ends after them (or cannot go on). */
    virtual int decode (float* interleaved, int frames, bool& more) = 0;

    int maxFramesPerDecode = 4096;

public:
    juce::StringArray comments; // the file's tags as Vorbis comments (see commentsOf)

private:
    juce::int64 position = 0;
    std::vector<float> buffer;
};

/** ID3v2 text frames and the Vorbis comment names that taggers map them to. Frames that
    describe the MP3 file rather than the music (its encoder, length, size) have none. */
struct Id3Name
{
    const char* frame;
    const char* vorbis;
};
const Id3Name id3Names[] = {{"TIT2", "TITLE"},
                            {"TPE1", "ARTIST"},
                            {"TALB", "ALBUM"},
                            {"TPE2", "ALBUMARTIST"},
                            {"TCOM", "COMPOSER"},
                            {"TEXT", "LYRICIST"},
                            {"TPE3", "CONDUCTOR"},
                            {"TPE4", "REMIXER"},
                            {"TIT1", "GROUPING"},
                            {"TIT3", "SUBTITLE"},
                            {"TCON", "GENRE"},
                            {"TDRC", "DATE"},
                            {"TYER", "DATE"},
                            {"TDOR", "ORIGINALDATE"},
                            {"TRCK", "TRACKNUMBER"},
                            {"TPOS", "DISCNUMBER"},
                            {"TSRC", "ISRC"},
                            {"TCOP", "COPYRIGHT"},
                            {"TPUB", "ORGANIZATION"},
                            {"TBPM", "BPM"},
                            {"TKEY", "KEY"},
                            {"TMOO", "MOOD"},
                            {"TLAN", "LANGUAGE"},
                            {"TMED", "MEDIA"},
                            {"TENC", "ENCODEDBY"},
                            {"TSOP", "ARTISTSORT"},
                            {"TSOA", "ALBUMSORT"},
                            {"TSOT", "TITLESORT"},
                            {"TSO2", "ALBUMARTISTSORT"},
                            {"TSOC", "COMPOSERSORT"},
                            {"USLT", "LYRICS"}};

/** The strings of an ID3v2 field: version 2.4 separates several values with null bytes. */
juce::StringArray valuesOf (const mpg123_string& text)
{
    juce::StringArray values;
    if (text.p == nullptr)
        return values;
    for (size_t start = 0; start < text.fill;)
    {
        const auto* from = text.p + start;
        const auto length = ::strnlen (from, text.fill - start);
        if (length > 0)
            values.add (juce::String::fromUTF8 (from, (int)length));
        start += length + 1;
    }
    return values;
}

/** A Vorbis comment name from free text (a TXXX description): printable ASCII but '=',
    upper case; empty when the text has other characters. */
juce::String vorbisName (const juce::String& text)
{
    for (const auto c : text)
        if (c < 0x20 || c > 0x7d || c == '=')
            return {};
    return text.toUpperCase();
}

/** "NAME=value" for each value; a track or disc number "3/12" also gives its total. */
void addComments (juce::StringArray& comments, const juce::String& name,
                  const juce::StringArray& values)
{
    for (const auto& value : values)
    {
        if ((name == "TRACKNUMBER" || name == "DISCNUMBER") && value.containsChar ('/'))
        {
            comments.add (name + "=" + value.upToFirstOccurrenceOf ("/", false, false).trim());
            comments.add (name.replace ("NUMBER", "TOTAL") + "=" +
                          value.fromFirstOccurrenceOf ("/", false, false).trim());
            continue;
        }
        comments.add (name + "=" + value);
    }
}

/** An ID3v1 field: Latin-1, padded with nulls or spaces. */
juce::String id3v1Text (const char* field, size_t size)
{
    juce::String text;
    for (size_t i = 0; i < size && field[i] != 0; ++i)
        text += (juce::juce_wchar) (unsigned char)field[i];
    return text.trimEnd();
}

juce::StringArray mp3Comments (mpg123_handle* handle)
{
    mpg123_id3v1* v1 = nullptr;
    mpg123_id3v2* v2 = nullptr;
    juce::StringArray comments;
    if ((mpg123_meta_check (handle) & MPG123_ID3) == 0 ||
        mpg123_id3 (handle, &v1, &v2) != MPG123_OK)
        return comments;
    if (v2 != nullptr && v2->texts + v2->comments + v2->extras > 0)
    {
        for (size_t i = 0; i < v2->texts; ++i)
        {
            const auto& field = v2->text[i];
            for (const auto& known : id3Names)
                if (std::memcmp (field.id, known.frame, 4) == 0)
                    addComments (comments, known.vorbis, valuesOf (field.text));
        }
        // A comment with a description is a program's note to itself (an encoder's copy of
        // the ID3v1 comment, a player's loudness data): only the plain one is the user's.
        for (size_t i = 0; i < v2->comments; ++i)
            if (valuesOf (v2->comment_list[i].description).isEmpty())
                addComments (comments, "COMMENT", valuesOf (v2->comment_list[i].text));
        for (size_t i = 0; i < v2->extras; ++i)
        {
            const auto descriptions = valuesOf (v2->extra[i].description);
            if (const auto name = vorbisName (descriptions[0]); name.isNotEmpty())
                addComments (comments, name, valuesOf (v2->extra[i].text));
        }
        return comments;
    }
    if (v1 != nullptr)
    {
        const std::pair<const char*, juce::String> fields[] = {
            {"TITLE", id3v1Text (v1->title, sizeof (v1->title))},
            {"ARTIST", id3v1Text (v1->artist, sizeof (v1->artist))},
            {"ALBUM", id3v1Text (v1->album, sizeof (v1->album))},
            {"DATE", id3v1Text (v1->year, sizeof (v1->year))},
            {"COMMENT", id3v1Text (v1->comment, sizeof (v1->comment))}};
        for (const auto& [name, value] : fields)
            if (value.isNotEmpty())
                comments.add (juce::String (name) + "=" + value);
        // ID3v1.1: a track number in the comment's last byte, after a null.
        if (v1->comment[28] == 0 && v1->comment[29] != 0)
            comments.add ("TRACKNUMBER=" + juce::String ((int)(unsigned char)v1->comment[29]));
    }
    return comments;
}

class Mp3Reader final : public InterleavedFloatReader
{
public:
    Mp3Reader (juce::InputStream* stream, mpg123_handle* decoder)
        : InterleavedFloatReader (stream, "MP3 file"), handle (decoder)
    {
    }

    ~Mp3Reader() override { mpg123_delete (handle); }

private:
    bool seekTo (juce::int64 sample) override
    {
        return mpg123_seek (handle, (off_t)sample, SEEK_SET) >= 0;
    }

    int decode (float* interleaved, int frames, bool& more) override
    {
        const int channels = (int)numChannels;
        size_t bytes = 0;
        const int result = mpg123_read (handle, reinterpret_cast<unsigned char*> (interleaved),
                                        (size_t)frames * (size_t)channels * sizeof (float), &bytes);
        const int got = (int)(bytes / (sizeof (float) * (size_t)channels));
        // A format change mid-stream may come with no samples; the next read goes on.
        more = !(result == MPG123_DONE || (result != MPG123_OK && result != MPG123_NEW_FORMAT) ||
                 (got == 0 && result != MPG123_NEW_FORMAT));
        return got;
    }

    mpg123_handle* handle;
};

// ---- Opus ---------------------------------------------------------------------------------

int opusRead (void* handle, unsigned char* buffer, int bytes)
{
    return static_cast<juce::InputStream*> (handle)->read (buffer, bytes);
}

int opusSeek (void* handle, opus_int64 offset, int whence)
{
    return mp3Seek (handle, (off_t)offset, whence) < 0 ? -1 : 0;
}

opus_int64 opusTell (void* handle)
{
    return static_cast<juce::InputStream*> (handle)->getPosition();
}

class OpusReader final : public InterleavedFloatReader
{
public:
    OpusReader (juce::InputStream* stream, OggOpusFile* file)
        : InterleavedFloatReader (stream, "Opus file"), opus (file)
    {
        // Opus's largest frame, 120 ms at 48 kHz.
        maxFramesPerDecode = 5760;
    }

    ~OpusReader() override { op_free (opus); }

private:
    bool seekTo (juce::int64 sample) override { return op_pcm_seek (opus, sample) == 0; }

    int decode (float* interleaved, int frames, bool& more) override
    {
        const int channels = (int)numChannels;
        // op_read_float returns at most as many samples per channel as fit the buffer.
        int link = 0;
        const int got = op_read_float (opus, interleaved, frames * channels, &link);
        // A chained stream whose later links change the channel count ends at the change.
        if (got <= 0 || op_channel_count (opus, link) != channels)
        {
            more = false;
            return 0;
        }
        return got;
    }

    OggOpusFile* opus;
};
} // namespace

Mp3AudioFormat::Mp3AudioFormat() : DecodeOnlyFormat ("MP3 file", ".mp3") {}

juce::AudioFormatReader* Mp3AudioFormat::createReaderFor (juce::InputStream* stream,
                                                          bool deleteStreamIfOpeningFails)
{
    auto refuse = [&]() -> juce::AudioFormatReader*
    {
        if (deleteStreamIfOpeningFails)
            delete stream;
        return nullptr;
    };
    const auto start = stream->getPosition();
    unsigned char head[4] = {};
    if (!peekHead (*stream, head) || !(std::memcmp (head, "ID3", 3) == 0 || isMpegFrame (head)))
        return refuse();

    static std::once_flag initialised;
    std::call_once (initialised, [] { mpg123_init(); });
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new (mp3DecoderName(), &error);
    if (handle == nullptr)
        handle = mpg123_new (nullptr, &error);
    if (handle == nullptr)
        return refuse();
    mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_FLOAT,
                  0.0);
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_replace_reader_handle (handle, mp3Read, mp3Seek, nullptr) != MPG123_OK ||
        mpg123_open_handle (handle, stream) != MPG123_OK ||
        mpg123_getformat (handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
        channels <= 0 || encoding != MPG123_ENC_FLOAT_32)
    {
        mpg123_delete (handle);
        stream->setPosition (start);
        return refuse();
    }
    // Every later frame must come out in this format, so that the reader's layout holds.
    mpg123_format_none (handle);
    mpg123_format (handle, rate, channels, MPG123_ENC_FLOAT_32);
    // The exact length needs a pass over the frame headers (not a decode) where the encoder
    // left no header that gives it.
    if (stream->getTotalLength() > 0)
        mpg123_scan (handle);
    const auto length = mpg123_length (handle);

    auto* reader = new Mp3Reader (stream, handle);
    reader->comments = mp3Comments (handle);
    reader->sampleRate = (double)rate;
    reader->numChannels = (unsigned int)channels;
    reader->bitsPerSample = 32;
    reader->usesFloatingPointData = true;
    reader->lengthInSamples = length > 0 ? (juce::int64)length : 0;
    return reader;
}

OpusAudioFormat::OpusAudioFormat() : DecodeOnlyFormat ("Opus file", ".opus") {}

juce::AudioFormatReader* OpusAudioFormat::createReaderFor (juce::InputStream* stream,
                                                           bool deleteStreamIfOpeningFails)
{
    auto refuse = [&]() -> juce::AudioFormatReader*
    {
        if (deleteStreamIfOpeningFails)
            delete stream;
        return nullptr;
    };
    const auto start = stream->getPosition();
    unsigned char head[4] = {};
    if (!peekHead (*stream, head) || std::memcmp (head, "OggS", 4) != 0)
        return refuse();

    const OpusFileCallbacks callbacks{opusRead, opusSeek, opusTell, nullptr};
    int error = 0;
    OggOpusFile* opus = op_open_callbacks (stream, &callbacks, nullptr, 0, &error);
    if (opus == nullptr)
    {
        stream->setPosition (start);
        return refuse();
    }
    auto* reader = new OpusReader (stream, opus);
    if (const auto* tags = op_tags (opus, 0))
        for (int i = 0; i < tags->comments; ++i)
            reader->comments.add (
                juce::String::fromUTF8 (tags->user_comments[i], tags->comment_lengths[i]));
    reader->sampleRate = 48000.0; // Opus always decodes at 48 kHz
    reader->numChannels = (unsigned int)op_channel_count (opus, -1);
    reader->bitsPerSample = 32;
    reader->usesFloatingPointData = true;
    const auto total = op_pcm_total (opus, -1);
    reader->lengthInSamples = total > 0 ? (juce::int64)total : 0;
    return reader;
}

juce::StringArray commentsOf (const juce::AudioFormatReader& reader)
{
    const auto* decoded = dynamic_cast<const InterleavedFloatReader*> (&reader);
    return decoded != nullptr ? decoded->comments : juce::StringArray();
}
} // namespace trisep
