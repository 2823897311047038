/*
 * Builds WAV and RF64 files byte by byte in memory and checks that WavInfo::read returns exactly
 * the INFO tags each one should give. Small helpers nest into one another: little-endian sizes go
 * into chunks, INFO entries go into a LIST chunk, and the chunks go under a RIFF header. read
 * passes the bytes through a juce::MemoryInputStream and copies the returned keys and values into
 * a std::map, so a whole result compares in one EXPECT_EQ. The test lists cases, each a file and
 * the exact map it must produce.
 */
#include "audiofile/WavInfo.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace trisep;

namespace
{
// Writes the lowest byte first, so le32 (0x01020304) gives the bytes 04 03 02 01, the order in
// which RIFF stores sizes.
std::string le32 (juce::uint32 v)
{
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes += (char)((v >> shift) & 0xff);
    return bytes;
}

/** A chunk: id, size and body, then the pad byte after an odd size. */
std::string chunk (const std::string& id, const std::string& body)
{
    // The size field counts the body only, never the pad, so a 4-byte id with a 5-byte body takes
    // 4 + 4 + 5 + 1 = 14 bytes.
    return id + le32 ((juce::uint32)body.size()) + body + std::string (body.size() % 2, '\0');
}

/** An INFO entry as most programs write it: the text and its null, the size counting both. */
std::string entry (const std::string& id, const std::string& text)
{
    // "Take 5" gives a 7-byte body of size 7, which chunk then pads to 8, so odd sizes appear
    // wherever a text has an even length.
    return chunk (id, text + std::string (1, '\0'));
}

std::string list (const std::string& entries)
{
    // The list type "INFO" opens the LIST body ahead of the entries and is counted in the LIST
    // size.
    return chunk ("LIST", "INFO" + entries);
}

const std::string fmt =
    chunk ("fmt ", std::string ("\1\0\1\0\x40\x1f\0\0\x80\x3e\0\0\2\0\x10\0", 16));
const std::string data = chunk ("data", std::string (100, '\x11'));

std::string wav (const std::string& chunks)
{
    // The RIFF size counts "WAVE" and every chunk but not the 8 bytes of "RIFF" and the size
    // itself, hence the + 4.
    return "RIFF" + le32 ((juce::uint32) (chunks.size() + 4)) + "WAVE" + chunks;
}

// Passing false keeps the stream on file's own bytes without a copy, so file must outlive in; the
// map drops the order of getAllKeys, so cases compare only which tags came back and with what
// text.
std::map<std::string, std::string> read (const std::string& file)
{
    juce::MemoryInputStream in (file.data(), file.size(), false);
    const auto tags = WavInfo::read (in);
    std::map<std::string, std::string> result;
    for (const auto& key : tags.getAllKeys())
        result[key.toStdString()] = tags[key].toStdString();
    return result;
}
} // namespace

