/*
 * Turns an input that no reader accepted into a message a user can act on. describeNonRegularInput
 * asks file_system::streamKindOf whether the path is a pipe or a device, and returns an empty
 * string otherwise. describeUnreadableInput reads only the RIFF or RF64 header and the fmt chunk
 * of a WAV to name its encoding. When the file is no WAV or has no fmt chunk, it falls back to a
 * general message that lists the readable formats.
 */
#include "audiofile/InputDiagnosis.h"

#include "audiofile/FileSystem.h"

namespace trisep
{
namespace
{
// Assembles four bytes lowest first, as RIFF stores its sizes: bytes 10 00 00 00 give 16.
juce::uint32 readLittle32 (const juce::uint8* p)
{
    return (juce::uint32)p[0] | ((juce::uint32)p[1] << 8) | ((juce::uint32)p[2] << 16) |
           ((juce::uint32)p[3] << 24);
}

juce::uint16 readLittle16 (const juce::uint8* p)
{
    return (juce::uint16) (p[0] | (p[1] << 8));
}

/** The WAV's format tag and bits per sample from its fmt chunk; false when there is none. */
bool readWavFormat (const juce::File& file, int& formatTag, int& bitsPerSample)
{
    juce::FileInputStream in (file);
    if (!in.openedOk())
        return false;
    juce::uint8 header[12];
    // Only the tag at offset 0 (RIFF or RF64) and WAVE at offset 8 are checked; the RIFF size
    // field is not used.
    if (in.read (header, 12) != 12 ||
        (std::memcmp (header, "RIFF", 4) != 0 && std::memcmp (header, "RF64", 4) != 0) ||
        std::memcmp (header + 8, "WAVE", 4) != 0)
        return false;
    // A few chunks at most come before fmt in the files seen in practice.
    for (int chunk = 0; chunk < 64; ++chunk)
    {
        juce::uint8 chunkHeader[8];
        if (in.read (chunkHeader, 8) != 8)
            return false;
        const auto size = readLittle32 (chunkHeader + 4);
        if (std::memcmp (chunkHeader, "fmt ", 4) == 0)
        {
            juce::uint8 fmt[40] = {};
            // At most 40 bytes are read, which reaches the extensible sub-format at offset 24. A
            // plain 16-byte chunk gives wanted 16 and keeps the tag as read.
            const int wanted = (int)juce::jmin<juce::uint32> (size, sizeof (fmt));
            if (wanted < 16 || in.read (fmt, wanted) != wanted)
                return false;
            formatTag = readLittle16 (fmt);
            bitsPerSample = readLittle16 (fmt + 14);
            // WAVE_FORMAT_EXTENSIBLE keeps the real tag in the first bytes of its sub-format.
            if (formatTag == 0xfffe && wanted >= 26)
                formatTag = readLittle16 (fmt + 24);
            return true;
        }
        // Chunks are padded to an even length, so a size of 7 skips 8 bytes to reach the next
        // chunk header.
        if (!in.setPosition (in.getPosition() + size + (size & 1)))
            return false;
    }
    return false;
}
} // namespace

juce::String describeNonRegularInput (const juce::File& file)
{
    const char* what = file_system::streamKindOf (file);
    if (what == nullptr)
        return {};
    return file.getFullPathName() + ": is " + juce::String (what) +
           ", not a file; to read a stream, give - and redirect it to stdin (- < " +
           file.getFileName() + ")";
}

juce::String describeUnreadableInput (const juce::File& file)
{
    const auto name = file.getFullPathName();
    int formatTag = 0, bits = 0;
    if (readWavFormat (file, formatTag, bits))
    {
        if (formatTag == 3 && bits == 64)
            return name + ": a 64-bit float WAV, which is not read; convert it to 32-bit float "
                          "or 24-bit WAV first";
        if (formatTag != 1 && formatTag != 3)
            return name + ": a WAV in an encoding that is not read (format tag " +
                   juce::String (formatTag) + "); only PCM and 32-bit float WAV are read";
        // Tags 1 and 3 land here unless they are 64-bit float, e.g. tag 1 with 24 bits, so the
        // message can name only the bit depth.
        return name + ": a WAV with a broken or unsupported header (" + juce::String (bits) +
               " bits per sample)";
    }
    return name +
           ": not a readable audio file (WAV, AIFF, FLAC, Ogg Vorbis, Opus and MP3 are read)";
}
} // namespace trisep
