#pragma once

#include "audiofile/AudioFileReader.h"
#include "audiofile/OutputFormat.h"

namespace trisep
{
/** What the outputs of one input carry over from it, in the form the output format takes. */
struct CarriedTags
{
    juce::StringPairArray chunks; // for a WAV: its chunks or INFO tags; for an AIFF: markers
    juce::StringArray comments;   // for a FLAC: Vorbis comments, "NAME=value"

    /** The input's tags for outputs in `format`: a WAV's chunks into a WAV, the Vorbis comments
        of a FLAC, an Opus file or (mapped from ID3) an MP3 into a FLAC, an AIFF's markers into
        an AIFF, and the common tags (title, artist, ...) across WAV, FLAC, Ogg Vorbis, Opus
        and MP3. Comments that describe how the input was encoded (its encoder, the loudness
        gain of an Opus stream) stay behind: the outputs are encoded anew. */
    static CarriedTags from (const AudioFileInfo& input, const OutputFormat& format);

    /** These tags for one of several outputs of the input, named `part` ("sines"): a title
        becomes "Title (sines)", so that players tell the outputs apart. No title is added
        where there is none; every other tag stays as it is. */
    CarriedTags forPart (const juce::String& part) const;
};
} // namespace trisep
