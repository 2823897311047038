#pragma once

#include <algorithm>
#include <vector>

namespace trisep
{
/** A ring of samples with one read and one write position.

    Every operation wraps around the end of the ring at most once, so a count must not exceed
    the ring size. `setSize` allocates (prepare time); everything else is real-time safe.
*/
template <typename T> class CircularBuffer
{
public:
    /** Resizes the ring to size zeroed cells and rewinds both positions. Allocates. */
    void setSize (int size)
    {
        samples.assign ((size_t)std::max (size, 1), T{});
        readPosition = 0;
        writePosition = 0;
    }

    /** Zeros every cell and rewinds both positions. */
    void clear() noexcept
    {
        std::fill (samples.begin(), samples.end(), T{});
        readPosition = 0;
        writePosition = 0;
    }

    /** Copies count values in at the write position and moves it on. */
    void write (const T* data, int count) noexcept
    {
        copyIn (writePosition, data, count);
        writePosition = wrap (writePosition + count);
    }

    /** Writes count zeros at the write position and moves it on. */
    void writeZeros (int count) noexcept
    {
        const int first = std::min (count, getSize() - writePosition);
        std::fill_n (samples.data() + writePosition, first, T{});
        std::fill_n (samples.data(), count - first, T{});
        writePosition = wrap (writePosition + count);
    }

    /** Copies count values out from the read position; no position moves. */
    void read (T* dest, int count) const noexcept
    {
        const int first = std::min (count, getSize() - readPosition);
        std::copy_n (samples.data() + readPosition, first, dest);
        std::copy_n (samples.data(), count - first, dest + first);
    }

    /** Copies count values in at the read position; no position moves. */
    void overwrite (const T* src, int count) noexcept { copyIn (readPosition, src, count); }

    /** For count cells from the read position: frame[i] = frame[i] * window[i] + cell, and the
        cell takes the new frame[i]; no position moves. One pass for what windowing, `read`,
        adding and `overwrite` would do in four. */
    void accumulateWindowed (T* frame, const T* window, int count) noexcept
    {
        const int first = std::min (count, getSize() - readPosition);
        accumulateRun (frame, window, samples.data() + readPosition, first);
        accumulateRun (frame + first, window + first, samples.data(), count - first);
    }

    /** Moves the read position on by count. */
    void advanceRead (int count) noexcept { readPosition = wrap (readPosition + count); }

    /** Values written and not yet passed by the read position. */
    int getNumAvailable() const noexcept
    {
        const int d = writePosition - readPosition;
        return d < 0 ? d + getSize() : d;
    }

    /** Ring length in cells. */
    int getSize() const noexcept { return (int)samples.size(); }

private:
    static void accumulateRun (T* frame, const T* window, T* cells, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const T sum = frame[i] * window[i] + cells[i];
            frame[i] = sum;
            cells[i] = sum;
        }
    }

    int wrap (int position) const noexcept { return position % getSize(); }

    void copyIn (int position, const T* src, int count) noexcept
    {
        const int first = std::min (count, getSize() - position);
        std::copy_n (src, first, samples.data() + position);
        std::copy_n (src + first, count - first, samples.data());
    }

    std::vector<T> samples;
    int readPosition = 0;
    int writePosition = 0;
};
} // namespace trisep
