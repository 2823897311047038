/*
 * Moves impulses out of the noise stem into the transients stem, one block at a time. process
 * copies the three stems, plus the magnitude of the incoming noise, into four power-of-two rings
 * indexed by absolute sample count. It then decides every block whose following context has
 * arrived and emits the decided samples, so output lags input. endInput fixes the length so the
 * last blocks are decided with a shortened window, and drain hands out the rest. A moved sample is
 * added to the transients and zeroed in the noise, so the sum of the stems is kept.
 */
#include "separation/ClickStage.h"

#include <algorithm>
#include <cmath>

namespace trisep
{
void ClickStage::prepare (int newBlockSize, int newContext, float newFactor, int maximumChunk)
{
    blockSize = std::max (1, newBlockSize);
    context = std::max (0, newContext);
    factor = newFactor;
    // Held: the context behind the block being decided, the blocks decided but not written, the
    // look-ahead and one chunk.
    std::int64_t size = 1;
    // With context 4, blocks of 256 and chunks of 4096, the bound is 6144 + 4096, so each ring
    // gets 16384 samples.
    while (size < (std::int64_t) (4 * (context + 2)) * blockSize + maximumChunk)
        size *= 2;
    for (auto& r : ring)
        r.assign ((size_t)size, 0.0f);
    ringMask = size - 1;
    // Room for the widest window: the block plus context blocks on each side.
    scratch.assign ((size_t)((2 * context + 1) * blockSize), 0.0f);
    reset();
}

void ClickStage::reset() noexcept
{
    numIn = 0;
    numOut = 0;
    nextBlock = 0;
    inputLength = -1;
}

std::size_t ClickStage::getMemoryBytes() const noexcept
{
    return (4 * ring[0].size() + scratch.size()) * sizeof (float);
}

int ClickStage::process (float* const* stems, int at, int count, int out) noexcept
{
    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < count; ++i)
            this->at (s, numIn + i) = stems[s][at + i];
    // The scale is taken from the noise as it came in, before any impulse left it.
    for (int i = 0; i < count; ++i)
        this->at (3, numIn + i) = std::abs (stems[2][at + i]);
    numIn += count;
    decideReadyBlocks();
    return emit (stems, out, count);
}

void ClickStage::endInput() noexcept
{
    if (inputLength < 0)
        inputLength = numIn;
    decideReadyBlocks();
}

int ClickStage::drain (float* const* stems, int out, int maxSamples) noexcept
{
    // Before endInput the remaining blocks still wait for their context, so nothing can be
    // drained.
    if (inputLength < 0)
        return 0;
    return emit (stems, out, maxSamples);
}

void ClickStage::decideReadyBlocks() noexcept
{
    for (;;)
    {
        const std::int64_t start = nextBlock * blockSize;
        // Before endInput a block waits for context whole blocks after it: with blocks of 256 and
        // context 4, block 0 is decided once 1280 samples are in.
        if (inputLength >= 0 ? start >= inputLength : numIn < (nextBlock + context + 1) * blockSize)
            return;
        decide (nextBlock++);
    }
}

void ClickStage::decide (std::int64_t block) noexcept
{
    const std::int64_t end = inputLength >= 0 ? inputLength : numIn;
    // Near the start and the end the window is clipped, so it holds fewer values.
    const std::int64_t lo = std::max<std::int64_t> (0, (block - context) * blockSize);
    const std::int64_t hi = std::min<std::int64_t> (end, (block + context + 1) * blockSize);
    const int count = (int)(hi - lo);
    for (int i = 0; i < count; ++i)
        scratch[(size_t)i] = at (3, lo + i);
    // numpy's median: the mean of the two middle values of an even count.
    const auto middle = scratch.begin() + count / 2;
    std::nth_element (scratch.begin(), middle, scratch.begin() + count);
    double median = *middle;
    // For an even count, nth_element leaves the lower middle value as the largest one before
    // middle.
    if (count % 2 == 0)
        median = 0.5 * (median + (double)*std::max_element (scratch.begin(), middle));
    // For Gaussian noise, the median of the magnitudes over 0.6745 estimates the standard
    // deviation; a zero or NaN scale moves nothing.
    const double scale = median / 0.6745;
    if (!(scale > 0.0))
        return;
    const double threshold = (double)factor * scale;
    const std::int64_t first = block * blockSize;
    const std::int64_t last = std::min<std::int64_t> (end, first + blockSize);
    for (std::int64_t k = first; k < last; ++k)
    {
        float& noise = at (2, k);
        if ((double)std::abs (noise) > threshold)
        {
            at (1, k) += noise;
            noise = 0.0f;
        }
    }
}

int ClickStage::emit (float* const* stems, int out, int maxSamples) noexcept
{
    // Only samples of decided blocks leave, and never past the length fixed by endInput.
    std::int64_t decided = nextBlock * blockSize;
    if (inputLength >= 0)
        decided = std::min (decided, inputLength);
    const int count =
        (int)std::max<std::int64_t> (0, std::min<std::int64_t> (maxSamples, decided - numOut));
    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < count; ++i)
            stems[s][out + i] = at (s, numOut + i);
    numOut += count;
    return count;
}
} // namespace trisep
