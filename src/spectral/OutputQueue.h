#pragma once

#include <cstddef>
#include <vector>

namespace trisep
{
/** First-in first-out queue of finished output samples, held in a ring.

    `reserve` allocates at prepare time. `push` allocates only when the queue would overflow its
    reserved capacity, which an owner that consumes every block within the block size it
    reserved for never causes. Everything else is real-time safe.
*/
class OutputQueue
{
public:
    /** Heap memory held, in bytes. */
    std::size_t getMemoryBytes() const noexcept;
    /** Makes room for at least capacity samples, keeping the contents. Allocates. */
    void reserve (int capacity);

    /** Empties the queue. */
    void clear() noexcept;

    /** Appends count samples (count zeros when data is null). */
    void push (const float* data, int count);

    /** Copies the first count samples (count must not exceed getSize()). */
    void peek (float* dest, int count) const noexcept;

    /** Removes the first count samples; the whole queue when it holds fewer. */
    void pop (int count) noexcept;

    /** Number of samples queued. */
    int getSize() const noexcept { return size; }

    /** Samples the queue holds without growing. */
    int getCapacity() const noexcept { return (int)ring.size(); }

private:
    std::vector<float> ring;
    int head = 0;
    int size = 0;
};
} // namespace trisep