// The tags of INFO lists as programs write them, well and badly: what is whole before a fault
// is kept, nothing past the list or the file is read, nothing but a WAV is searched.
TEST (WavInfo, ReadsTheInfoListAsWrittenAndStopsAtItsFaults)
{
    // Three of these five bodies have odd sizes ("Anna", "Jazz" and "Take 5" with their nulls), so
    // the list needs pad bytes between entries.
    const auto tagged = entry ("IART", "Anna") + entry ("IGNR", "Jazz") + entry ("IXYZ", "?") +
                        entry ("ITRK", "4") + entry ("INAM", "Take 5");
    const std::map<std::string, std::string> all = {
        {"IART", "Anna"}, {"IGNR", "Jazz"}, {"IXYZ", "?"}, {"ITRK", "4"}, {"INAM", "Take 5"}};
    // An 8-byte data chunk whose size field is overwritten with all ones, so its real size can
    // only come from a ds64 chunk.
    const auto rf64Data = chunk ("data", std::string (8, '\x11')).replace (4, 4, le32 (~0u));
    // A 28-byte body whose only nonzero bytes are in its second 8-byte field; the reader needs
    // this chunk to step past rf64Data and reach the list behind it.
    const auto ds64 = chunk ("ds64", std::string (8, '\0') + std::string ("\x08\0\0\0\0\0\0\0", 8) +
                                         std::string (12, '\0'));
    auto cut = [] (const std::string& file, size_t end) { return file.substr (0, end); };
    const auto full = wav (fmt + list (tagged) + data);
    // Where full's LIST chunk ends: 12 bytes of RIFF header, then fmt, then the list. Cutting at
    // listEnd - 3 drops INAM's pad byte and two bytes of its body, so only the first four tags are
    // whole.
    const auto listEnd = 12 + fmt.size() + list (tagged).size();

    struct Case
    {
        const char* name;
        std::string file;
        std::map<std::string, std::string> tags;
    };
    // Each case pairs a file with the exact map read must return. The expectations set the rules:
    // ids come back upper-cased, trailing spaces are trimmed, empty texts are dropped and the
    // first of a repeated id wins. Bytes that are not valid UTF-8 are read as Latin-1. An entry
    // that overruns its list or the file ends reading but keeps the entries before it, while a
    // list over maxListBytes or a chunk size past the file's end yields nothing. The no-pad case
    // keeps 13 of IART's 14 bytes.
    const Case cases[] = {
        {"odd sizes padded, ids JUCE does not know", full, all},
        {"after the data", wav (fmt + data + list (tagged)), all},
        {"JUCE's form: the pad counted in the size",
         wav (list (chunk ("INAM", std::string ("Take 5\0\0", 8)) + entry ("IART", "Anna"))),
         {{"INAM", "Take 5"}, {"IART", "Anna"}}},
        {"no pad byte after an odd size",
         wav (list (chunk ("IART", std::string ("Anna\0", 5)).substr (0, 13) +
                    entry ("INAM", "Take 5"))),
         {{"IART", "Anna"}, {"INAM", "Take 5"}}},
        {"no null, trailing spaces, lower-case id, empty and repeated ids",
         wav (list (chunk ("inam", "Take 5  ") + entry ("IART", "") + entry ("INAM", "Other"))),
         {{"INAM", "Take 5"}}},
        {"Latin-1 and UTF-8 texts",
         wav (list (entry ("IART", "Ren\xe9") + entry ("INAM", "Caf\xc3\xa9"))),
         {{"IART", "Ren\xc3\xa9"}, {"INAM", "Caf\xc3\xa9"}}},
        {"an entry running past the list, a chunk after it",
         wav (list (entry ("IART", "Anna") + "INAM" + le32 (6) + "Take") + data),
         {{"IART", "Anna"}}},
        {"an id that is no text",
         wav (list (entry ("IART", "Anna") + entry ("\1\2\3\4", "x"))),
         {{"IART", "Anna"}}},
        {"the file cut inside the list",
         cut (full, listEnd - 3),
         {{"IART", "Anna"}, {"IGNR", "Jazz"}, {"IXYZ", "?"}, {"ITRK", "4"}}},
        {"the file cut inside the list's header", cut (full, 12 + fmt.size() + 6), {}},
        {"a list too long to be tags",
         wav (list (entry ("INAM", std::string ((size_t)WavInfo::maxListBytes, 'a')))),
         {}},
        {"a chunk size past the file's end",
         wav (fmt + chunk ("JUNK", "").replace (4, 4, le32 (~0u)) + list (tagged)),
         {}},
        {"another list first",
         wav (chunk ("LIST", "adtl" + entry ("labl", "x")) + list (entry ("INAM", "Take 5"))),
         {{"INAM", "Take 5"}}},
        {"RF64, the data's size in ds64",
         "RF64" + le32 (~0u) + "WAVE" + ds64 + fmt + rf64Data + list (tagged), all},
        {"RF64 without ds64", "RF64" + le32 (~0u) + "WAVE" + fmt + rf64Data + list (tagged), {}},
        {"no WAV", "fLaC" + std::string (100, '\0'), {}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases)
    {
        // Names the case in any failure message; the loop goes on after a failure because
        // EXPECT_EQ does not stop it.
        SCOPED_TRACE (c.name);
        EXPECT_EQ (read (c.file), c.tags);
    }
}
