#include "separation/HighQualitySeparator.h"

#include "dsp/ScopedNoDenormals.h"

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

HighQualitySeparator::HighQualitySeparator (bool useWorkerThread) : worker (useWorkerThread) {}

void HighQualitySeparator::prepare (double sampleRate, int maximumBlockSize)
{
    blockSize = std::max (1, maximumBlockSize);
    first.prepare (getRoundSettings (sampleRate, 0));
    // Round 2's analysis of a chunk runs on the worker with round 1, while round 2's medians
    // finish the chunk before: two chunks apart at most.
    second.prepare (getRoundSettings (sampleRate, 1), 2 * chunkSize);
    for (int slot = 0; slot < 2; ++slot)
    {
        firstSines[slot].assign ((size_t)chunkSize, 0.0f);
        firstRest[slot].assign ((size_t)chunkSize, 0.0f);
    }
    // Round 2 holds back at most its latency, a hop and one chunk's samples.
    int size = 1;
    while (size < second.getLatency() + second.getSettings().hop + 2 * chunkSize + 1)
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

int HighQualitySeparator::getLatencyAt (double sampleRate)
{
    return FuzzyMedianRound::getLatencyOf (getRoundSettings (sampleRate, 0)) +
           FuzzyMedianRound::getLatencyOf (getRoundSettings (sampleRate, 1));
}

std::size_t HighQualitySeparator::getMemoryBytes() const noexcept
{
    std::size_t floats = sinesDelay.size();
    for (int slot = 0; slot < 2; ++slot)
        floats += firstSines[slot].size() + firstRest[slot].size();
    return first.getMemoryBytes() + second.getMemoryBytes() + floats * sizeof (float);
}

void HighQualitySeparator::runFirstRound (void* context) noexcept
{
    auto& chunk = *static_cast<FirstRoundChunk*> (context);
    auto& owner = *chunk.owner;
    chunk.written = owner.first.process (chunk.input, owner.firstSines[chunk.slot].data(),
                                         owner.firstRest[chunk.slot].data(), chunk.numSamples);
    owner.second.analyse (owner.firstRest[chunk.slot].data(), chunk.written);
}

int HighQualitySeparator::feedSecondRound (int slot, int count, float* const* stems, int at,
                                           bool analysed) noexcept
{
    const float* const sines = firstSines[slot].data();
    for (int i = 0; i < count; ++i)
        sinesDelay[(size_t)((sinesIn + i) & sinesMask)] = sines[i];
    sinesIn += count;
    const int written =
        analysed ? second.synthesise (stems[1] + at, stems[2] + at, count)
                 : second.process (firstRest[slot].data(), stems[1] + at, stems[2] + at, count);
    for (int i = 0; i < written; ++i)
        stems[0][at + i] = sinesDelay[(size_t)((sinesOut + i) & sinesMask)];
    sinesOut += written;
    return written;
}

int HighQualitySeparator::chunkAt (int offset, int numSamples) noexcept
{
    const int remaining = numSamples - offset;
    if (remaining <= edgeChunkSize)
        return remaining;
    // Leave at least an edge chunk for the end, so that the last one is short too.
    return std::min (offset == 0 ? edgeChunkSize : chunkSize, remaining - edgeChunkSize);
}

int HighQualitySeparator::process (const float* input, int numSamples, float* const* stems) noexcept
{
    if (finishStage != 0)
        return 0;
    // Flushed denormals only change results far below the float rounding of the rest.
    const ScopedNoDenormals noDenormals;
    numSamples = std::min (numSamples, blockSize);
    int written = 0;
    int waiting = -1; // the slot whose round 1 output round 2 has still to read
    int waitingCount = 0;
    // The rounds read the same samples in the same order however the call is cut, so the
    // stems do not depend on the chunk sizes.
    for (int offset = 0, slot = 0, size; offset < numSamples; offset += size, slot ^= 1)
    {
        size = chunkAt (offset, numSamples);
        pending = {this, input + offset, size, slot, 0};
        worker.run (&runFirstRound, &pending);
        if (waiting >= 0)
            written += feedSecondRound (waiting, waitingCount, stems, written, true);
        worker.wait();
        waiting = slot;
        waitingCount = pending.written;
    }
    if (waiting >= 0)
        written += feedSecondRound (waiting, waitingCount, stems, written, true);
    return written;
}

void HighQualitySeparator::endInput() noexcept
{
    if (finishStage != 0)
        return;
    first.endInput();
    finishStage = 1;
}

int HighQualitySeparator::drain (float* const* stems, int maxSamples) noexcept
{
    const ScopedNoDenormals noDenormals;
    maxSamples = std::min (maxSamples, blockSize);
    int written = 0;
    while (finishStage == 1 && written < maxSamples)
    {
        const int count = first.drain (firstSines[0].data(), firstRest[0].data(),
                                       std::min (chunkSize, maxSamples - written));
        if (count == 0)
        {
            second.endInput();
            finishStage = 2;
            break;
        }
        written += feedSecondRound (0, count, stems, written, false);
    }
    while (finishStage == 2 && written < maxSamples)
    {
        const int count =
            second.drain (stems[1] + written, stems[2] + written, maxSamples - written);
        if (count == 0)
        {
            finishStage = 3;
            break;
        }
        for (int i = 0; i < count; ++i)
            stems[0][written + i] = sinesDelay[(size_t)((sinesOut + i) & sinesMask)];
        sinesOut += count;
        written += count;
    }
    return written;
}
} // namespace trisep
