#include "HighQualitySplitter.h"

#include "separation/HighQualitySeparator.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace trisep
{
juce::int64 HighQualitySplitter::getWorkSamples (juce::int64 numSamples, int latency) noexcept
{
    return numSamples + (juce::int64)latency;
}

int HighQualitySplitter::getLatency (double sampleRate)
{
    HighQualitySeparator separator;
    separator.prepare (sampleRate, 1);
    return separator.getLatency();
}

void HighQualitySplitter::split (const float* input, int numSamples, double sampleRate,
                                 float* sines, float* transients, float* noise,
                                 const ProgressCallback& progress)
{
    // Flushed denormals only change results far below the float rounding of the rest.
    const juce::ScopedNoDenormals noDenormals;
    HighQualitySeparator separator;
    separator.prepare (sampleRate, blockSize);
    const int latency = separator.getLatency();

    int written = 0;
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = std::min (blockSize, numSamples - start);
        written += separator.process (input + start, sines + written, transients + written,
                                      noise + written, n);
        if (progress != nullptr)
            progress (n);
    }
    // The tail: the separator reads silence past the end until every stem sample is final.
    for (;;)
    {
        const int n = separator.finish (sines + written, transients + written, noise + written,
                                        std::min (blockSize, numSamples - written));
        if (n == 0)
            break;
        written += n;
    }
    jassert (written == numSamples);
    if (progress != nullptr)
        progress (latency);
}
} // namespace trisep
