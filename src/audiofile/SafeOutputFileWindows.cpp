#include "audiofile/SafeOutputFile.h"

#include "audiofile/FileSystem.h"
#include "audiofile/WindowsErrors.h"

#include <windows.h>

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <string>

namespace trisep
{
namespace
{
// A byte far past any data: an exclusive lock on it marks a temporary file as in use without
// getting in the way of the writes (Windows' locks are mandatory for the ranges they cover).
constexpr DWORD inUseOffsetHigh = 0x40000000;

std::wstring wide (const std::string& utf8)
{
    return juce::String::fromUTF8 (utf8.c_str()).toWideCharPointer();
}

// Temporary files last written before this are not from this run.
const FILETIME processStart = []
{
    FILETIME now{};
    ::GetSystemTimeAsFileTime (&now);
    return now;
}();
} // namespace

SafeOutputFile::TargetKind SafeOutputFile::kindOfTarget() const
{
    // The DOS device names (NUL, CON, COM1) name a device in every folder.
    if (file_system::streamKindOf (target) != nullptr)
        return TargetKind::stream;
    const DWORD attributes = ::GetFileAttributesW (target.getFullPathName().toWideCharPointer());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return TargetKind::missing;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return TargetKind::folder;
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? TargetKind::linkToRegularFile
                                                            : TargetKind::regularFile;
}

int SafeOutputFile::resolveLink (const std::string& path, std::string& resolved)
{
    const HANDLE h = ::CreateFileW (wide (path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    wchar_t result[32768];
    const DWORD length = h == INVALID_HANDLE_VALUE
                             ? 0
                             : ::GetFinalPathNameByHandleW (h, result, 32768, FILE_NAME_NORMALIZED);
    const auto code = ::GetLastError();
    if (h != INVALID_HANDLE_VALUE)
        ::CloseHandle (h);
    if (length == 0 || length >= 32768)
        return errnoOf (code);
    juce::String resolvedPath (result);
    // The \\?\ prefix of long paths; a link to another machine's share keeps its UNC form.
    if (resolvedPath.startsWith ("\\\\?\\UNC\\"))
        resolvedPath = "\\\\" + resolvedPath.substring (8);
    else if (resolvedPath.startsWith ("\\\\?\\"))
        resolvedPath = resolvedPath.substring (4);
    resolved = resolvedPath.toStdString();
    return 0;
}

std::string SafeOutputFile::keepRoot (std::string folder)
{
    // A drive's root keeps its separator: "C:" alone names the drive's current folder.
    if (!folder.empty() && folder.back() == ':')
        folder += "\\";
    return folder;
}

/** Stale: our own pattern ".NAME.part-XXXXXX", last written before this process started, and not
    locked. Each writer holds an exclusive lock on a byte of its temporary file for as long as it
    lives, and the system drops it when the writer dies, however it dies; so a file whose byte
    can be locked has no writer left. The file is deleted through the handle that holds the lock,
    so what is deleted is what was checked. A file that fails any check is left alone. */
void SafeOutputFile::removeStaleParts (const std::string& folder, const std::string& fileName)
{
    const std::string prefix = temporaryPrefix (fileName);
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        ::FindFirstFileW (wide (withSeparator (folder) + prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do
    {
        const std::string name = juce::String (found.cFileName).toStdString();
        if (!isTemporaryName (name, prefix))
            continue;
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
                0 ||
            ::CompareFileTime (&found.ftLastWriteTime, &processStart) >= 0)
            continue;
        const HANDLE h =
            ::CreateFileW (wide (withSeparator (folder) + name).c_str(), GENERIC_READ | DELETE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            continue;
        OVERLAPPED at{};
        at.OffsetHigh = inUseOffsetHigh;
        if (::LockFileEx (h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        {
            FILE_DISPOSITION_INFO dispose{};
            dispose.DeleteFile = TRUE;
            ::SetFileInformationByHandle (h, FileDispositionInfo, &dispose, sizeof (dispose));
        }
        ::CloseHandle (h);
    } while (::FindNextFileW (search, &found));
    ::FindClose (search);
}

bool SafeOutputFile::openNameless()
{
    // Windows has no nameless files that could be named later: a hidden temporary file beside
    // the target, renamed over it at `commit`, removed by the destructor, by InterruptCleanup on
    // Ctrl-C, or by the next run writing the same name when a run was killed outright.
    return false;
}

int SafeOutputFile::createExclusive (const std::string& path)
{
    // Shared deletion, so that the interruption handler can delete it while it is open, and the
    // rename at `commit` can move it while its lock is held.
    const HANDLE h = ::CreateFileW (wide (path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
    {
        errno = errnoOf (::GetLastError());
        return -1;
    }
    // Held until the process ends: marks the file as in use for removeStaleParts.
    OVERLAPPED at{};
    at.OffsetHigh = inUseOffsetHigh;
    ::LockFileEx (h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
    const int fd = ::_open_osfhandle ((intptr_t)h, _O_BINARY);
    if (fd < 0)
    {
        ::CloseHandle (h);
        ::DeleteFileW (wide (path).c_str());
        errno = EMFILE;
    }
    return fd;
}

bool SafeOutputFile::openStream (juce::String& error)
{
    // Linux writes into a named pipe or a device in place; Windows' named pipes are made by the
    // program that reads them, and their \\.\ paths do not survive JUCE's path handling.
    error = target.getFullPathName() +
            ": is a pipe or a device, which the Windows build does not write to; write to - "
            "(stdout) and redirect or pipe it instead";
    return false;
}

SafeOutputFile::StandardOutputState SafeOutputFile::standardOutputState()
{
    const auto handle = (HANDLE)::_get_osfhandle (1);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr)
        return StandardOutputState::closed;
    return ::GetConsoleMode (handle, &mode) ? StandardOutputState::terminal
                                            : StandardOutputState::writable;
}

int SafeOutputFile::duplicateStandardOutput()
{
    const int fd = ::_dup (1);
    if (fd >= 0)
        ::_setmode (fd, _O_BINARY);
    return fd;
}

bool SafeOutputFile::writesFileFromStart (int descriptor)
{
    return ::GetFileType ((HANDLE)::_get_osfhandle (descriptor)) == FILE_TYPE_DISK &&
           ::_lseeki64 (descriptor, 0, SEEK_CUR) == 0;
}

bool SafeOutputFile::prepareMove (juce::String& error)
{
    // No longer hidden once it has its name: cleared while the file is still ours.
    juce::ignoreUnused (error);
    const auto handle = (HANDLE)::_get_osfhandle (fileDescriptor);
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    ::SetFileInformationByHandle (handle, FileBasicInfo, &basic, sizeof (basic));
    return true;
}

int SafeOutputFile::moveIntoPlace() noexcept
{
    // Without overwrite permission MoveFileEx refuses an existing target, also one that
    // appeared while the data was written.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (allowOverwrite ? MOVEFILE_REPLACE_EXISTING : 0);
    if (::MoveFileExW (wide (temporaryPath).c_str(), wide (finalPath).c_str(), flags))
        return 0;
    // A folder in the way is refused with "access denied".
    errno = errnoOf (::GetLastError());
    return -1;
}

void SafeOutputFile::removeFile (const std::string& path) noexcept
{
    ::DeleteFileW (wide (path).c_str());
}
} // namespace trisep
