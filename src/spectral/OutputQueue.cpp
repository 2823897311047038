/*
 * Keeps a growable ring of floats that push appends to at head + size (wrapping to index 0), that
 * peek reads from head and that pop advances.
 */
#include "spectral/OutputQueue.h"
#include "dsp/MemoryBytes.h"

#include <algorithm>

namespace trisep
{
void OutputQueue::reserve (int capacity)
{
    if (capacity <= getCapacity())
        return;

    std::vector<float> bigger ((size_t)capacity, 0.0f);
    // Copies the queued samples unwrapped to the front of the new ring, which is why head restarts
    // at 0.
    peek (bigger.data(), size);
    ring.swap (bigger);
    head = 0;
}

void OutputQueue::clear() noexcept
{
    head = 0;
    size = 0;
}

void OutputQueue::push (const float* data, int count)
{
    if (count <= 0)
        return;
    // Capacity at least doubles; from an empty ring, pushing 5 reserves max(5, 0) = 5.
    if (size + count > getCapacity())
        reserve (std::max (size + count, 2 * getCapacity()));

    const int capacity = getCapacity();
    int tail = head + size;
    // For example, with capacity 8, head 6 and size 4 the tail is 10 - 8 = 2.
    if (tail >= capacity)
        tail -= capacity;
    const int first = std::min (count, capacity - tail);
    if (data != nullptr)
    {
        std::copy_n (data, first, ring.data() + tail);
        std::copy_n (data + first, count - first, ring.data());
    }
    else
    {
        std::fill_n (ring.data() + tail, first, 0.0f);
        std::fill_n (ring.data(), count - first, 0.0f);
    }
    size += count;
}

void OutputQueue::peek (float* dest, int count) const noexcept
{
    if (count <= 0)
        return;
    const int first = std::min (count, getCapacity() - head);
    std::copy_n (ring.data() + head, first, dest);
    std::copy_n (ring.data(), count - first, dest + first);
}

void OutputQueue::pop (int count) noexcept
{
    // Popping the whole queue or more rewinds head to 0.
    if (count >= size)
    {
        clear();
        return;
    }
    if (count <= 0)
        return;
    head += count;
    if (head >= getCapacity())
        head -= getCapacity();
    size -= count;
}

std::size_t OutputQueue::getMemoryBytes() const noexcept
{
    return heapBytes (ring);
}
} // namespace trisep
