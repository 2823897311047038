#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace trisep
{
/** Synthesises the demo mix: sustained chords (sines), drum-like hits (transients) and a soft
    noise bed (noise), so that each stem of a split has something to show. */
class DemoSynth
{
public:
    /** A stereo mix of `seconds` at `sampleRate` Hz, peaking at -2 dBFS. The same arguments
        always give the same samples. */
    static juce::AudioBuffer<float> synthesise (double sampleRate, double seconds);
};
} // namespace trisep
