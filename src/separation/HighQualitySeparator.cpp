#include "separation/HighQualitySeparator.h"

#include <algorithm>
#include <cmath>

namespace trisep
{
namespace
{
// The power of two nearest to x, the lower one on a tie.
int nearestPowerOfTwo (double x)
{
    int p = 1;
    while ((double)p * 2.0 <= x)
        p *= 2;
    return x - (double)p <= (double)p * 2.0 - x ? p : p * 2;
}
} // namespace

FuzzyMedianRound::Settings HighQualitySeparator::getRoundSettings (double sampleRate, int round)
{
    FuzzyMedianRound::Settings s;
    const double reference = round == 0 ? 8192.0 : 512.0;
    // At least 16 samples, so that the hop of an eighth is a whole sample and more.
    s.fftSize = std::max (16, nearestPowerOfTwo (reference * sampleRate / 44100.0));
    s.hop = s.fftSize / 8;
    s.timeMedian = (int)std::floor (0.2 * sampleRate / (double)s.hop) + 1;
    s.frequencyMedian = (int)std::floor (500.0 * (double)s.fftSize / sampleRate) + 1;
    s.lowThreshold = round == 0 ? 0.7f : 0.75f;
    s.highThreshold = round == 0 ? 0.8f : 0.85f;
    s.maskTransients = round != 0;
    return s;
}

void HighQualitySeparator::prepare (double sampleRate, int maximumBlockSize)
{
    blockSize = std::max (1, maximumBlockSize);
    first.prepare (getRoundSettings (sampleRate, 0));
    second.prepare (getRoundSettings (sampleRate, 1));
    firstSines.assign ((size_t)blockSize, 0.0f);
    firstRest.assign ((size_t)blockSize, 0.0f);
    // Round 2 holds back at most its latency, a hop and one call's samples.
    int size = 1;
    while (size < second.getLatency() + second.getSettings().hop + 2 * blockSize + 1)
        size *= 2;
    sinesDelay.assign ((size_t)size, 0.0f);
    sinesMask = size - 1;
    reset();
}

void HighQualitySeparator::reset() noexcept
{
    first.reset();
    second.reset();
    sinesIn = 0;
    sinesOut = 0;
    finishStage = 0;
}

int HighQualitySeparator::getLatency() const noexcept
{
    return first.getLatency() + second.getLatency();
}

std::size_t HighQualitySeparator::getMemoryBytes() const noexcept
{
    return first.getMemoryBytes() + second.getMemoryBytes() +
           (firstSines.size() + firstRest.size() + sinesDelay.size()) * sizeof (float);
}

int HighQualitySeparator::feedSecondRound (const float* sinesIn_, const float* restIn, int count,
                                           float* sines, float* transients, float* noise) noexcept
{
    for (int i = 0; i < count; ++i)
        sinesDelay[(size_t)((sinesIn + i) & sinesMask)] = sinesIn_[i];
    sinesIn += count;
    const int written = second.process (restIn, transients, noise, count);
    for (int i = 0; i < written; ++i)
        sines[i] = sinesDelay[(size_t)((sinesOut + i) & sinesMask)];
    sinesOut += written;
    return written;
}

int HighQualitySeparator::process (const float* input, float* sines, float* transients,
                                   float* noise, int numSamples) noexcept
{
    if (finishStage != 0)
        return 0;
    numSamples = std::min (numSamples, blockSize);
    const int count = first.process (input, firstSines.data(), firstRest.data(), numSamples);
    return feedSecondRound (firstSines.data(), firstRest.data(), count, sines, transients, noise);
}

int HighQualitySeparator::finish (float* sines, float* transients, float* noise,
                                  int maxSamples) noexcept
{
    maxSamples = std::min (maxSamples, blockSize);
    if (finishStage == 0)
    {
        first.endInput();
        finishStage = 1;
    }
    int written = 0;
    while (finishStage == 1 && written < maxSamples)
    {
        const int count = first.drain (firstSines.data(), firstRest.data(), maxSamples - written);
        if (count == 0)
        {
            second.endInput();
            finishStage = 2;
            break;
        }
        written += feedSecondRound (firstSines.data(), firstRest.data(), count, sines + written,
                                    transients + written, noise + written);
    }
    while (finishStage == 2 && written < maxSamples)
    {
        const int count =
            second.drain (transients + written, noise + written, maxSamples - written);
        if (count == 0)
        {
            finishStage = 3;
            break;
        }
        for (int i = 0; i < count; ++i)
            sines[written + i] = sinesDelay[(size_t)((sinesOut + i) & sinesMask)];
        sinesOut += count;
        written += count;
    }
    return written;
}
} // namespace trisep
