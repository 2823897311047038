#include "audiofile/FileSystem.h"

#include <windows.h>

namespace trisep::file_system
{

const char* folderSeparators()
{
    return "/\\";
}

bool isRootedPath (const juce::String& path)
{
    return path.startsWithChar ('/') || path.startsWithChar ('\\') || path.containsChar (':');
}

const char* streamKindOf (const juce::File& file)
{
    // The DOS device names (NUL, CON, COM1) are devices in every folder.
    const auto path = file.getFullPathName();
    const HANDLE h = ::CreateFileW (path.toWideCharPointer(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    const auto type = ::GetFileType (h);
    ::CloseHandle (h);
    return type == FILE_TYPE_PIPE ? "a pipe" : type == FILE_TYPE_CHAR ? "a device" : nullptr;
}

juce::int64 freeBytes (const juce::File& folder)
{
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW (folder.getFullPathName().toWideCharPointer(), &available, nullptr,
                                nullptr))
        return -1;
    return (juce::int64)available.QuadPart;
}

bool removeEmptyFolder (const juce::File& folder)
{
    // RemoveDirectory refuses a folder with anything in it, hidden files included, and a file.
    return ::RemoveDirectoryW (folder.getFullPathName().toWideCharPointer()) != 0;
}

} // namespace trisep::file_system
