#pragma once

#include <juce_core/juce_core.h>

namespace trisep
{
/** Why an input that no reader accepted cannot be read, in words a user can act on: a pipe or a
    device rather than a file, a WAV in an encoding that is not read (64-bit float, compressed),
    or, when nothing more is known, that it is not a readable audio file. */
juce::String describeUnreadableInput (const juce::File& file);

/** The reason when `file` exists but is not a regular file (a pipe, a device, a socket) and so
    cannot be read as audio, else an empty string. Never opens the file: opening a pipe would
    wait for its writer. */
juce::String describeNonRegularInput (const juce::File& file);
} // namespace trisep
