#include "separation/PipelinedSeparator.h"

#include "dsp/ScopedNoDenormals.h"

#include <algorithm>

namespace trisep
{
PipelinedSeparator::PipelinedSeparator (bool useWorkerThread) : worker (useWorkerThread) {}

void PipelinedSeparator::prepare (double sampleRate, int maximumBlockSize)
{
    blockSize = std::max (1, maximumBlockSize);
    separator.reset (sampleRate);
    for (auto& b : restBuffers)
        b.assign ((size_t)chunkSize, 0.0f);
    for (auto& d : delayed)
        d.assign ((size_t)blockSize, 0.0f);
    silence.assign ((size_t)blockSize, 0.0f);
    reset();
}

void PipelinedSeparator::reset() noexcept
{
    separator.resetAt (0);
    // The output is `latency` samples late: its first `latency` samples are dropped and the
    // input is followed by `latency` zeros. No silence is needed in front: the reset stands as
    // if silence had been processed already.
    toDrop = separator.getLatency();
    silenceLeft = -1;
}

std::size_t PipelinedSeparator::getMemoryBytes() const noexcept
{
    std::size_t floats = silence.size();
    for (const auto& b : restBuffers)
        floats += b.size();
    for (const auto& d : delayed)
        floats += d.size();
    return separator.getMemoryBytes() + floats * sizeof (float);
}

void PipelinedSeparator::runStage1 (void* context) noexcept
{
    const auto& chunk = *static_cast<const Chunk*> (context);
    chunk.owner->separator.processStage1 (chunk.rest, chunk.sines, chunk.transients, chunk.noise,
                                          nullptr, chunk.numSamples);
}

void PipelinedSeparator::processDelayed (const float* input, int numSamples) noexcept
{
    const ScopedNoDenormals noDenormals;
    int index = 0;
    for (int offset = 0; offset < numSamples; offset += chunkSize, ++index)
    {
        const int count = std::min (chunkSize, numSamples - offset);
        float* const rest = restBuffers[index % 2].data();
        // Stage 1 of the previous chunk reads the other rest buffer and writes only that
        // chunk's samples of the components, so the two never touch the same memory.
        separator.processStage0 (input + offset, delayed[0].data() + offset, rest, count);
        worker.wait();
        pending = {this,
                   rest,
                   delayed[0].data() + offset,
                   delayed[1].data() + offset,
                   delayed[2].data() + offset,
                   count};
        worker.run (&runStage1, &pending);
    }
    worker.wait();
}

int PipelinedSeparator::keepAligned (int numSamples, float* const* stems) noexcept
{
    const int skip = std::min (toDrop, numSamples);
    toDrop -= skip;
    for (int s = 0; s < numStems; ++s)
        std::copy (delayed[s].begin() + skip, delayed[s].begin() + numSamples, stems[s]);
    return numSamples - skip;
}

int PipelinedSeparator::process (const float* input, int numSamples, float* const* stems) noexcept
{
    numSamples = std::min (numSamples, blockSize);
    processDelayed (input, numSamples);
    return keepAligned (numSamples, stems);
}

void PipelinedSeparator::endInput() noexcept
{
    if (silenceLeft < 0)
        silenceLeft = separator.getLatency();
}

int PipelinedSeparator::drain (float* const* stems, int maxSamples) noexcept
{
    maxSamples = std::min (maxSamples, blockSize);
    // An input shorter than the latency is still being dropped: go on until something is
    // written or the silence is used up, so that 0 means the end.
    int written = 0;
    while (written == 0 && silenceLeft > 0 && maxSamples > 0)
    {
        const int n = std::min (silenceLeft, maxSamples);
        silenceLeft -= n;
        processDelayed (silence.data(), n);
        written = keepAligned (n, stems);
    }
    return written;
}
} // namespace trisep
