#include "audiofile/Descriptors.h"

#include <algorithm>
#include <cstdio>
#include <io.h>

namespace trisep::descriptors
{

namespace
{
// The C runtime counts bytes in an unsigned int: larger transfers go in parts, as short ones.
constexpr std::size_t largestTransfer = 1u << 30;
} // namespace

long long readSome (int fd, void* data, std::size_t bytes)
{
    return ::_read (fd, data, (unsigned)std::min (bytes, largestTransfer));
}

long long writeSome (int fd, const void* data, std::size_t bytes)
{
    return ::_write (fd, data, (unsigned)std::min (bytes, largestTransfer));
}

bool seekTo (int fd, juce::int64 position)
{
    return ::_lseeki64 (fd, position, SEEK_SET) >= 0;
}

bool flushToDisk (int fd)
{
    return ::_commit (fd) == 0;
}

bool close (int fd)
{
    return ::_close (fd) == 0;
}

} // namespace trisep::descriptors
