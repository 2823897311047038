#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>

namespace trisep
{
/** Format version written into every saved state. */
inline constexpr int savedStateVersion = 704;
/** Oldest saved-state version still accepted. */
inline constexpr int oldestAcceptedStateVersion = 701;

/** Appends the parameter tree, tagged with savedStateVersion, to dest in JUCE's ValueTree stream
    format. Reads the live parameter values, so a change made just before is saved even without a
    running message loop. Any thread except the audio thread. */
void writeSavedState (juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& dest);

/** Restores the parameters from bytes written by writeSavedState (versions 701 to 704). Anything
    else (unreadable bytes, another version, no version) changes nothing and returns false. A
    parameter whose saved value is not a finite number keeps its current value. Any thread except
    the audio thread. */
bool readSavedState (juce::AudioProcessorValueTreeState& parameters, const void* data,
                     int sizeInBytes);

/** True when the bytes hold one ValueTree stream whose every count and length fits inside them.
    JUCE's reader trusts those counts (it reserves and loops by them), so bytes from outside are
    checked with this first. */
bool isWellFormedValueTreeStream (const void* data, size_t sizeInBytes) noexcept;
} // namespace trisep
