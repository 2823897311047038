#pragma once

#include <cstddef>
#include <vector>

namespace trisep
{
/** Heap bytes a vector holds: its capacity, not its size, since that is what it occupies. */
template <typename T> std::size_t heapBytes (const std::vector<T>& v) noexcept
{
    return v.capacity() * sizeof (T);
}

/** The same summed over a vector of vectors, the outer one included. */
template <typename T> std::size_t heapBytes (const std::vector<std::vector<T>>& v) noexcept
{
    std::size_t bytes = v.capacity() * sizeof (std::vector<T>);
    for (const auto& inner : v)
        bytes += heapBytes (inner);
    return bytes;
}
} // namespace trisep
