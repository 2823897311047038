#pragma once

#include "dsp/MemoryBytes.h"

#include <algorithm>
#include <vector>

namespace trisep
{
/** A fixed-length ring of the last L frames, always full (zero frames stand in for frames not
    seen yet). item(0) is the oldest, item(L - 1) the newest.

    `reset` allocates; `push`, `advance` and `item` are real-time safe.
*/
template <typename T> class FrameHistory
{
public:
    /** Holds length zero frames of frameSize values each. Allocates. */
    void reset (int length, int frameSize)
    {
        frames.assign ((size_t)std::max (length, 1), std::vector<T> ((size_t)frameSize));
        start = 0;
    }

    /** Zeros every frame, as a history that has seen only silent frames. Real-time safe. */
    void clear() noexcept
    {
        for (auto& frame : frames)
            std::fill (frame.begin(), frame.end(), T{});
        start = 0;
    }

    /** Copies frame over the oldest frame, which becomes the newest. frame must have the
        frame size. */
    void push (const std::vector<T>& frame) noexcept
    {
        std::copy (frame.begin(), frame.end(), frames[(size_t)start].begin());
        if (++start == size())
            start = 0;
    }

    /** Makes the oldest frame the newest and returns it to be overwritten in place: a push
        without the copy. */
    std::vector<T>& advance() noexcept
    {
        std::vector<T>& frame = frames[(size_t)start];
        if (++start == size())
            start = 0;
        return frame;
    }

    /** Frame i, counted from the oldest. */
    const std::vector<T>& item (int i) const noexcept
    {
        int k = start + i;
        if (k >= size())
            k -= size();
        return frames[(size_t)k];
    }

    /** Number of frames L. */
    int size() const noexcept { return (int)frames.size(); }

    /** Heap memory held, in bytes. */
    std::size_t getMemoryBytes() const noexcept { return heapBytes (frames); }

private:
    std::vector<std::vector<T>> frames;
    int start = 0;
};
} // namespace trisep
