#pragma once

#include <juce_core/juce_core.h>

namespace trisep
{
/** A WAV's INFO tags (its LIST chunk of type INFO), which JUCE 7's WAV reader loses as other
    programs write them: it skips no pad byte after a value of odd size and does not step over
    an id it does not know (IGNR, ITRK), so that every value after either is lost or garbled. */
namespace WavInfo
{
/** At most this many bytes of INFO list are read; a larger list (INFO holds short texts) is
    taken as having no tags. */
constexpr juce::int64 maxListBytes = 1 << 20;

/** The INFO tags of the WAV (RIFF or RF64) `in` starts with: each id in upper case ("INAM")
    with its text up to its first null, the first of a repeated id, empty texts left out.
    Texts are UTF-8 where they are valid UTF-8, else Latin-1. A list cut short by the end of
    the file, or whose next entry is malformed (an id that is not text, a size running past
    the list), keeps the entries before it. Empty when there is no INFO list or `in` is no
    WAV. Reads nothing past the list; leaves the stream's position anywhere. */
juce::StringPairArray read (juce::InputStream& in);

/** The tags of an INFO list's `size` bytes after its type (INFO), as `read` gives them. */
juce::StringPairArray parse (const void* entries, size_t size);

/** Whether `key` of a JUCE WAV reader's metadata is one that its INFO reader fills: a RIFF id
    of four upper-case letters or digits. */
bool isInfoKey (const juce::String& key);
} // namespace WavInfo
} // namespace trisep
