#include "audiofile/StandardStreams.h"

#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace trisep
{
StandardStreams::Connection StandardStreams::standardInputConnection()
{
    const auto handle = (HANDLE)::_get_osfhandle (0);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr)
        return Connection::closed;
    // A console, not the NUL device that _isatty also reports as a character device.
    DWORD mode = 0;
    if (::GetConsoleMode (handle, &mode))
        return Connection::terminal;
    // A redirected file is read front to back like a pipe: the system names no path that would
    // open it again, so a format that seeks is copied first.
    return Connection::stream;
}

juce::File StandardStreams::reopenStandardInput()
{
    return {};
}

void StandardStreams::useBinaryMode()
{
    ::_setmode (0, _O_BINARY);
    ::_setmode (1, _O_BINARY);
    // stdout's C stream too: the --json summary and help go through it.
    std::fflush (stdout);
}
} // namespace trisep
