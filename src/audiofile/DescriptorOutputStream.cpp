#include "audiofile/DescriptorOutputStream.h"

#include "audiofile/Descriptors.h"

#include <cerrno>
#include <cstring>

namespace trisep
{
namespace
{
/** A WAV header on its way into a stream that cannot seek back: its RIFF and data lengths are
    set to 0xFFFFFFFF, "unknown, read to the end", as programs writing WAV to a pipe leave them;
    the writer's 0 would tell a reader there is no audio. Other data is left alone. */
void markWavLengthUnknown (std::vector<char>& bytes)
{
    auto* b = reinterpret_cast<unsigned char*> (bytes.data());
    if (bytes.size() < 12 || std::memcmp (b, "RIFF", 4) != 0 || std::memcmp (b + 8, "WAVE", 4) != 0)
        return;
    std::memset (b + 4, 0xFF, 4);
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        if (std::memcmp (b + at, "data", 4) == 0)
        {
            std::memset (b + at + 4, 0xFF, 4);
            return;
        }
        const size_t size = (size_t)b[at + 4] | ((size_t)b[at + 5] << 8) |
                            ((size_t)b[at + 6] << 16) | ((size_t)b[at + 7] << 24);
        at += 8 + size + (size & 1);
    }
}
} // namespace

DescriptorOutputStream::DescriptorOutputStream (int descriptor, bool canSeek,
                                                std::shared_ptr<std::atomic<int>> errorFlag)
    : fd (descriptor), seekable (canSeek), error (std::move (errorFlag))
{
    buffer.reserve (bufferBytes);
}

DescriptorOutputStream::~DescriptorOutputStream()
{
    flush();
}

void DescriptorOutputStream::flush()
{
    if (filePosition == 0 && !seekable)
        markWavLengthUnknown (buffer);
    const char* data = buffer.data();
    size_t remaining = buffer.size();
    while (remaining > 0 && error->load() == 0)
    {
        const auto written = descriptors::writeSome (fd, data, remaining);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            error->store (errno);
            break;
        }
        data += written;
        remaining -= (size_t)written;
    }
    filePosition += (juce::int64)buffer.size();
    buffer.clear();
}

bool DescriptorOutputStream::setPosition (juce::int64 newPosition)
{
    if (newPosition == getPosition())
        return true;
    flush();
    if (!seekable)
    {
        ended = true;
        return false;
    }
    if (!descriptors::seekTo (fd, newPosition))
    {
        error->store (errno);
        return false;
    }
    filePosition = newPosition;
    return true;
}

bool DescriptorOutputStream::write (const void* data, size_t numBytes)
{
    if (error->load() != 0)
        return false;
    if (ended)
        return true;
    if (buffer.size() + numBytes > bufferBytes)
        flush();
    if (numBytes >= bufferBytes)
    {
        buffer.assign (static_cast<const char*> (data), static_cast<const char*> (data) + numBytes);
        flush();
    }
    else
    {
        buffer.insert (buffer.end(), static_cast<const char*> (data),
                       static_cast<const char*> (data) + numBytes);
    }
    return error->load() == 0;
}
} // namespace trisep
