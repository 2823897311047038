#include "cli/HighQualitySplitter.h"

#include "separation/HighQualitySeparator.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace trisep
{
namespace
{
/** HighQualitySeparator fed through StemSplitter's interface. Its stems are aligned by
    construction: `process` writes what is final, `finish` reads silence past the end until
    every stem sample is final, and together they write exactly as many samples as went in. */
class HighQualityStemSplitter final : public StemSplitter
{
public:
    explicit HighQualityStemSplitter (double sampleRate)
    {
        separator.prepare (sampleRate, HighQualitySplitter::blockSize);
    }

    int getLatency() const override { return separator.getLatency(); }

    int process (const float* input, int numSamples, float* const* stems) override
    {
        // Flushed denormals only change results far below the float rounding of the rest.
        const juce::ScopedNoDenormals noDenormals;
        int written = 0;
        for (int start = 0; start < numSamples; start += HighQualitySplitter::blockSize)
        {
            const int n = std::min (HighQualitySplitter::blockSize, numSamples - start);
            written += separator.process (input + start, stems[0] + written, stems[1] + written,
                                          stems[2] + written, n);
        }
        taken += numSamples;
        given += written;
        return written;
    }

    int finish (float* const* stems) override
    {
        const juce::ScopedNoDenormals noDenormals;
        int written = 0;
        for (;;)
        {
            const auto left = std::min<juce::int64> (HighQualitySplitter::blockSize, taken - given);
            const int n = separator.finish (stems[0] + written, stems[1] + written,
                                            stems[2] + written, (int)left);
            if (n == 0)
                break;
            written += n;
            given += n;
        }
        return written;
    }

private:
    HighQualitySeparator separator;
    juce::int64 taken = 0, given = 0;
};
} // namespace

std::unique_ptr<StemSplitter> HighQualitySplitter::create (double sampleRate)
{
    return std::make_unique<HighQualityStemSplitter> (sampleRate);
}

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
    // Below a few blocks a thread costs more than it saves.
    if (std::thread::hardware_concurrency() >= 2 && numSamples >= 16 * blockSize)
        splitPipelined (input, numSamples, sampleRate, sines, transients, noise, progress);
    else
        splitSerial (input, numSamples, sampleRate, sines, transients, noise, progress);
}

void HighQualitySplitter::splitSerial (const float* input, int numSamples, double sampleRate,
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

void HighQualitySplitter::splitPipelined (const float* input, int numSamples, double sampleRate,
                                          float* sines, float* transients, float* noise,
                                          const ProgressCallback& progress)
{
    FuzzyMedianRound first, second;
    first.prepare (HighQualitySeparator::getRoundSettings (sampleRate, 0));
    second.prepare (HighQualitySeparator::getRoundSettings (sampleRate, 1));
    const int latency = first.getLatency() + second.getLatency();

    // Round 1's rest goes into the noise array; `ready` says how much of it is written.
    std::mutex lock;
    std::condition_variable written;
    int ready = 0;
    const auto publish = [&] (int count)
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            ready = count;
        }
        written.notify_one();
    };

    std::thread firstRound (
        [&]
        {
            const juce::ScopedNoDenormals noDenormals;
            int out = 0;
            for (int start = 0; start < numSamples; start += blockSize)
            {
                const int n = std::min (blockSize, numSamples - start);
                out += first.process (input + start, sines + out, noise + out, n);
                publish (out);
            }
            first.endInput();
            for (;;)
            {
                const int n =
                    first.drain (sines + out, noise + out, std::min (blockSize, numSamples - out));
                if (n == 0)
                    break;
                out += n;
                publish (out);
            }
        });

    const juce::ScopedNoDenormals noDenormals;
    int consumed = 0;
    int out = 0;
    while (consumed < numSamples)
    {
        int available = 0;
        {
            std::unique_lock<std::mutex> hold (lock);
            written.wait (hold, [&] { return ready > consumed; });
            available = ready;
        }
        while (consumed < available)
        {
            const int n = std::min (blockSize, available - consumed);
            // In place: a round never writes more samples than it has read, so its outputs land
            // only where the rest was already taken in.
            out += second.process (noise + consumed, transients + out, noise + out, n);
            consumed += n;
            if (progress != nullptr)
                progress (n);
        }
    }
    firstRound.join();
    second.endInput();
    for (;;)
    {
        const int n =
            second.drain (transients + out, noise + out, std::min (blockSize, numSamples - out));
        if (n == 0)
            break;
        out += n;
    }
    jassert (out == numSamples);
    if (progress != nullptr)
        progress (latency);
}
} // namespace trisep
