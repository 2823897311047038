#pragma once

#include <cstddef>
#include <vector>

namespace trisep
{
/** Ring-buffer delay line of a whole (or fractional) number of samples.

    `setDelay` resizes the ring and may allocate; it runs at prepare. `process` is real-time safe.
*/
class Delay
{
public:
    /** Heap memory held, in bytes. */
    std::size_t getMemoryBytes() const noexcept;
    /** Creates a line of delaySamples (raised to at least 1), filled with zeros. */
    explicit Delay (float delaySamples);

    /** Changes the delay keeping the contents: growing repeats the newest sample, shrinking
        skips the newest samples. Allocates when growing. */
    void setDelay (float delaySamples);

    /** Returns the sample delayed by the current delay. Real-time safe. */
    float process (float x) noexcept;

    /** Delays the block in place. Real-time safe. */
    void process (std::vector<float>& block) noexcept { process (block.data(), (int)block.size()); }
    void process (float* samples, int numSamples) noexcept;

    /** Zeros the ring and rewinds it. */
    void reset() noexcept;

    float getDelay() const noexcept { return delay; }
    /** Ring length, delay + 1 cells. */
    int getRingLength() const noexcept { return (int)ring.size(); }

private:
    float delay = 0.0f;
    std::vector<float> ring;
    int readPos = 0;
    int writePos = 0;
};
} // namespace trisep
