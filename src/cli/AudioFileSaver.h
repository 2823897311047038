#pragma once

#include "cli/OutputFormat.h"
#include "cli/SafeOutputFile.h"

namespace trisep
{
/** Writes audio into an opened SafeOutputFile and commits it. */
class AudioFileSaver
{
public:
    /** Writes `numSamples` samples of every channel of `audio` at `sampleRate` in `format`,
        then commits the file. Integer formats clip at full scale; the number of clipped samples
        is added to `clippedSamples`. Returns false with a one-line reason on failure. */
    static bool save (SafeOutputFile& output, const juce::AudioBuffer<float>& audio,
                      double sampleRate, const OutputFormat& format, juce::int64& clippedSamples,
                      juce::String& error);
};
} // namespace trisep
