#include "audiofile/CarriedTags.h"

#include "audiofile/AudioFormats.h"

namespace trisep
{
namespace
{
/** The tags that every format names: the Vorbis comment, JUCE's key for an Ogg file's, and the
    WAV INFO chunk's. */
struct TagName
{
    const char* vorbis;
    const char* ogg;
    const char* riff;
};
const TagName tagNames[] = {
    {"TITLE", juce::OggVorbisAudioFormat::id3title, juce::WavAudioFormat::riffInfoTitle},
    {"ARTIST", juce::OggVorbisAudioFormat::id3artist, juce::WavAudioFormat::riffInfoArtist},
    {"ALBUM", juce::OggVorbisAudioFormat::id3album, juce::WavAudioFormat::riffInfoProductName},
    {"COMMENT", juce::OggVorbisAudioFormat::id3comment, juce::WavAudioFormat::riffInfoComment},
    {"DATE", juce::OggVorbisAudioFormat::id3date, juce::WavAudioFormat::riffInfoDateCreated},
    {"GENRE", juce::OggVorbisAudioFormat::id3genre, juce::WavAudioFormat::riffInfoGenre},
    {"TRACKNUMBER", juce::OggVorbisAudioFormat::id3trackNumber,
     juce::WavAudioFormat::riffInfoTrackNumber}};

} // namespace

CarriedTags CarriedTags::from (const AudioFileInfo& info, const OutputFormat& format)
{
    CarriedTags carried;
    const auto source = AudioFormats::fromReaderName (info.formatName);
    const bool fromOgg = info.formatName.containsIgnoreCase ("ogg");
    const auto& flacComments = info.flacComments;
    auto vorbisValue = [&] (const char* name)
    {
        for (const auto& comment : flacComments)
            if (comment.upToFirstOccurrenceOf ("=", false, false).equalsIgnoreCase (name))
                return comment.fromFirstOccurrenceOf ("=", false, false);
        return juce::String();
    };
    if (format.format == FileFormat::wav)
    {
        if (source == FileFormat::wav)
            carried.chunks = info.metadata;
        for (const auto& tag : tagNames)
        {
            const auto value =
                fromOgg ? info.metadata.getValue (tag.ogg, {}) : vorbisValue (tag.vorbis);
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
        carried.flac = flacComments;
        for (const auto& tag : tagNames)
        {
            const auto value = fromOgg                     ? info.metadata.getValue (tag.ogg, {})
                               : source == FileFormat::wav ? info.metadata.getValue (tag.riff, {})
                                                           : juce::String();
            if (value.isNotEmpty())
                carried.flac.add (juce::String (tag.vorbis) + "=" + value);
        }
    }
    return carried;
}
} // namespace trisep
