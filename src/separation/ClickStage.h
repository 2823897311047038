#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trisep
{
/** The best quality's last stage: moves the noise stem's impulses to the transients. A sample
    of the noise whose magnitude exceeds `factor` times the noise's robust scale around it (the
    median magnitude over its block of `blockSize` samples and `context` blocks on each side,
    divided by 0.6745: the standard deviation of Gaussian noise) is an impulse: a single-sample
    click that the short frames smeared under a noise floor. Blocks sit at multiples of
    blockSize from the stream's start, so the decisions do not depend on how the stream is cut.

    It streams the three stems (sines pass through, delayed alike) with a latency of
    (context + 1) * blockSize samples; `prepare` allocates, the rest does not.
    tests/separation/best_quality_oracle.py (move_clicks) is the same in numpy.
*/
class ClickStage
{
public:
    void prepare (int blockSize, int context, float factor, int maximumChunk);
    void reset() noexcept;

    /** Takes `count` samples of each stem from stems[s][at ...] and writes at most `count`
        final samples to stems[s][out ...], out <= at (in place: the input is read first).
        Returns how many were written. */
    int process (float* const* stems, int at, int count, int out) noexcept;

    void endInput() noexcept;

    /** After endInput: writes up to maxSamples remaining samples to stems[s][out ...]. */
    int drain (float* const* stems, int out, int maxSamples) noexcept;

    int getLatency() const noexcept { return (context + 1) * blockSize; }
    static int getLatencyOf (int blockSize, int context) noexcept
    {
        return (context + 1) * blockSize;
    }
    std::size_t getMemoryBytes() const noexcept;

private:
    void decideReadyBlocks() noexcept;
    void decide (std::int64_t block) noexcept;
    int emit (float* const* stems, int out, int maxSamples) noexcept;
    float& at (int stem, std::int64_t k) noexcept { return ring[stem][(size_t)(k & ringMask)]; }

    int blockSize = 256;
    int context = 4;
    float factor = 6.0f;
    std::vector<float> ring[4]; // the three stems, and the noise's magnitude as it came in
    std::int64_t ringMask = 0;
    std::vector<float> scratch;
    std::int64_t numIn = 0;
    std::int64_t numOut = 0;
    std::int64_t nextBlock = 0; // the first block not decided
    std::int64_t inputLength = -1;
};
} // namespace trisep
