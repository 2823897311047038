#include "StemSplitter.h"

#include "separation/TrisepProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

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
    // As in the plug-in's processBlock: flush denormals on this thread, for speed and for
    // the same numerics.
    const juce::ScopedNoDenormals noDenormals;
    TrisepProcessor separator;
    separator.reset (sampleRate);
    const int latency = separator.getLatency();

    std::vector<float> in ((size_t)blockSize), out ((size_t)blockSize);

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
        separator.process (in.data(), out.data(), n);

        const float* s = separator.getSinesData();
        const float* t = separator.getTransientsData();
        const float* z = separator.getNoiseData();
        for (int i = 0; i < n; ++i)
        {
            const long long k = start + i - latency;
            if (k >= 0)
            {
                sines[k] = s[i];
                transients[k] = t[i];
                noise[k] = z[i];
            }
        }

        if (progress != nullptr)
            progress (n);
    }
}
} // namespace trisep
