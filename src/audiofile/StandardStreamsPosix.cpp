#include "audiofile/StandardStreams.h"

#include <sys/stat.h>
#include <unistd.h>

namespace trisep
{
StandardStreams::Connection StandardStreams::standardInputConnection()
{
    struct stat input
    {
    };
    if (::fstat (0, &input) != 0)
        return Connection::closed;
    // A redirected file is read as any file: it can seek, so nothing needs copying.
    if (S_ISREG (input.st_mode))
        return Connection::reopenableFile;
    return ::isatty (0) ? Connection::terminal : Connection::stream;
}

juce::File StandardStreams::reopenStandardInput()
{
    return juce::File ("/proc/self/fd/0");
}

void StandardStreams::useBinaryMode() {}
} // namespace trisep
