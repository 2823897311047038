/*
 * Maps each descriptor call onto one POSIX system call, returning its result as is, so -1 and
 * errno reach the caller untouched.
 */
#include "audiofile/Descriptors.h"

#include <unistd.h>

namespace trisep::descriptors
{

long long readSome (int fd, void* data, std::size_t bytes)
{
    return ::read (fd, data, bytes);
}

long long writeSome (int fd, const void* data, std::size_t bytes)
{
    return ::write (fd, data, bytes);
}

bool seekTo (int fd, juce::int64 position)
{
    // lseek returns the new offset on success, so any non-negative value counts as moved.
    return ::lseek (fd, (off_t)position, SEEK_SET) >= 0;
}

bool flushToDisk (int fd)
{
    return ::fsync (fd) == 0;
}

bool close (int fd)
{
    return ::close (fd) == 0;
}

} // namespace trisep::descriptors
