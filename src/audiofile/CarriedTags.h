#pragma once

#include "audiofile/AudioFileReader.h"
#include "audiofile/OutputFormat.h"

namespace trisep
{
/** What the outputs of one input carry over from it, in the form the output format takes. */
struct CarriedTags
{
    juce::StringPairArray chunks; // for a WAV: its chunks or INFO tags; for an AIFF: markers
    juce::StringArray flac;       // for a FLAC: Vorbis comments

    /** The input's tags for outputs in `format`: a WAV's chunks into a WAV, a FLAC's comments
        into a FLAC, an AIFF's markers into an AIFF, and the common tags (title, artist, ...)
        across WAV, FLAC and Ogg Vorbis. */
    static CarriedTags from (const AudioFileInfo& input, const OutputFormat& format);
};
} // namespace trisep
