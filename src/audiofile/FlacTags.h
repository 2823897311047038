#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace trisep
{
/** Vorbis comments (FLAC's tags) that JUCE 7's FLAC reader skips and its writer cannot write. */
namespace FlacTags
{
/** The comments of the FLAC file `in` starts with (after an ID3v2 tag, if any), each
    "NAME=value", in the file's order; empty when it has none, is no FLAC or its metadata is
    malformed. Leaves the stream's position anywhere. */
juce::StringArray read (juce::InputStream& in);

/** Wraps the stream that JUCE's FLAC writer writes into, so that the file gets `comments`: the
    writer's encoder leaves a comment block with only its vendor string, and this puts the
    comments into it as the bytes pass, shifting everything after it. The writer's only seek, back
    to the stream information at the start when it finishes, lands before that block. */
std::unique_ptr<juce::OutputStream> withComments (std::unique_ptr<juce::OutputStream> stream,
                                                  const juce::StringArray& comments);
} // namespace FlacTags
} // namespace trisep
