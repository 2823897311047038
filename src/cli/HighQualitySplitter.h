#pragma once

#include "cli/StemSplitter.h"

namespace trisep
{
/** StemSplitter's counterpart for `split --quality high`: the same interface, the offline
    separator (HighQualitySeparator) in place of the plug-in's. Its stems start at the input's
    first sample and have the input's length by construction, so nothing is trimmed. Memory
    besides the stems does not depend on the length. Not real-time: allocates at the start.
*/
class HighQualitySplitter
{
public:
    using ProgressCallback = StemSplitter::ProgressCallback;

    /** Samples the separator processes for a channel of `numSamples`: the input and the
        silence that flushes the look-ahead. */
    static juce::int64 getWorkSamples (juce::int64 numSamples, int latency) noexcept;

    /** The offline separator for one channel at `sampleRate` Hz behind StemSplitter's
        block-by-block interface, for streaming split (serial: the rounds on one thread). */
    static std::unique_ptr<StemSplitter> create (double sampleRate);

    /** The look-ahead, in samples, at this sample rate (Hz): the stems are aligned, this is
        what the separator waits for before a sample's stems are final. */
    static int getLatency (double sampleRate);

    /** Separates `numSamples` samples of `input` at `sampleRate` into the three stem arrays,
        each of `numSamples` samples: splitPipelined where the machine has two cores or more
        and the input is long enough to gain from it, else splitSerial. */
    static void split (const float* input, int numSamples, double sampleRate, float* sines,
                       float* transients, float* noise, const ProgressCallback& progress);

    /** The same on the calling thread alone. */
    static void splitSerial (const float* input, int numSamples, double sampleRate, float* sines,
                             float* transients, float* noise, const ProgressCallback& progress);

    /** The same with the two rounds on two threads: round 1 on a thread of its own, round 2
        on the calling thread, reading round 1's rest as soon as it is written (from the noise
        array, which it then overwrites behind its reading). The stems are those of
        splitSerial bit for bit. `progress` is called from the calling thread. */
    static void splitPipelined (const float* input, int numSamples, double sampleRate, float* sines,
                                float* transients, float* noise, const ProgressCallback& progress);

    static constexpr int blockSize = 4096;
};
} // namespace trisep
