#include "cli/StemSplitter.h"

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
    // the reset stands as if a latency of it had been processed already. Blocks wholly inside
    // the input are read in place, and blocks wholly past the dropped samples are written in
    // place; only the blocks at the two seams go through the scratch arrays.
    const long long total = (long long)numSamples + latency;
    for (long long start = 0; start < total; start += blockSize)
    {
        const int n = (int)std::min<long long> (blockSize, total - start);

        const float* blockInput = in.data();
        if (start + n <= numSamples)
            blockInput = input + start;
        else
        {
            const long long real = std::max<long long> (0, numSamples - start);
            if (real > 0)
                std::copy_n (input + start, real, in.data());
            std::fill (in.begin() + real, in.begin() + n, 0.0f);
        }

        if (start >= latency)
        {
            const long long k = start - latency;
            separator.process (blockInput, sines + k, transients + k, noise + k, n);
        }
        else
        {
            separator.process (blockInput, s.data(), t.data(), z.data(), n);
            const long long skip = std::min<long long> (latency - start, n);
            const long long count = n - skip;
            std::copy_n (s.data() + skip, count, sines);
            std::copy_n (t.data() + skip, count, transients);
            std::copy_n (z.data() + skip, count, noise);
        }

        if (progress != nullptr)
            progress (n);
    }
}
} // namespace trisep
