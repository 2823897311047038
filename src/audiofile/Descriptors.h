#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Reads and writes on the C library's file descriptors: the scratch files (ScratchFiles.h), the
// outputs' temporary files and standard input and output. DescriptorsPosix.cpp and
// DescriptorsWindows.cpp implement it (POSIX descriptors on Linux, the C runtime's in binary mode
// on Windows); the build picks one. Each call is one system call: on failure it returns -1 (false)
// with errno set, EINTR included. Thread-safe for different descriptors.
namespace trisep::descriptors
{

// Reads up to `bytes` into `data`; returns how many, 0 at the end.
long long readSome (int fd, void* data, std::size_t bytes);

// Writes up to `bytes` from `data`; returns how many.
long long writeSome (int fd, const void* data, std::size_t bytes);

// Moves to `position` bytes from the start.
bool seekTo (int fd, juce::int64 position);

// Flushes what was written to the disk (fsync).
bool flushToDisk (int fd);

// Closes the descriptor.
bool close (int fd);

} // namespace trisep::descriptors
