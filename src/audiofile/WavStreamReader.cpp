/*
 * Reads WAV audio from a stream that cannot seek, such as a pipe. ForwardInputStream buffers a
 * descriptor in 64 KiB blocks and can step back only inside the block it holds.
 * WavStreamReader::open walks the RIFF or RF64 chunks up to the data chunk, taking the format, the
 * ds64 size and the first INFO tags on the way, and leaves the stream at the first sample byte.
 * readSamples then only moves forward: skipTo drops frames up to the requested start, readFrames
 * pulls whole frames into one reused buffer, and decodeChannel turns each channel into floats.
 * position and endOfStream are the state these share; once endOfStream is set, every later request
 * yields silence.
 */
#include "audiofile/WavStreamReader.h"

#include "audiofile/Descriptors.h"
#include "audiofile/WavInfo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

namespace trisep
{
namespace
{
// Size of the block ForwardInputStream reads ahead and keeps, and so also the farthest back its
// setPosition can reach.
constexpr size_t forwardBlockBytes = 1 << 16;

// Assembles the four bytes at p least significant first, so the result is the same on any host
// byte order.
juce::uint32 little32 (const unsigned char* p) noexcept
{
    return (juce::uint32)p[0] | ((juce::uint32)p[1] << 8) | ((juce::uint32)p[2] << 16) |
           ((juce::uint32)p[3] << 24);
}

juce::uint64 little64 (const unsigned char* p) noexcept
{
    return (juce::uint64)little32 (p) | ((juce::uint64)little32 (p + 4) << 32);
}

// Unsigned, 0 to 65535; callers that need a signed sample cast the result to int16.
int little16 (const unsigned char* p) noexcept
{
    return p[0] | (p[1] << 8);
}

bool readExactly (juce::InputStream& in, void* dest, int bytes)
{
    // A short read counts as failure, whether the stream ended or failed, because header parsing
    // needs every byte it asks for.
    return in.read (dest, bytes) == bytes;
}

/** Moves forward by reading: the stream cannot seek. */
bool skipBytes (juce::InputStream& in, juce::uint64 bytes)
{
    char scrap[4096];
    while (bytes > 0)
    {
        // Reads in pieces of at most the scrap size, so a 64-bit count never has to fit the int
        // that read takes.
        const int n = (int)std::min<juce::uint64> (bytes, sizeof (scrap));
        if (in.read (scrap, n) != n)
            return false;
        bytes -= (juce::uint64)n;
    }
    return true;
}

/** A chunk's size on the stream: RIFF pads an odd-sized chunk with one byte. */
juce::uint64 paddedSize (juce::uint32 size) noexcept
{
    // Example: a 13-byte chunk takes 14 bytes on the stream, and a 14-byte chunk takes 14.
    return (juce::uint64)size + (size & 1u);
}

/** Reads a ds64 chunk of `size` bytes (at least 16) for the data chunk's 64-bit size, which an
    RF64 stream gives there in place of the 32-bit field. */
bool readDs64Chunk (juce::InputStream& in, juce::uint32 size, juce::uint64& dataSize)
{
    unsigned char ds64[16];
    // The ds64 body holds the RIFF size in its first 8 bytes and the data size at offset 8. The
    // rest of the body and any pad byte are read and dropped, which leaves the stream at the next
    // chunk header.
    if (!readExactly (in, ds64, 16) || !skipBytes (in, paddedSize (size) - 16))
        return false;
    dataSize = little64 (ds64 + 8);
    return true;
}

/** Why samples of format `tag` (the sub-format's, for WAVE_FORMAT_EXTENSIBLE), `bits` wide in
    `channels` channels are not read; empty when they are. */
juce::String unreadableEncoding (int tag, int bits, int channels)
{
    // Checked before the general rule so that a 64-bit float file gets a hint on how to convert
    // it.
    if (tag == 3 && bits == 64)
        return "a 64-bit float WAV, which is not read; convert it to 32-bit float or 24-bit WAV "
               "first";
    const bool pcm = tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool ieee = tag == 3 && bits == 32;
    if (!pcm && !ieee)
        return "a WAV in an encoding that is not read (format tag " + juce::String (tag) + ", " +
               juce::String (bits) + " bits); only PCM and 32-bit float WAV are read";
    if (channels < 1 || channels > 1024)
        return "a WAV with " + juce::String (channels) + " channels";
    return {};
}
} // namespace

ForwardInputStream::ForwardInputStream (int fileDescriptor) : fd (fileDescriptor)
{
    // Reserved once, so that refill's resize to a full block never reallocates.
    buffer.reserve (forwardBlockBytes);
}

bool ForwardInputStream::refill()
{
    if (endOfStream)
        return false;
    // Moves the block's start past the old block before the buffer is reused. This must come
    // first, since buffer.size() still holds the old block's length here.
    bufferStart += (juce::int64)buffer.size();
    buffer.resize (forwardBlockBytes);
    size_t got = 0;
    // A pipe delivers what its writer has written so far: read until the block is full or the
    // stream ends, so that a header never straddles two blocks needlessly.
    while (got < forwardBlockBytes)
    {
        const auto n = descriptors::readSome (fd, buffer.data() + got, forwardBlockBytes - got);
        // A read interrupted by a signal is retried. Any other failure keeps its errno for
        // getError and, like a zero-byte read, ends the stream.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
        {
            endOfStream = true;
            break;
        }
        got += (size_t)n;
    }
    buffer.resize (got);
    offset = 0;
    // An empty block marks the end: with offset 0 and size 0, later reads fail at once.
    return got > 0;
}

bool ForwardInputStream::isExhausted()
{
    // True only when no buffered byte is left and no more can be read. It may itself read the next
    // block.
    return offset >= buffer.size() && (endOfStream || !refill());
}

int ForwardInputStream::read (void* destBuffer, int maxBytesToRead)
{
    auto* dest = static_cast<char*> (destBuffer);
    int done = 0;
    while (done < maxBytesToRead)
    {
        // Refills only when the block is used up, so one call can span several blocks and comes
        // back short only at the end of the stream.
        if (offset >= buffer.size() && !refill())
            break;
        const auto n = std::min ((size_t)(maxBytesToRead - done), buffer.size() - offset);
        std::memcpy (dest + done, buffer.data() + offset, n);
        offset += n;
        done += (int)n;
    }
    return done;
}

bool ForwardInputStream::setPosition (juce::int64 newPosition)
{
    // Any position inside the held block, its end included, is reached just by moving offset; this
    // is how a caller rereads a header it has peeked at. Example: a block starting at 65536
    // holding 65536 bytes accepts 65536 to 131072.
    if (newPosition >= bufferStart && newPosition <= bufferStart + (juce::int64)buffer.size())
    {
        offset = (size_t)(newPosition - bufferStart);
        return true;
    }
    // Bytes before the held block are already gone.
    if (newPosition < bufferStart)
        return false;
    // Beyond the block, bytes are read and dropped, possibly over several refills; this fails if
    // the stream ends first.
    return skipBytes (*this, (juce::uint64) (newPosition - getPosition()));
}

bool WavStreamReader::looksLikeWav (const void* header, size_t size) noexcept
{
    const auto* h = static_cast<const char*> (header);
    return size >= 12 && (std::memcmp (h, "RIFF", 4) == 0 || std::memcmp (h, "RF64", 4) == 0) &&
           std::memcmp (h + 8, "WAVE", 4) == 0;
}

WavStreamReader::WavStreamReader (juce::InputStream* stream)
    : juce::AudioFormatReader (stream, "WAV stream")
{
}

WavStreamReader::~WavStreamReader() = default;

std::unique_ptr<WavStreamReader> WavStreamReader::open (std::unique_ptr<juce::InputStream> stream,
                                                        juce::String& error)
{
    // The reader is built first because AudioFormatReader takes over the stream and deletes it
    // with itself, so every early return below also frees the stream.
    std::unique_ptr<WavStreamReader> reader (new WavStreamReader (stream.release()));
    auto& in = *reader->input;

    unsigned char riff[12];
    if (!readExactly (in, riff, 12) || !looksLikeWav (riff, 12))
    {
        error = "not a WAV stream";
        return {};
    }
    const bool rf64 = std::memcmp (riff, "RF64", 4) == 0;
    juce::uint64 rf64DataSize = 0;
    bool haveFormat = false;

    // Chunks come in any order before the data; a few dozen at most in practice.
    for (int chunk = 0; chunk < 1000; ++chunk)
    {
        unsigned char head[8];
        if (!readExactly (in, head, 8))
        {
            error = "the stream ends before the audio data";
            return {};
        }
        // The body's size without its pad byte. An RF64 data chunk may hold 0xFFFFFFFF here,
        // meaning the real size is in ds64.
        const juce::uint32 size = little32 (head + 4);
        if (std::memcmp (head, "data", 4) == 0)
        {
            if (!haveFormat)
            {
                error = "the audio data comes before the format chunk";
                return {};
            }
            // In RF64 without an earlier ds64, rf64DataSize is still 0, which takeDataLength
            // treats as an unknown length. Returning here leaves the stream at the first sample
            // byte.
            reader->takeDataLength ((rf64 && size == 0xFFFFFFFFu) ? rf64DataSize : size, rf64);
            return reader;
        }
        if (std::memcmp (head, "fmt ", 4) == 0)
        {
            if (!reader->readFormatChunk (size, error))
                return {};
            haveFormat = true;
        }
        else if (std::memcmp (head, "ds64", 4) == 0 && size >= 16)
        {
            if (!readDs64Chunk (in, size, rf64DataSize))
            {
                error = "a broken ds64 chunk";
                return {};
            }
        }
        else if (std::memcmp (head, "LIST", 4) == 0 && size >= 4 && size <= WavInfo::maxListBytes)
        {
            // The list is read together with its pad byte, so the next chunk header stays aligned;
            // parse gets only the size - 4 bytes after the list type. A list shorter than 4 bytes
            // or longer than maxListBytes falls through to the plain skip below.
            std::vector<char> list ((size_t)paddedSize (size));
            if (!readExactly (in, list.data(), (int)list.size()))
            {
                error = "the stream ends before the audio data";
                return {};
            }
            // Tags are taken only while none are held yet, so the first INFO list with tags wins.
            // Other LIST types are read and dropped.
            if (std::memcmp (list.data(), "INFO", 4) == 0 && reader->metadataValues.size() == 0)
                reader->metadataValues = WavInfo::parse (list.data() + 4, size - 4);
        }
        else if (!skipBytes (in, paddedSize (size)))
        {
            error = "the stream ends before the audio data";
            return {};
        }
    }
    // Limits a stream of endless small chunks that never reaches the data.
    error = "no audio data chunk within the first 1000 chunks";
    return {};
}

bool WavStreamReader::readFormatChunk (juce::uint32 size, juce::String& error)
{
    // Zeroed so that fields past a short chunk read as 0. Forty bytes reach the extensible fields,
    // and any longer tail is skipped.
    unsigned char fmt[40] = {};
    const int wanted = (int)std::min<juce::uint32> (size, sizeof (fmt));
    // Sixteen bytes is the smallest format chunk. The remainder and the pad byte are skipped so
    // that the stream stands at the next chunk header.
    if (wanted < 16 || !readExactly (*input, fmt, wanted) ||
        !skipBytes (*input, paddedSize (size) - (juce::uint64)wanted))
    {
        error = "a broken format chunk";
        return false;
    }
    int tag = little16 (fmt);
    // Needs 26 bytes to reach the sub-format tag at offset 24. A shorter extensible chunk keeps
    // tag 0xFFFE, which unreadableEncoding refuses.
    if (tag == 0xFFFE && wanted >= 26)
    {
        channelMask = little32 (fmt + 20);
        tag = little16 (fmt + 24); // WAVE_FORMAT_EXTENSIBLE: the sub-format's tag
    }
    const int channels = little16 (fmt + 2);
    const int bits = little16 (fmt + 14);
    if (const auto reason = unreadableEncoding (tag, bits, channels); reason.isNotEmpty())
    {
        error = reason;
        return false;
    }
    formatTag = tag;
    // Example: 24-bit stereo gives 3 bytes per sample and 6 per frame.
    bytesPerSample = bits / 8;
    bytesPerFrame = channels * bytesPerSample;
    numChannels = (unsigned int)channels;
    sampleRate = (double)little32 (fmt + 4);
    bitsPerSample = (unsigned int)bits;
    // Every encoding is decoded to floats, so readSamples always writes float data through the int
    // pointers it is handed.
    usesFloatingPointData = true;
    return true;
}

void WavStreamReader::takeDataLength (juce::uint64 bytes, bool rf64)
{
    // Writers round their marker down to whole frames (sox: 0x7FFFEFFC for 24-bit stereo), so
    // the markers are compared in frames.
    const auto perFrame = (juce::uint64)bytesPerFrame;
    // Example with 24-bit stereo (6 bytes per frame): 0x7FFFEFFC / 6 and 0x7FFFF000 / 6 both give
    // 357913258, so the rounded marker counts as unknown. For RF64 only a size of 0 is unknown.
    const bool unknown = bytes == 0 || (!rf64 && (bytes / perFrame == 0xFFFFFFFFu / perFrame ||
                                                  bytes / perFrame == 0x7FFFF000u / perFrame));
    declaredLength = unknown ? -1 : (juce::int64) (bytes / perFrame);
    // The reader's own length: what the header says, or as much as any stream could hold.
    lengthInSamples =
        declaredLength >= 0 ? declaredLength : std::numeric_limits<juce::int64>::max() / 4;
}

juce::AudioChannelSet WavStreamReader::getChannelLayout()
{
    // As JUCE's WAV reader takes a file's speakers, so that a stream and a file of the same
    // audio give their outputs the same channel mask: the mask's bits in order, padded with
    // discrete channels when it names too few; without a usable mask, the usual WAV layout.
    const auto channels = (int)numChannels;
    juce::AudioChannelSet layout;
    // Bit n of the mask becomes JUCE channel type n + 1, so mask 0x3 gives left and right.
    for (int bit = 0; bit < 32; ++bit)
        if ((channelMask >> bit) & 1u)
            layout.addChannel ((juce::AudioChannelSet::ChannelType) (bit + 1));
    // Discrete channels are added only when a mask was given. A mask naming more speakers than
    // there are channels leaves the sizes unequal and falls through to the defaults.
    for (int extra = 0; channelMask != 0 && layout.size() < channels; ++extra)
        layout.addChannel (
            (juce::AudioChannelSet::ChannelType) (juce::AudioChannelSet::discreteChannel0 + extra));
    if (layout.size() == channels)
        return layout;
    // Without a usable mask, seven and eight channels take the SDDS layouts rather than the
    // canonical set.
    if (channels == 7)
        return juce::AudioChannelSet::create7point0SDDS();
    if (channels == 8)
        return juce::AudioChannelSet::create7point1SDDS();
    return juce::AudioChannelSet::canonicalChannelSet (channels);
}

bool WavStreamReader::readSamples (int* const* destChannels, int numDestChannels,
                                   int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                                   int numSamples)
{
    // Zeroes every destination channel from `from` up to numSamples, so the caller always gets a
    // full block, with silence wherever no audio arrived.
    auto clear = [&] (int from)
    {
        for (int ch = 0; ch < numDestChannels; ++ch)
            if (destChannels[ch] != nullptr)
                std::fill (reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer +
                               from,
                           reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer +
                               numSamples,
                           0.0f);
    };
    // A request behind position, or any request after the end was seen, gets silence. It returns
    // true only when the request starts at or past the known end; a request behind position before
    // any end returns false.
    if (startSampleInFile < position || endOfStream >= 0)
    {
        // Behind us, or past the end: a stream cannot go back.
        clear (0);
        return endOfStream >= 0 && startSampleInFile >= endOfStream;
    }
    // When the stream ends inside the gap, skipTo sets endOfStream, and this call still returns
    // true with silence.
    if (!skipTo (startSampleInFile))
    {
        clear (0);
        return true;
    }

    // whole can be less than numSamples at the end of the stream; clear fills the rest below.
    const int whole = readFrames (numSamples);
    const auto* bytes = reinterpret_cast<const unsigned char*> (frames.getData());
    for (int ch = 0; ch < numDestChannels; ++ch)
    {
        if (destChannels[ch] == nullptr)
            continue;
        auto* out = reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer;
        // Destination channels beyond the file's own channels get silence.
        if (ch >= (int)numChannels)
            std::fill (out, out + whole, 0.0f);
        else
            decodeChannel (bytes + ch * bytesPerSample, out, whole);
    }
    clear (whole);
    // Only frames that arrived count, so position stays equal to the frames consumed from the
    // stream.
    position += whole;
    return true;
}

bool WavStreamReader::skipTo (juce::int64 sample)
{
    if (sample == position)
        return true;
    // What lies between is read and dropped: a pipe cannot seek.
    const juce::uint64 gap = (juce::uint64) (sample - position) * (juce::uint64)bytesPerFrame;
    if (!skipBytes (*input, gap))
    {
        endOfStream = position; // not known to the frame; the end lies in the gap
        return false;
    }
    position = sample;
    return true;
}

int WavStreamReader::readFrames (int numFrames)
{
    if (numFrames > frameCapacity)
    {
        // The buffer only grows, and its old contents need not survive, since each call overwrites
        // it from the start.
        frames.allocate ((size_t)numFrames * (size_t)bytesPerFrame, false);
        frameCapacity = numFrames;
    }
    const int wanted = numFrames * bytesPerFrame;
    int got = 0;
    // Keeps reading across short returns, since a pipe delivers data in pieces; only a zero or
    // negative read stops the loop.
    while (got < wanted)
    {
        const int n = input->read (frames.getData() + got, wanted - got);
        if (n <= 0)
            break;
        got += n;
    }
    // A trailing partial frame is dropped: 10 bytes of 16-bit stereo give 2 frames.
    const int whole = got / bytesPerFrame;
    if (whole < numFrames)
    {
        endOfStream = position + whole;
        // Only a ForwardInputStream can tell a failed read from a plain end; for any other stream
        // readError stays false.
        if (auto* forward = dynamic_cast<ForwardInputStream*> (input); forward != nullptr)
            readError = forward->getError() != 0;
    }
    return whole;
}

void WavStreamReader::decodeChannel (const unsigned char* p, float* out, int numFrames) const
{
    for (int i = 0; i < numFrames; ++i, p += bytesPerFrame)
    {
        switch (bytesPerSample)
        {
        case 1:
            // 8-bit WAV is unsigned around 128: byte 0 gives -1.0, 128 gives 0 and 255 gives
            // 127/128.
            out[i] = (float)((int)p[0] - 128) * (1.0f / 128.0f);
            break;
        case 2:
            out[i] = (float)(juce::int16)little16 (p) * (1.0f / 32768.0f);
            break;
        case 3:
            // The three bytes go into the top of a 32-bit word, and the signed shift right by 8
            // sign-extends them. Example: bytes 00 00 80 give -8388608, that is -1.0.
            out[i] = (float)((juce::int32) (((juce::uint32)p[0] << 8) | ((juce::uint32)p[1] << 16) |
                                            ((juce::uint32)p[2] << 24)) >>
                             8) *
                     (1.0f / 8388608.0f);
            break;
        default:
            // For 32-bit float the assembled bits are copied unchanged, so the output is the
            // file's float whatever the host byte order.
            if (formatTag == 3)
            {
                const auto bits = little32 (p);
                std::memcpy (out + i, &bits, 4);
            }
            else
            {
                // Scaled in double because float cannot hold every 32-bit value exactly;
                // -2147483648 maps to -1.0.
                out[i] = (float)((double)(juce::int32)little32 (p) * (1.0 / 2147483648.0));
            }
            break;
        }
    }
}
} // namespace trisep
