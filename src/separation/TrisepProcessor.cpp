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

// Jumps to the gain, then takes the steps that numSamples of processing would have taken. The
// float rounding can move a settled smoother by an ulp or so before it sticks, so the steps are
// taken rather than skipped, but only until the value stops changing.
void settleSmoother (ParamSmoother& smoother, float gain, float sampleRate, bool muted,
                     int numSamples) noexcept
{
    smoother.setTargetValue (gain);
    smoother.reset (sampleRate);
    if (muted)
        return;
    for (int i = 0; i < numSamples; ++i)
    {
        const float before = smoother.getCurrentValue();
        if (smoother.process() == before)
            break;
    }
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
    resetAfterSilence (getLatency());
}

void TrisepProcessor::resetAfterSilence (int numSamples) noexcept
{
    if (stage0Engine == nullptr)
        return;

    // Both stages take every sample: stage 1 is fed stage 0's output, block for block. Silence
    // leaves their frames' phase behind and nothing else, since silent frames are zero frames.
    const int silence = std::max (numSamples, 0);
    stage0Engine->reset (silence);
    step0->resetAfterSilence (stage0Engine->countFrames (silence));
    stage1Engine->reset (silence);
    step1->resetAfterSilence (stage1Engine->countFrames (silence));
    sinesDelay->reset();

    settleSmoother (*sinesSmoother, sinesGain, sampleRate, sinesMuted, silence);
    settleSmoother (*transientsSmoother, transientsGain, sampleRate, transientsMuted, silence);
    settleSmoother (*noiseSmoother, noiseGain, sampleRate, noiseMuted, silence);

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
