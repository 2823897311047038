#include "audiofile/CarriedTags.h"

#include "audiofile/AudioFormats.h"

#include <initializer_list>

namespace trisep
{
namespace
{
/** The tags that every format names: the Vorbis comment, JUCE's key for an Ogg file's (none
    where its reader keeps none), and the WAV INFO id that JUCE's writer writes, then the other
    ids that programs write for it. JUCE knows genre and track only by ids few readers know
    (GENR, TRCK): WavHeader writes them as the standard IGNR and ITRK. IPRT counts as the
    track, as JUCE names it. */
struct TagName
{
    const char* vorbis;
    const char* ogg;
    const char* riff;
    std::initializer_list<const char*> riffAlso;
};
const TagName tagNames[] = {
    {"TITLE", juce::OggVorbisAudioFormat::id3title, "INAM", {}},
    {"ARTIST", juce::OggVorbisAudioFormat::id3artist, "IART", {}},
    {"ALBUM", juce::OggVorbisAudioFormat::id3album, "IPRD", {}},
    {"COMMENT", juce::OggVorbisAudioFormat::id3comment, "ICMT", {"CMNT", "COMM"}},
    {"DATE", juce::OggVorbisAudioFormat::id3date, "ICRD", {"YEAR"}},
    {"GENRE", juce::OggVorbisAudioFormat::id3genre, "GENR", {"IGNR"}},
    {"TRACKNUMBER", juce::OggVorbisAudioFormat::id3trackNumber, "TRCK", {"ITRK", "IPRT"}},
    {"COPYRIGHT", nullptr, "ICOP", {}}};

/** A WAV input's value of `tag`: under its first id that the input has. */
juce::String riffValue (const juce::StringPairArray& metadata, const TagName& tag)
{
    if (const auto value = metadata.getValue (tag.riff, {}); value.isNotEmpty())
        return value;
    for (const auto* id : tag.riffAlso)
        if (const auto value = metadata.getValue (id, {}); value.isNotEmpty())
            return value;
    return {};
}

/** Vorbis comments about the input's encoding, which outputs encoded anew do not share: the
    encoder and its settings, and an Opus stream's loudness gains, which are relative to the
    gain in its own header. */
const char* const encodingComments[] = {"ENCODER", "ENCODER_OPTIONS", "R128_TRACK_GAIN",
                                        "R128_ALBUM_GAIN"};

juce::String nameOf (const juce::String& comment)
{
    return comment.upToFirstOccurrenceOf ("=", false, false);
}

/** A comment for the outputs: "NAME=value" (a malformed one, without its name or the "=", a
    strict reader of the output would refuse), and not about the input's encoding. */
bool isCarried (const juce::String& comment)
{
    if (!comment.containsChar ('=') || nameOf (comment).isEmpty())
        return false;
    for (const auto* name : encodingComments)
        if (nameOf (comment).equalsIgnoreCase (name))
            return false;
    return true;
}
} // namespace

CarriedTags CarriedTags::from (const AudioFileInfo& info, const OutputFormat& format)
{
    CarriedTags carried;
    const auto source = AudioFormats::fromReaderName (info.formatName);
    const bool fromOgg = info.formatName.containsIgnoreCase ("ogg");
    auto vorbisValue = [&] (const char* name)
    {
        for (const auto& comment : info.comments)
            if (nameOf (comment).equalsIgnoreCase (name))
                return comment.fromFirstOccurrenceOf ("=", false, false);
        return juce::String();
    };
    auto oggValue = [&] (const TagName& tag)
    { return tag.ogg != nullptr ? info.metadata.getValue (tag.ogg, {}) : juce::String(); };
    if (format.format == FileFormat::wav)
    {
        if (source == FileFormat::wav)
            carried.chunks = info.metadata;
        for (const auto& tag : tagNames)
        {
            const auto value = source == FileFormat::wav ? riffValue (info.metadata, tag)
                               : fromOgg                 ? oggValue (tag)
                                                         : vorbisValue (tag.vorbis);
            // One id for each tag: the one written, not the input's others beside it.
            for (const auto* id : tag.riffAlso)
                carried.chunks.remove (id);
            if (value.isNotEmpty())
                carried.chunks.set (tag.riff, value);
        }
    }
    else if (format.format == FileFormat::aiff && source == FileFormat::aiff)
    {
        // JUCE reads and writes an AIFF's markers, their comments and its instrument chunk;
        // its text chunks (name, author, annotation) it neither reads nor writes.
        carried.chunks = info.metadata;
    }
    else if (format.format == FileFormat::flac)
    {
        for (const auto& comment : info.comments)
            if (isCarried (comment))
                carried.comments.add (comment);
        for (const auto& tag : tagNames)
        {
            const auto value = fromOgg                     ? oggValue (tag)
                               : source == FileFormat::wav ? riffValue (info.metadata, tag)
                                                           : juce::String();
            if (value.isNotEmpty())
                carried.comments.add (juce::String (tag.vorbis) + "=" + value);
        }
    }
    return carried;
}

CarriedTags CarriedTags::forPart (const juce::String& part) const
{
    auto marked = *this;
    const auto mark = [&] (const juce::String& title) { return title + " (" + part + ")"; };
    const auto* riffTitle = tagNames[0].riff;
    if (const auto title = chunks.getValue (riffTitle, {}); title.isNotEmpty())
        marked.chunks.set (riffTitle, mark (title));
    for (auto& comment : marked.comments)
    {
        const auto title = comment.fromFirstOccurrenceOf ("=", false, false);
        if (nameOf (comment).equalsIgnoreCase ("TITLE") && title.isNotEmpty())
            comment = nameOf (comment) + "=" + mark (title);
    }
    return marked;
}
} // namespace trisep
