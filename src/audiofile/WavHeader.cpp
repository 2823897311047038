#include "audiofile/WavHeader.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace trisep
{
namespace
{
constexpr juce::uint16 formatFloat = 3;
constexpr juce::uint16 formatExtensible = 0xFFFE;
/** The tail of the KSDATAFORMAT_SUBTYPE GUIDs: the format tag goes in front of it. */
constexpr unsigned char subtypeTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                           0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
/** More than any header JUCE writes (its chunks hold text and markers): past it the bytes
    pass unchanged. */
constexpr size_t maxHeaderBytes = 1 << 24;

juce::uint32 get32 (const char* p)
{
    return (juce::uint32) (unsigned char)p[0] | (juce::uint32) (unsigned char)p[1] << 8 |
           (juce::uint32) (unsigned char)p[2] << 16 | (juce::uint32) (unsigned char)p[3] << 24;
}

juce::uint16 get16 (const char* p)
{
    return (juce::uint16) ((unsigned char)p[0] | (unsigned char)p[1] << 8);
}

void put16 (std::vector<char>& out, juce::uint32 value)
{
    out.push_back ((char)(value & 0xff));
    out.push_back ((char)((value >> 8) & 0xff));
}

void put32 (std::vector<char>& out, juce::uint32 value)
{
    put16 (out, value & 0xffff);
    put16 (out, value >> 16);
}

/** One chunk as it lies in the header: id, then its header, body and pad byte. */
struct Chunk
{
    std::string id;
    std::vector<char> bytes;
};

/** A chunk made of `id` and `body` (even-sized, as every body here is). */
Chunk makeChunk (const char* id, const std::vector<char>& body)
{
    Chunk chunk{id, {id, id + 4}};
    put32 (chunk.bytes, (juce::uint32)body.size());
    chunk.bytes.insert (chunk.bytes.end(), body.begin(), body.end());
    return chunk;
}

/** Bytes of the header at the start of `bytes`, up to the end of the data chunk's header; 0
    when `bytes` ends before that, -1 when it is no RIFF or RF64 WAVE header. */
long headerLength (const std::vector<char>& bytes)
{
    if (bytes.size() < 12)
        return 0;
    const char* b = bytes.data();
    if ((std::memcmp (b, "RIFF", 4) != 0 && std::memcmp (b, "RF64", 4) != 0) ||
        std::memcmp (b + 8, "WAVE", 4) != 0)
        return -1;
    size_t pos = 12;
    while (pos + 8 <= bytes.size())
    {
        if (std::memcmp (b + pos, "data", 4) == 0)
            return (long)(pos + 8);
        const auto size = (size_t)get32 (b + pos + 4);
        pos += 8 + size + (size & 1);
    }
    return 0;
}

/** The format chunk rewritten where readers expect another form; nothing when it is fine. */
std::optional<Chunk> tidyFormat (const Chunk& fmt)
{
    if (fmt.bytes.size() != 8 + 16)
        return std::nullopt;
    const char* body = fmt.bytes.data() + 8;
    const auto tag = get16 (body);
    const auto channels = get16 (body + 2);
    const auto bits = get16 (body + 14);
    std::vector<char> tidied (body, body + 16);
    if (channels > 2)
    {
        tidied[0] = (char)(formatExtensible & 0xff);
        tidied[1] = (char)(formatExtensible >> 8);
        put16 (tidied, 22); // cbSize: the extension that follows
        put16 (tidied, bits);
        put32 (tidied, 0); // no speakers named: the writer knew none
        put32 (tidied, tag);
        tidied.insert (tidied.end(), std::begin (subtypeTail), std::end (subtypeTail));
    }
    else if (tag == formatFloat)
    {
        put16 (tidied, 0); // cbSize
    }
    else
    {
        return std::nullopt;
    }
    return makeChunk ("fmt ", tidied);
}

/** INFO ids that JUCE's writer knows a tag by, with the standard one that taggers read. The
    writer never writes the standard one itself: it is not among the ids it knows. */
constexpr const char* infoRenames[][2] = {{"GENR", "IGNR"}, {"TRCK", "ITRK"}};

/** An INFO list with JUCE's own ids for a tag written as the standard ones (same sizes);
    nothing when it has none of them. */
std::optional<Chunk> tidyInfo (const Chunk& list)
{
    if (list.bytes.size() < 12 || std::memcmp (list.bytes.data() + 8, "INFO", 4) != 0)
        return std::nullopt;
    auto tidied = list;
    bool changed = false;
    auto* bytes = tidied.bytes.data();
    for (size_t pos = 12; pos + 8 <= tidied.bytes.size();)
    {
        for (const auto& [juceId, standardId] : infoRenames)
            if (std::memcmp (bytes + pos, juceId, 4) == 0)
            {
                std::memcpy (bytes + pos, standardId, 4);
                changed = true;
            }
        const auto size = (size_t)get32 (bytes + pos + 4);
        pos += 8 + size + (size & 1);
    }
    return changed ? std::optional<Chunk> (std::move (tidied)) : std::nullopt;
}

/** Passes the writer's bytes through, holding back each header it writes at the start of the
    file until the data chunk's header completes it, then writing it tidied. */
class TidyingStream final : public juce::OutputStream
{
public:
    TidyingStream (std::unique_ptr<juce::OutputStream> destination, bool keepSamplerChunk)
        : out (std::move (destination)), keepSampler (keepSamplerChunk)
    {
    }

    ~TidyingStream() override
    {
        release (held);
        out->flush();
    }

    void flush() override { out->flush(); }

    juce::int64 getPosition() override { return out->getPosition() + (juce::int64)held.size(); }

    bool setPosition (juce::int64 position) override
    {
        if (position == getPosition())
            return true;
        const bool released = release (held);
        if (!out->setPosition (position))
            return false;
        // Back at the start: the writer rewrites its header there.
        holding = position == 0;
        return released;
    }

    bool write (const void* data, size_t numBytes) override
    {
        if (!holding)
            return out->write (data, numBytes);
        held.insert (held.end(), static_cast<const char*> (data),
                     static_cast<const char*> (data) + numBytes);
        const auto length = headerLength (held);
        if (length == 0 && held.size() <= maxHeaderBytes)
            return true;
        if (length <= 0)
            return release (held);
        const std::vector<char> header (held.begin(), held.begin() + length);
        const auto tidiedHeader = WavHeader::tidy (header, keepSampler);
        std::vector<char> rest (held.begin() + length, held.end());
        held.clear();
        return release (tidiedHeader.value_or (header)) && release (rest);
    }

private:
    /** Writes `bytes` on and stops holding. */
    bool release (const std::vector<char>& bytes)
    {
        holding = false;
        const bool ok = bytes.empty() || out->write (bytes.data(), bytes.size());
        if (&bytes == &held)
            held.clear();
        return ok;
    }

    std::unique_ptr<juce::OutputStream> out;
    bool keepSampler;
    bool holding = true; // the writer starts with its header
    std::vector<char> held;
};
} // namespace

std::optional<std::vector<char>> WavHeader::tidy (const std::vector<char>& header, bool keepSampler)
{
    if (headerLength (header) != (long)header.size())
        return std::nullopt;
    std::vector<Chunk> chunks;
    for (size_t pos = 12; pos < header.size();)
    {
        const auto size = (size_t)get32 (header.data() + pos + 4);
        const bool isData = std::memcmp (header.data() + pos, "data", 4) == 0;
        // The data chunk's header alone: its body follows the header.
        const auto end = isData ? pos + 8 : pos + 8 + size + (size & 1);
        chunks.push_back (
            {std::string (header.data() + pos, 4),
             std::vector<char> (header.begin() + (long)pos, header.begin() + (long)end)});
        pos = end;
    }

    std::vector<Chunk> tidied;
    bool changed = false;
    for (const auto& chunk : chunks)
    {
        if (chunk.id == "smpl" && !keepSampler)
        {
            changed = true;
            continue;
        }
        if (chunk.id == "fmt ")
            if (auto format = tidyFormat (chunk))
            {
                tidied.push_back (std::move (*format));
                changed = true;
                continue;
            }
        if (chunk.id == "LIST")
            if (auto info = tidyInfo (chunk))
            {
                tidied.push_back (std::move (*info));
                changed = true;
                continue;
            }
        tidied.push_back (chunk);
    }
    if (!changed)
        return header;

    // What the rewrite freed (or took, when negative), for the padding to make up.
    long spare = (long)header.size() - 12;
    for (const auto& chunk : tidied)
        spare -= (long)chunk.bytes.size();
    if (spare % 2 != 0)
        return std::nullopt;
    auto junk =
        std::find_if (tidied.begin(), tidied.end(), [] (const Chunk& c) { return c.id == "JUNK"; });
    if (junk != tidied.end())
    {
        const long size = (long)junk->bytes.size() - 8 + spare;
        if (size < 0)
            return std::nullopt;
        *junk = makeChunk ("JUNK", std::vector<char> ((size_t)size, 0));
    }
    else if (spare >= 8)
    {
        tidied.insert (tidied.end() - 1, makeChunk ("JUNK", std::vector<char> ((size_t)spare - 8)));
    }
    else if (spare != 0)
    {
        return std::nullopt;
    }

    std::vector<char> result (header.begin(), header.begin() + 12);
    for (const auto& chunk : tidied)
        result.insert (result.end(), chunk.bytes.begin(), chunk.bytes.end());
    jassert (result.size() == header.size());
    return result;
}

std::unique_ptr<juce::OutputStream> WavHeader::tidied (std::unique_ptr<juce::OutputStream> stream,
                                                       bool keepSampler)
{
    return std::make_unique<TidyingStream> (std::move (stream), keepSampler);
}
} // namespace trisep
