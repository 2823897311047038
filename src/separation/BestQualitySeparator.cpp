#include "separation/BestQualitySeparator.h"

#include "separation/MaskNetwork.h"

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

LearnedMaskRound::Settings BestQualitySeparator::getRoundSettings (double sampleRate, int round)
{
    // The durations of the settings at 44.1 kHz, kept at other rates: frames of the nearest
    // power of two, hops of an eighth, medians of as many frames and bins (odd counts).
    LearnedMaskRound::Settings s;
    const double scale = sampleRate / 44100.0;
    const double reference = round == 0 ? 8192.0 : 512.0;
    s.fftSize = std::max (16, nearestPowerOfTwo (reference * scale));
    s.hop = s.fftSize / 8;
    s.sampleRate = sampleRate;
    // The frames' duration and the bins' width relative to 44.1 kHz's.
    const double frames = (double)(round == 0 ? 1024 : 64) / ((double)s.hop / scale);
    const double bins = (double)s.fftSize / (reference * scale);
    auto odd = [] (double x) { return std::max (1, (int)std::lround ((x - 1.0) / 2.0) * 2 + 1); };
    if (round == 0)
    {
        s.numTimeMedians = 2;
        s.timeMedians[0] = odd (9.0 * frames);
        s.timeMedians[1] = odd (25.0 * frames);
        s.numFrequencyMedians = 3;
        s.frequencyMedians[0] = odd (15.0 * bins);
        s.frequencyMedians[1] = odd (93.0 * bins);
        s.frequencyMedians[2] = odd (301.0 * bins);
        s.energyMedian = odd (25.0 * frames);
        s.blockMedian = odd (25.0 * frames);
        s.network = &BestQualityModel::firstRound();
    }
    else
    {
        s.numTimeMedians = 2;
        s.timeMedians[0] = odd (31.0 * frames);
        s.timeMedians[1] = odd (139.0 * frames);
        s.numFrequencyMedians = 3;
        s.frequencyMedians[0] = odd (5.0 * bins);
        s.frequencyMedians[1] = odd (15.0 * bins);
        s.frequencyMedians[2] = odd (63.0 * bins);
        s.farFrames = std::max (1, (int)std::lround (2.0 * frames));
        s.energyMedian = odd (139.0 * frames);
        s.blockMedian = odd (139.0 * frames);
        s.network = &BestQualityModel::secondRound();
    }
    return s;
}

int BestQualitySeparator::getClickBlock (double sampleRate)
{
    return std::max (1, (int)std::lround (256.0 * sampleRate / 44100.0));
}

BestQualitySeparator::BestQualitySeparator (bool useWorkerThread) : worker (useWorkerThread) {}

void BestQualitySeparator::prepare (double sampleRate, int maximumBlockSize)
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
    clicks.prepare (getClickBlock (sampleRate), clickContext, clickFactor,
                    std::max (blockSize, chunkSize));
    sinesMask = size - 1;
    reset();
}

void BestQualitySeparator::reset() noexcept
{
    first.reset();
    second.reset();
    clicks.reset();
    sinesIn = 0;
    sinesOut = 0;
    finishStage = 0;
}

int BestQualitySeparator::getLatency() const noexcept
{
    return first.getLatency() + second.getLatency() + clicks.getLatency();
}

int BestQualitySeparator::getLatencyAt (double sampleRate)
{
    return LearnedMaskRound::getLatencyOf (getRoundSettings (sampleRate, 0)) +
           LearnedMaskRound::getLatencyOf (getRoundSettings (sampleRate, 1)) +
           ClickStage::getLatencyOf (getClickBlock (sampleRate), clickContext);
}

std::size_t BestQualitySeparator::getMemoryBytes() const noexcept
{
    std::size_t floats = sinesDelay.size();
    for (int slot = 0; slot < 2; ++slot)
        floats += firstSines[slot].size() + firstRest[slot].size();
    return first.getMemoryBytes() + second.getMemoryBytes() + clicks.getMemoryBytes() +
           floats * sizeof (float);
}

void BestQualitySeparator::runFirstRound (void* context) noexcept
{
    auto& chunk = *static_cast<FirstRoundChunk*> (context);
    auto& owner = *chunk.owner;
    chunk.written = owner.first.process (chunk.input, owner.firstSines[chunk.slot].data(),
                                         owner.firstRest[chunk.slot].data(), chunk.numSamples);
    owner.second.analyse (owner.firstRest[chunk.slot].data(), chunk.written);
}

int BestQualitySeparator::feedSecondRound (int slot, int count, float* const* stems, int at,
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
    return clicks.process (stems, at, written, at);
}

int BestQualitySeparator::chunkAt (int offset, int numSamples) noexcept
{
    const int remaining = numSamples - offset;
    if (remaining <= edgeChunkSize)
        return remaining;
    // Leave at least an edge chunk for the end, so that the last one is short too.
    return std::min (offset == 0 ? edgeChunkSize : chunkSize, remaining - edgeChunkSize);
}

int BestQualitySeparator::process (const float* input, int numSamples, float* const* stems) noexcept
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

void BestQualitySeparator::endInput() noexcept
{
    if (finishStage != 0)
        return;
    first.endInput();
    finishStage = 1;
}

int BestQualitySeparator::drain (float* const* stems, int maxSamples) noexcept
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
            clicks.endInput();
            finishStage = 3;
            break;
        }
        for (int i = 0; i < count; ++i)
            stems[0][written + i] = sinesDelay[(size_t)((sinesOut + i) & sinesMask)];
        sinesOut += count;
        written += clicks.process (stems, written, count, written);
    }
    while (finishStage == 3 && written < maxSamples)
    {
        const int count = clicks.drain (stems, written, maxSamples - written);
        if (count == 0)
        {
            finishStage = 4;
            break;
        }
        written += count;
    }
    return written;
}
} // namespace trisep
