#include "editor/ManualLaunch.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>

namespace trisep::manual_launch
{

namespace
{
// A launch that has already ended well: the shell handed the file to an opener that it does not
// let us watch (a viewer already running takes the document over, for example).
constexpr std::intptr_t handedOver = 0;
// As a shell reports a command that cannot be executed.
constexpr int notExecuted = 127;
} // namespace

juce::String defaultOpenerCommand()
{
    return {};
}

Created createPrivateFile (const juce::File& file, const void* data, size_t numBytes)
{
    // CREATE_NEW fails on any existing name, and with FILE_FLAG_OPEN_REPARSE_POINT a symbolic
    // link counts as one rather than being followed. The temporary folder is the user's own, so
    // the file's inherited rights are the owner's.
    const auto path = file.getFullPathName();
    const HANDLE h = ::CreateFileW (path.toWideCharPointer(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
    {
        const auto error = ::GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Created::nameTaken
                                                                           : Created::failed;
    }

    auto* bytes = static_cast<const char*> (data);
    bool complete = true;
    while (numBytes > 0 && complete)
    {
        DWORD written = 0;
        const auto chunk = (DWORD)std::min<size_t> (numBytes, 1u << 30);
        complete = ::WriteFile (h, bytes, chunk, &written, nullptr) && written > 0;
        bytes += written;
        numBytes -= written;
    }
    const bool closed = ::CloseHandle (h) != 0;
    if (complete && closed)
        return Created::ok;
    ::DeleteFileW (path.toWideCharPointer());
    return Created::failed;
}

Launch start (const juce::String& command, const juce::File& file)
{
    // With no command, the shell opens the file as a double click would; a command gets the
    // file as its one argument. Either way no console window and no error dialog of the shell:
    // the editor shows its own.
    const auto path = file.getFullPathName();
    const auto quoted = "\"" + path + "\"";
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof (info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = command.isEmpty() ? path.toWideCharPointer() : command.toWideCharPointer();
    info.lpParameters = command.isEmpty() ? nullptr : quoted.toWideCharPointer();
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW (&info))
        return {};
    return {info.hProcess == nullptr ? handedOver : (std::intptr_t)info.hProcess};
}

std::optional<int> poll (const Launch& launch)
{
    if (launch.handle == handedOver)
        return 0;
    const auto process = (HANDLE)launch.handle;
    if (::WaitForSingleObject (process, 0) == WAIT_TIMEOUT)
        return std::nullopt;
    DWORD code = notExecuted;
    return ::GetExitCodeProcess (process, &code) ? (int)code : notExecuted;
}

void release (Launch& launch)
{
    if (launch.started() && launch.handle != handedOver)
        ::CloseHandle ((HANDLE)launch.handle);
    launch.handle = -1;
}

} // namespace trisep::manual_launch
