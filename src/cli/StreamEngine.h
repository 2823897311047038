#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace trisep
{
/** What a streaming job runs between reading and writing: the separators of `split` or the
    plug-in's processor of `render`. Its outputs are aligned with the input: output sample i
    belongs to input sample i, and together `process` and `drain` give as many output samples as
    went in. Not real-time: may allocate. One thread at a time.
*/
class StreamEngine
{
public:
    virtual ~StreamEngine() = default;

    /** Input samples an output sample waits for beyond its own: what a range reads past its
        end, and what its warm-up is measured in. */
    virtual int getLatency() const noexcept = 0;

    /** Input samples after which the engine's frames repeat: a range's warm-up starts on a
        multiple of it, so that the range's output is the whole file's. */
    virtual juce::int64 getFramePeriod() const noexcept = 0;

    /** Outputs, each with the input's channel count. */
    virtual int getNumOutputs() const noexcept = 0;

    /** Processes the first numSamples (at most the job's chunk) samples of `input`; returns how
        many output samples each output now holds from sample 0. */
    virtual int process (const juce::AudioBuffer<float>& input, int numSamples) = 0;

    /** After the input's end: puts the next output samples in the outputs from sample 0 and
        returns how many; 0 once the outputs have the input's length. */
    virtual int drain() = 0;

    /** An output's samples, valid until the next `process` or `drain`. */
    virtual juce::AudioBuffer<float>& getOutput (int index) noexcept = 0;
};
} // namespace trisep
