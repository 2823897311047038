#include "cli/StemSplitter.h"

#include "separation/PipelinedSeparator.h"
#include "separation/TrisepProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <vector>

namespace trisep
{
namespace
{
/** The default separator: the plug-in's TrisepProcessor with its two stages on two threads,
    fed in blocks of `blockSize` over the input followed by a latency of silence, whatever sizes
    the calls bring. */
class ProcessorStemSplitter final : public StemSplitter
{
public:
    explicit ProcessorStemSplitter (double sampleRate) : separator (sampleRate)
    {
        latency = separator.getLatency();
        // The separator's output is `latency` samples late: the input is followed by
        // `latency` zeros and the first `latency` output samples are dropped. No silence is
        // needed in front: the reset stands as if a latency of it had been processed already.
        toDrop = latency;
        in.resize ((size_t)blockSize);
        for (auto& result : results)
            result.resize ((size_t)blockSize);
    }

    int getLatency() const override { return latency; }

    int process (const float* input, int numSamples, float* const* stems) override
    {
        int written = 0;
        for (int done = 0; done < numSamples;)
        {
            const int n = std::min (blockSize - filled, numSamples - done);
            std::copy (input + done, input + done + n, in.begin() + filled);
            filled += n;
            done += n;
            if (filled == blockSize)
                runBlock (stems, written);
        }
        return written;
    }

    int finish (float* const* stems) override
    {
        int written = 0;
        for (int zeros = latency; zeros > 0;)
        {
            const int n = std::min (blockSize - filled, zeros);
            std::fill (in.begin() + filled, in.begin() + filled + n, 0.0f);
            filled += n;
            zeros -= n;
            if (filled == blockSize)
                runBlock (stems, written);
        }
        if (filled > 0)
            runBlock (stems, written);
        return written;
    }

private:
    void runBlock (float* const* stems, int& written)
    {
        // Denormals are flushed on both of the pipeline's threads, as in the plug-in's
        // processBlock, for speed and for the same numerics.
        const int n = filled;
        separator.process (in.data(), results[0].data(), results[1].data(), results[2].data(), n);
        const int skip = std::min (toDrop, n);
        toDrop -= skip;
        for (int s = 0; s < numStems; ++s)
            std::copy (results[s].begin() + skip, results[s].begin() + n, stems[s] + written);
        written += n - skip;
        filled = 0;
    }

    PipelinedSeparator separator;
    int latency = 0;
    int toDrop = 0;
    int filled = 0;
    std::vector<float> in, results[numStems];
};
} // namespace

std::unique_ptr<StemSplitter> StemSplitter::create (double sampleRate)
{
    return std::make_unique<ProcessorStemSplitter> (sampleRate);
}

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
    auto splitter = create (sampleRate);
    const int latency = splitter->getLatency();
    std::vector<float> buffers[numStems];
    for (auto& b : buffers)
        b.resize ((size_t)(std::max (blockSize, latency) + blockSize));
    float* const parts[numStems] = {buffers[0].data(), buffers[1].data(), buffers[2].data()};
    float* const destinations[numStems] = {sines, transients, noise};
    int written = 0;
    auto append = [&] (int n)
    {
        for (int s = 0; s < numStems; ++s)
            std::copy (parts[s], parts[s] + n, destinations[s] + written);
        written += n;
    };
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = std::min (blockSize, numSamples - start);
        append (splitter->process (input + start, n, parts));
        if (progress != nullptr)
            progress (n);
    }
    append (splitter->finish (parts));
    if (progress != nullptr && latency > 0)
        progress (latency);
}
} // namespace trisep
