/*
 * Holds the single table of formats that the tool knows, and answers every lookup by scanning that
 * table in order and returning the first match. The written formats (WAV, FLAC, AIFF) have
 * `written` set, an option name, extensions and a writer factory. The input-only entries (Ogg
 * Vorbis, MP3, Opus) have only input extensions and a reader name. For that reason each lookup
 * that yields a FileFormat skips entries without `written`.
 */
#include "audiofile/AudioFormats.h"

namespace trisep
{
namespace
{
bool matches (const std::vector<const char*>& names, const juce::String& extension)
{
    for (const auto* name : names)
        if (extension.equalsIgnoreCase (name))
            return true;
    return false;
}

template <typename Format> std::unique_ptr<juce::AudioFormat> make()
{
    return std::make_unique<Format>();
}
} // namespace

const std::vector<AudioFormatEntry>& AudioFormats::all()
{
    // A function-local static, built once on first use; C++ makes that initialisation thread-safe,
    // so concurrent first calls are fine.
    static const std::vector<AudioFormatEntry> table{
        {"WAV",
         FileFormat::wav,
         "wav",
         ".wav",
         {".wav"},
         {".wave"},
         "WAV",
         false,
         true,
         "its chunks (INFO tags, markers, broadcast data)",
         &make<juce::WavAudioFormat>},
        {"FLAC",
         FileFormat::flac,
         "flac",
         ".flac",
         {".flac"},
         {},
         "FLAC",
         false,
         false,
         "its Vorbis comments",
         &make<juce::FlacAudioFormat>},
        {"AIFF",
         FileFormat::aiff,
         "aiff",
         ".aiff",
         {".aif", ".aiff"},
         {".aifc"},
         "AIFF",
         false,
         false,
         "its markers and instrument chunk",
         &make<juce::AiffAudioFormat>},
        {"Ogg Vorbis",
         std::nullopt,
         nullptr,
         nullptr,
         {},
         {".ogg", ".oga"},
         "Ogg",
         true,
         false,
         "nothing (stems are WAV; the common tags go to WAV and FLAC stems)",
         nullptr},
        {"MP3",
         std::nullopt,
         nullptr,
         nullptr,
         {},
         {".mp3"},
         "MP3",
         true,
         false,
         "nothing (stems are WAV; its ID3 tags, as Vorbis comments, go to WAV and FLAC stems)",
         nullptr},
        {"Opus",
         std::nullopt,
         nullptr,
         nullptr,
         {},
         {".opus"},
         "Opus",
         true,
         false,
         "nothing (stems are WAV; its Vorbis comments go to WAV and FLAC stems)",
         nullptr}};
    return table;
}

const AudioFormatEntry& AudioFormats::of (FileFormat format)
{
    for (const auto& entry : all())
        if (entry.written == format)
            return entry;
    // When no entry writes `format`, this asserts in debug builds and falls back to the first
    // entry, WAV.
    jassertfalse;
    return all().front();
}

// A case-insensitive prefix match: "WAV file" starts with "WAV". A matching input-only reader such
// as Ogg still yields nullopt.
std::optional<FileFormat> AudioFormats::fromReaderName (const juce::String& readerName)
{
    for (const auto& entry : all())
        if (entry.written.has_value() && readerName.startsWithIgnoreCase (entry.readerName))
            return entry.written;
    return std::nullopt;
}

// ".AIF" gives aiff. ".wave" is only an input extension, so it gives nullopt.
std::optional<FileFormat> AudioFormats::fromExtension (const juce::String& extension)
{
    for (const auto& entry : all())
        if (entry.written.has_value() && matches (entry.extensions, extension))
            return entry.written;
    return std::nullopt;
}

// Both lists count here, so ".wave" and ".opus" are read, though neither is written.
bool AudioFormats::isInputExtension (const juce::String& extension)
{
    for (const auto& entry : all())
        if (matches (entry.extensions, extension) || matches (entry.inputOnlyExtensions, extension))
            return true;
    return false;
}

std::vector<std::string> AudioFormats::optionNames()
{
    std::vector<std::string> names;
    for (const auto& entry : all())
        if (entry.written.has_value())
            names.emplace_back (entry.optionName);
    return names;
}

// {".wav", ".flac", ".aif"} drops the last item into `head`, giving ".wav, .flac or .aif". A
// single item is returned as is; an empty list gives an empty string.
juce::String AudioFormats::listed (const juce::StringArray& items, const juce::String& lastJoint)
{
    if (items.size() < 2)
        return items.joinIntoString ("");
    juce::StringArray head (items);
    head.remove (head.size() - 1);
    return head.joinIntoString (", ") + lastJoint + items[items.size() - 1];
}

// Input-only entries have no `extensions`, so only written formats contribute, in table order.
juce::String AudioFormats::writtenExtensionsListed()
{
    juce::StringArray extensions;
    for (const auto& entry : all())
        for (const auto* extension : entry.extensions)
            extensions.add (extension);
    return listed (extensions);
}
} // namespace trisep
