#include "StemSplitter.h"

#include "separation/PipelinedSeparator.h"
#include "separation/TrisepProcessor.h"

#include <algorithm>
#include <vector>

namespace trisep
{
juce::int64 StemSplitter::getWorkSamples (juce::int64 numSamples, int latency) noexcept
{
    return numSamples + (juce::int64)latency;
}

int StemSplitter::getLatency (double sampleRate)
{
    TrisepProcessor separator;
    separator.reset (sampleRate);
    return separator.getLatency();
}

void StemSplitter::split (const float* input, int numSamples, double sampleRate, float* sines,
                          float* transients, float* noise, const ProgressCallback& progress)
{
    // Stage 0 on this thread, stage 1 on a second one: the result is bit for bit that of one
    // TrisepProcessor fed the same samples, and denormals are flushed on both threads as in
    // the plug-in's processBlock.
    PipelinedSeparator separator (sampleRate);
    const int latency = separator.getLatency();

    const size_t block = (size_t)blockSize;
    std::vector<float> in (block), s (block), t (block), z (block);

    // The separator's output is `latency` samples late: the input is followed by `latency`
    // zeros and the first `latency` output samples are dropped. No silence is needed in front:
    // the reset stands as if a latency of it had been processed already.
    const long long total = (long long)numSamples + latency;
    for (long long start = 0; start < total; start += blockSize)
    {
        const int n = (int)std::min<long long> (blockSize, total - start);
        for (int i = 0; i < n; ++i)
        {
            const long long k = start + i;
            in[(size_t)i] = k < numSamples ? input[k] : 0.0f;
        }
        separator.process (in.data(), s.data(), t.data(), z.data(), n);

        for (int i = 0; i < n; ++i)
        {
            const long long k = start + i - latency;
            if (k >= 0)
            {
                sines[k] = s[(size_t)i];
                transients[k] = t[(size_t)i];
                noise[k] = z[(size_t)i];
            }
        }

        if (progress != nullptr)
            progress (n);
    }
}
} // namespace trisep
