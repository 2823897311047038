#include "audiofile/WavInfo.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace trisep
{
namespace
{
/** Chunks walked before giving up: a WAV has a handful, so past this it is no WAV to search. */
constexpr int maxChunks = 4096;

juce::uint32 get32 (const unsigned char* p)
{
    return (juce::uint32)p[0] | (juce::uint32)p[1] << 8 | (juce::uint32)p[2] << 16 |
           (juce::uint32)p[3] << 24;
}

juce::uint64 get64 (const unsigned char* p)
{
    return (juce::uint64)get32 (p) | (juce::uint64)get32 (p + 4) << 32;
}

bool isId (const unsigned char* p)
{
    for (int i = 0; i < 4; ++i)
        if (p[i] < 0x20 || p[i] > 0x7e)
            return false;
    return true;
}

juce::String textOf (const unsigned char* p, size_t size)
{
    const auto* text = reinterpret_cast<const char*> (p);
    const auto length = (size_t)(std::find (text, text + size, '\0') - text);
    // No character set is declared: older programs write their system's 8-bit one.
    if (juce::CharPointer_UTF8::isValidString (text, (int)length))
        return juce::String::fromUTF8 (text, (int)length).trimEnd();
    juce::String latin1;
    for (size_t i = 0; i < length; ++i)
        latin1 += (juce::juce_wchar) (unsigned char)text[i];
    return latin1.trimEnd();
}

} // namespace

juce::StringPairArray WavInfo::parse (const void* entries, size_t size)
{
    const auto* list = static_cast<const unsigned char*> (entries);
    juce::StringPairArray tags;
    // Up to the first malformed entry.
    for (size_t pos = 0; pos + 8 <= size;)
    {
        const auto* entry = list + pos;
        const auto length = (size_t)get32 (entry + 4);
        if (!isId (entry) || length > size - pos - 8)
            break;
        const auto id = juce::String (reinterpret_cast<const char*> (entry), 4).toUpperCase();
        const auto value = textOf (entry + 8, length);
        if (value.isNotEmpty() && !tags.containsKey (id))
            tags.set (id, value);
        pos += 8 + length;
        // A value of odd size is followed by a pad byte (0), which some writers leave out:
        // where the next id starts at once instead, read on from there.
        if ((length & 1) != 0 && pos < size &&
            !(list[pos] != 0 && pos + 4 <= size && isId (list + pos)))
            ++pos;
    }
    return tags;
}

juce::StringPairArray WavInfo::read (juce::InputStream& in)
{
    unsigned char head[12] = {};
    if (!in.setPosition (0) || in.read (head, 12) != 12)
        return {};
    const bool rf64 = std::memcmp (head, "RF64", 4) == 0;
    if ((!rf64 && std::memcmp (head, "RIFF", 4) != 0) || std::memcmp (head + 8, "WAVE", 4) != 0)
        return {};
    // The RIFF size is often wrong (0 or all ones from a writer that could not seek back):
    // the file's end bounds the walk instead.
    const auto end = in.getTotalLength();
    juce::int64 pos = 12;
    juce::uint64 rf64DataSize = 0;
    for (int chunk = 0; chunk < maxChunks && pos + 8 <= end; ++chunk)
    {
        unsigned char header[8] = {};
        if (!in.setPosition (pos) || in.read (header, 8) != 8)
            return {};
        juce::uint64 size = get32 (header + 4);
        const auto body = pos + 8;
        if (rf64 && std::memcmp (header, "ds64", 4) == 0 && size >= 16)
        {
            unsigned char sizes[16] = {};
            if (in.read (sizes, 16) != 16)
                return {};
            rf64DataSize = get64 (sizes + 8);
        }
        else if (rf64 && std::memcmp (header, "data", 4) == 0 && size == 0xffffffff)
        {
            size = rf64DataSize != 0 ? rf64DataSize : (juce::uint64)end; // no ds64: the end
        }
        else if (std::memcmp (header, "LIST", 4) == 0 && size >= 4)
        {
            unsigned char type[4] = {};
            if (in.read (type, 4) != 4)
                return {};
            if (std::memcmp (type, "INFO", 4) == 0 || std::memcmp (type, "info", 4) == 0)
            {
                if ((juce::int64)size > maxListBytes)
                    return {};
                // A list cut short by the end of the file keeps the entries it still holds.
                const auto available =
                    std::min<juce::int64> ((juce::int64)size - 4, end - body - 4);
                std::vector<unsigned char> list ((size_t)std::max<juce::int64> (0, available));
                if (in.read (list.data(), (int)list.size()) != (int)list.size())
                    return {};
                return parse (list.data(), list.size());
            }
        }
        if (size > (juce::uint64)end)
            break;
        pos = body + (juce::int64) (size + (size & 1));
    }
    return {};
}

bool WavInfo::isInfoKey (const juce::String& key)
{
    return key.length() == 4 && key.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
}
} // namespace trisep
