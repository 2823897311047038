#pragma once

#include "dsp/Delay.h"
#include "dsp/ParamSmoother.h"
#include "dsp/SampleRates.h"
#include "separation/TrisepProcessorStep0.h"
#include "separation/TrisepProcessorStep1.h"
#include "spectral/MultiOutOverlapAdd.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace trisep
{
/** Splits one channel into sines, transients and noise in two cascaded overlap-add stages,
    applies a gain and a mute to each and returns their sum, delayed by getLatency() samples.

    Stage 0 (frames of about fs/5) separates the sines from the rest; stage 1 (frames of about
    fs/86) divides the rest into transients and noise. The sines are delayed by stage 1's
    latency so that the three components stay aligned.

    After every reset the separator stands as if it had just processed a long silence: the
    frames that cover the first new samples reach back into that silence, so the output is
    complete from the first sample on, with the same latency. Where the frames fall relative to
    the input (and with gains other than 1, the separation itself) is set by the reset:
    `resetAt (position)` puts every frame of both stages on a multiple of its hop on a timeline
    where the next sample lies at position, so that two runs fed the same samples at the same
    timeline positions compute the same frames whatever ran before; `reset()` frames the input
    from where it stands, as if a latency of silence preceded it.

    `reset (sampleRate)` and `setMaximumBlockSize` run at prepare time and allocate. `reset()`,
    `process` and the setters and getters run on the audio thread and allocate nothing for
    blocks up to the maximum block size; longer blocks are processed in slices with the same
    result, and only the component copies grow. No locks.
*/
class TrisepProcessor
{
public:
    /** Heap memory held, in bytes. */
    std::size_t getMemoryBytes() const noexcept;
    /** Gains 1, nothing muted; `reset` must precede `process`. */
    TrisepProcessor();
    ~TrisepProcessor();

    /** Builds or rebuilds everything for sampleRate (Hz, clamped into [minSampleRateHz,
       maxSampleRateHz]; NaN counts as the lowest). Then `reset()`. Allocates. */
    void reset (double sampleRate);

    /** Clears all audio held from before and stands as if getLatency() samples of silence had
        been processed since: `resetAt (getLatency())`, the same state as
        `resetAfterSilence (getLatency())`. Costs about as much as
        clearing the buffers, processes no frames and allocates nothing, so a host may call it
        on the audio thread. Does nothing before the first `reset (sampleRate)`. */
    void reset() noexcept;

    /** Clears all audio held from before and stands exactly as if silence had been processed
        for ever with every frame of both stages starting on a multiple of its hop, counted from
        timeline zero, and the next sample lies at timeline position `position` (any value,
        negative too). The gains jump to their stored values. Real-time safe, like `reset()`.
        Does nothing before the first `reset (sampleRate)`. */
    void resetAt (std::int64_t position) noexcept;

    /** Clears all audio held from before and stands exactly as if numSamples samples of
        silence had been processed since a cold start at the current rate. The gains jump to
        their stored values, where silence would have left them. 0 is the
        cold start itself, whose first frames fade in because no frame reaches back before the
        first sample. Real-time safe, like `reset()`. */
    void resetAfterSilence (int numSamples) noexcept;

    /** Sizes the component copies for blocks of up to numSamples. Allocates. */
    void setMaximumBlockSize (int numSamples);

    /** Processes a block of any length; input and output may be the same buffer. Writes zeros
        before the first `reset`. Audio thread, real-time safe. */
    void process (const float* input, float* output, int numSamples) noexcept;

    /** Convenience form: output is resized to the input's length (may allocate). */
    void process (const std::vector<float>& input, std::vector<float>& output);

    /** Latency of every component in samples; 0 before the first `reset`. */
    int getLatency() const noexcept;

    /** How far back the input reaches into an output sample: output sample t (counted as the
        input samples are) depends on no input sample before t - getMemorySpan(). Beyond the
        latency, this is what the frames and time medians of both stages remember. 0 before the
        first `reset`. */
    int getMemorySpan() const noexcept;

    /** `getLatency` after `reset (rate)`, without building anything. */
    static int getLatencyAt (double rate) noexcept;

    /** Linear gain of a component, reached through a 140 ms smoother. Audio thread. */
    void setSinesGain (float gain) noexcept;
    void setTransientsGain (float gain) noexcept;
    void setNoiseGain (float gain) noexcept;

    /** Mutes or unmutes a component from the next block on, without a ramp; a muted
        component's smoother holds its value. Audio thread. */
    void setSinesMuted (bool muted) noexcept { sinesMuted = muted; }
    void setTransientsMuted (bool muted) noexcept { transientsMuted = muted; }
    void setNoiseMuted (bool muted) noexcept { noiseMuted = muted; }

    /** Copies of the last block's components after delay, gain and mute. Allocate only when
        out's capacity is too small. Audio thread, after `process`. */
    void getSinesBuffer (std::vector<float>& out) const;
    void getTransientsBuffer (std::vector<float>& out) const;
    void getNoiseBuffer (std::vector<float>& out) const;

    /** The same components in place; each holds getLastBlockSize() samples. */
    const float* getSinesData() const noexcept { return sinesBuffer.data(); }
    const float* getTransientsData() const noexcept { return transientsBuffer.data(); }
    const float* getNoiseData() const noexcept { return noiseBuffer.data(); }

    /** Length of the last processed block. */
    int getLastBlockSize() const noexcept { return lastBlockSize; }

    /** The two halves of `process`, for a driver that runs them on two threads: stage 0 of a
        later stretch of samples may run while stage 1 works on an earlier one, since the
        halves share no state. Called in order on every sample, with any lengths, they give
        bit for bit what `process` gives; they leave the component copies alone.

        `processStage0` writes the undelayed sines and the rest (transients and noise) of
        numSamples input samples. `processStage1` takes that rest and those sines, in stream
        order, and writes the finished components in place of them (sines delayed, all three
        with gain and mute) and, unless output is null, their sum. Real-time safe after
        `reset (sampleRate)`; before it they write zeros. */
    void processStage0 (const float* input, float* sines, float* rest, int numSamples) noexcept;
    void processStage1 (const float* rest, float* sines, float* transients, float* noise,
                        float* output, int numSamples) noexcept;

private:
    void resetStages (int stage0Silence, int stage1Silence) noexcept;

    // Blocks are handed to the engines in slices of at most this many samples, which bounds
    // their output queues.
    static constexpr int sliceSize = 4096;
    static constexpr int defaultMaximumBlockSize = 8192;

    std::unique_ptr<MultiOutOverlapAdd> stage0Engine;
    std::unique_ptr<TrisepProcessorStep0> step0;
    std::unique_ptr<MultiOutOverlapAdd> stage1Engine;
    std::unique_ptr<TrisepProcessorStep1> step1;
    std::unique_ptr<Delay> sinesDelay;

    float sinesGain = 1.0f;
    float transientsGain = 1.0f;
    float noiseGain = 1.0f;
    bool sinesMuted = false;
    bool transientsMuted = false;
    bool noiseMuted = false;

    float sampleRate = 0.0f;
    std::unique_ptr<ParamSmoother> sinesSmoother;
    std::unique_ptr<ParamSmoother> transientsSmoother;
    std::unique_ptr<ParamSmoother> noiseSmoother;

    int maximumBlockSize = defaultMaximumBlockSize;
    int lastBlockSize = 0;
    std::vector<float> sinesBuffer;
    std::vector<float> transientsBuffer;
    std::vector<float> noiseBuffer;
    std::vector<float> restBuffer;
};
} // namespace trisep
