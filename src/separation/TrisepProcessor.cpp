#include "separation/TrisepProcessor.h"
#include "dsp/MemoryBytes.h"

#include "dsp/NumericHelpers.h"

#include <algorithm>

namespace trisep
{
namespace
{
constexpr float gainSmoothingMs = 140.0f;

void applyGain (float* samples, int numSamples, bool muted, ParamSmoother& smoother) noexcept
{
    // Muted samples become exact zeros (a non-finite sample times 0 would not), and the
    // smoother holds its value so that an unmute resumes where it left off.
    if (muted)
    {
        std::fill_n (samples, numSamples, 0.0f);
        return;
    }
    // A step that leaves the value as it was has reached the glide's fixed point: every later
    // step returns the same value, so the rest of the block takes one vectorised multiply.
    for (int i = 0; i < numSamples; ++i)
    {
        const float before = smoother.getCurrentValue();
        const float gain = smoother.process();
        samples[i] *= gain;
        if (gain == before)
        {
            for (int k = i + 1; k < numSamples; ++k)
                samples[k] *= gain;
            return;
        }
    }
}

void prepareStage (std::unique_ptr<MultiOutOverlapAdd>& engine, int bufferSize, int sliceSize)
{
    if (engine == nullptr)
        engine = std::make_unique<MultiOutOverlapAdd> (bufferSize);
    engine->setBufferSize (bufferSize);
    engine->setMaximumBlockSize (sliceSize);
}

template <typename Step>
void prepareStep (std::unique_ptr<Step>& step, MultiOutOverlapAdd& engine, int bufferSize,
                  float sampleRate)
{
    if (step == nullptr)
    {
        step = std::make_unique<Step> (bufferSize, sampleRate);
        engine.addProcessor (step.get());
    }
    step->reset (bufferSize, sampleRate);
}

void prepareSmoother (std::unique_ptr<ParamSmoother>& smoother, float gain, float sampleRate)
{
    if (smoother == nullptr)
        smoother = std::make_unique<ParamSmoother> (gain, sampleRate, gainSmoothingMs);
    smoother->setTargetValue (gain);
    smoother->reset (sampleRate, gainSmoothingMs);
}

// A rate that no host uses (0, negative, NaN) would give frame sizes of 0; clamping keeps every
// real rate as it is and gives anything else a defined, working setup.
double usableRate (double sampleRate) noexcept
{
    if (!(sampleRate >= minSampleRateHz))
        return minSampleRateHz;
    return std::min (sampleRate, maxSampleRateHz);
}

// Frame sizes of the two stages: about 200 ms and about 12 ms.
int stage0FrameSize (double sampleRate) noexcept
{
    return nearestPowerOfTwo ((int)(sampleRate / 5.0));
}

int stage1FrameSize (double sampleRate) noexcept
{
    return nearestPowerOfTwo ((int)(sampleRate / 86.0));
}
} // namespace

TrisepProcessor::TrisepProcessor() = default;
TrisepProcessor::~TrisepProcessor() = default;

void TrisepProcessor::reset (double sampleRate)
{
    sampleRate = usableRate (sampleRate);
    const auto fs = (float)sampleRate;
    this->sampleRate = fs;

    const int n0 = stage0FrameSize (sampleRate);
    prepareStage (stage0Engine, n0, sliceSize);
    prepareStep (step0, *stage0Engine, n0, fs);

    const int n1 = stage1FrameSize (sampleRate);
    prepareStage (stage1Engine, n1, sliceSize);
    prepareStep (step1, *stage1Engine, n1, fs);

    const int d = n1 + step1->getLatency();
    if (sinesDelay == nullptr)
        sinesDelay = std::make_unique<Delay> ((float)d);
    sinesDelay->setDelay ((float)d);

    prepareSmoother (sinesSmoother, sinesGain, fs);
    prepareSmoother (transientsSmoother, transientsGain, fs);
    prepareSmoother (noiseSmoother, noiseGain, fs);

    restBuffer.assign ((size_t)sliceSize, 0.0f);
    setMaximumBlockSize (maximumBlockSize);
    reset();
}

void TrisepProcessor::reset() noexcept
{
    resetAt (getLatency());
}

void TrisepProcessor::resetAfterSilence (int numSamples) noexcept
{
    // Both stages take every sample: stage 1 is fed stage 0's output, block for block.
    const int silence = std::max (numSamples, 0);
    resetStages (silence, silence);
}

void TrisepProcessor::resetAt (std::int64_t position) noexcept
{
    if (stage0Engine == nullptr)
        return;
    // A silence longer than a frame and a hop leaves zero frames and primed medians behind, and
    // of its length only the remainder modulo the hop, which sets where the next frame starts.
    // Stage 1 takes every sample at the same stream position as stage 0, so one timeline
    // serves both.
    const auto silenceFor = [position] (const MultiOutOverlapAdd& engine)
    {
        const int hop = engine.getBufferSize() / FrameAnalyser::overlap;
        const auto phase = (int)(((position % hop) + hop) % hop);
        return engine.getBufferSize() + hop + phase;
    };
    resetStages (silenceFor (*stage0Engine), silenceFor (*stage1Engine));
}

void TrisepProcessor::resetStages (int stage0Silence, int stage1Silence) noexcept
{
    if (stage0Engine == nullptr)
        return;

    // Silence leaves the frames' phase behind and nothing else, since silent frames are zero
    // frames.
    stage0Engine->reset (stage0Silence);
    step0->resetAfterSilence (stage0Engine->countFrames (stage0Silence));
    stage1Engine->reset (stage1Silence);
    step1->resetAfterSilence (stage1Engine->countFrames (stage1Silence));
    sinesDelay->reset();

    for (auto* s : {sinesSmoother.get(), transientsSmoother.get(), noiseSmoother.get()})
        s->reset (sampleRate);

    for (auto* b : {&sinesBuffer, &transientsBuffer, &noiseBuffer})
        b->clear();
    lastBlockSize = 0;
}

void TrisepProcessor::setMaximumBlockSize (int numSamples)
{
    maximumBlockSize = std::max (numSamples, 1);
    for (auto* b : {&sinesBuffer, &transientsBuffer, &noiseBuffer})
    {
        b->reserve ((size_t)maximumBlockSize);
        b->clear();
    }
}

void TrisepProcessor::process (const float* input, float* output, int numSamples) noexcept
{
    numSamples = std::max (numSamples, 0);
    if (stage0Engine == nullptr)
    {
        std::fill_n (output, numSamples, 0.0f);
        return;
    }

    // Within the reserved capacity resize only moves the end; a longer block grows the copies.
    for (auto* b : {&sinesBuffer, &transientsBuffer, &noiseBuffer})
        b->resize ((size_t)numSamples);
    lastBlockSize = numSamples;

    // The input slice is fully read before the output slice is written, so in-place use works.
    for (int offset = 0; offset < numSamples; offset += sliceSize)
    {
        const int count = std::min (sliceSize, numSamples - offset);
        float* const sines = sinesBuffer.data() + offset;
        processStage0 (input + offset, sines, restBuffer.data(), count);
        processStage1 (restBuffer.data(), sines, transientsBuffer.data() + offset,
                       noiseBuffer.data() + offset, output + offset, count);
    }
}

void TrisepProcessor::processStage0 (const float* input, float* sines, float* rest,
                                     int numSamples) noexcept
{
    numSamples = std::max (numSamples, 0);
    if (stage0Engine == nullptr)
    {
        std::fill_n (sines, numSamples, 0.0f);
        std::fill_n (rest, numSamples, 0.0f);
        return;
    }
    // Slices bound the engine's output queue to what it reserved.
    for (int offset = 0; offset < numSamples; offset += sliceSize)
    {
        const int count = std::min (sliceSize, numSamples - offset);
        stage0Engine->feed (input + offset, count);
        float* const outputs[] = {sines + offset, rest + offset};
        stage0Engine->consumeOutputs (stage0Engine->getOutputs (outputs, count));
    }
}

void TrisepProcessor::processStage1 (const float* rest, float* sines, float* transients,
                                     float* noise, float* output, int numSamples) noexcept
{
    numSamples = std::max (numSamples, 0);
    if (stage0Engine == nullptr)
    {
        for (float* b : {sines, transients, noise, output})
            if (b != nullptr)
                std::fill_n (b, numSamples, 0.0f);
        return;
    }
    for (int offset = 0; offset < numSamples; offset += sliceSize)
    {
        const int count = std::min (sliceSize, numSamples - offset);
        float* const s = sines + offset;
        float* const t = transients + offset;
        float* const z = noise + offset;
        stage1Engine->feed (rest + offset, count);
        float* const outputs[] = {t, z};
        stage1Engine->consumeOutputs (stage1Engine->getOutputs (outputs, count));

        sinesDelay->process (s, count);

        applyGain (s, count, sinesMuted, *sinesSmoother);
        applyGain (t, count, transientsMuted, *transientsSmoother);
        applyGain (z, count, noiseMuted, *noiseSmoother);

        if (output != nullptr)
            for (int i = 0; i < count; ++i)
                output[offset + i] = s[i] + t[i] + z[i];
    }
}

void TrisepProcessor::process (const std::vector<float>& input, std::vector<float>& output)
{
    if (&input != &output)
        output.resize (input.size());
    process (input.data(), output.data(), (int)input.size());
}

int TrisepProcessor::getLatency() const noexcept
{
    if (stage0Engine == nullptr)
        return 0;
    return stage0Engine->getBufferSize() + step0->getLatency() + stage1Engine->getBufferSize() +
           step1->getLatency();
}

int TrisepProcessor::getMemorySpan() const noexcept
{
    if (stage0Engine == nullptr)
        return 0;
    // A stage's output sample m is overlap-added from the frames that started in the two frame
    // lengths before it (the output lags by one), and each frame's masks read the L - 1 frames
    // before it. Stage 1 reads stage 0's output; the sines' delay is shorter than stage 1's span.
    const auto span = [] (const MultiOutOverlapAdd& engine, const TrisepProcessorStep& step)
    { return 2 * engine.getBufferSize() - 1 + (step.getTimeLength() - 1) * step.getHop(); };
    return span (*stage0Engine, *step0) + span (*stage1Engine, *step1);
}

int TrisepProcessor::getLatencyAt (double rate) noexcept
{
    rate = usableRate (rate);
    const auto fs = (float)rate;
    const int n0 = stage0FrameSize (rate);
    const int n1 = stage1FrameSize (rate);
    return n0 + TrisepProcessorStep::getLatencyOf (n0, fs) + n1 +
           TrisepProcessorStep::getLatencyOf (n1, fs);
}

void TrisepProcessor::setSinesGain (float gain) noexcept
{
    sinesGain = gain;
    if (sinesSmoother != nullptr)
        sinesSmoother->setTargetValue (gain);
}

void TrisepProcessor::setTransientsGain (float gain) noexcept
{
    transientsGain = gain;
    if (transientsSmoother != nullptr)
        transientsSmoother->setTargetValue (gain);
}

void TrisepProcessor::setNoiseGain (float gain) noexcept
{
    noiseGain = gain;
    if (noiseSmoother != nullptr)
        noiseSmoother->setTargetValue (gain);
}

void TrisepProcessor::getSinesBuffer (std::vector<float>& out) const
{
    out.assign (sinesBuffer.begin(), sinesBuffer.end());
}

void TrisepProcessor::getTransientsBuffer (std::vector<float>& out) const
{
    out.assign (transientsBuffer.begin(), transientsBuffer.end());
}

void TrisepProcessor::getNoiseBuffer (std::vector<float>& out) const
{
    out.assign (noiseBuffer.begin(), noiseBuffer.end());
}

std::size_t TrisepProcessor::getMemoryBytes() const noexcept
{
    std::size_t bytes = heapBytes (sinesBuffer) + heapBytes (transientsBuffer) +
                        heapBytes (noiseBuffer) + heapBytes (restBuffer);
    for (const auto* engine : {stage0Engine.get(), stage1Engine.get()})
        if (engine != nullptr)
            bytes += engine->getMemoryBytes();
    for (const TrisepProcessorStep* step :
         {(const TrisepProcessorStep*)step0.get(), (const TrisepProcessorStep*)step1.get()})
        if (step != nullptr)
            bytes += step->getMemoryBytes();
    if (sinesDelay != nullptr)
        bytes += sinesDelay->getMemoryBytes();
    return bytes;
}
} // namespace trisep
