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
    // RemoveDirectory refuses a folder with anything in it, hidden files included, a file, and a
    // folder that a FolderHold has open without sharing its deletion.
    return ::RemoveDirectoryW (folder.getFullPathName().toWideCharPointer()) != 0;
}

FolderHold::~FolderHold()
{
    if (handle != -1)
        ::CloseHandle ((HANDLE)handle);
}

bool FolderHold::hold (const juce::File& folder)
{
    // Read access, not attribute access alone: only handles with data access take part in the
    // sharing check that makes another's deletion fail. A folder cannot be removed while this is
    // open, so an open that succeeds holds the folder the path names.
    const HANDLE h = ::CreateFileW (folder.getFullPathName().toWideCharPointer(),
                                    FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
    {
        const auto code = ::GetLastError();
        return code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND &&
               code != ERROR_DIRECTORY;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle (h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    {
        ::CloseHandle (h);
        return false;
    }
    if (handle != -1)
        ::CloseHandle ((HANDLE)handle);
    handle = (juce::pointer_sized_int)h;
    return true;
}

} // namespace trisep::file_system
