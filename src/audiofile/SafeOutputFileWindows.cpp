#include "audiofile/SafeOutputFile.h"

#include "audiofile/DescriptorOutputStream.h"
#include "audiofile/FileSystem.h"
#include "audiofile/InterruptCleanup.h"
#include "audiofile/StandardStreams.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <random>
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

/** The folder followed by one separator, ready for a file name: "C:\" stays as it is. */
std::string withSeparator (const std::string& folder)
{
    return folder.empty() || folder.back() == '\\' || folder.back() == '/' ? folder : folder + "\\";
}

int errnoOf (DWORD error)
{
    switch (error)
    {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    default:
        return EIO;
    }
}

juce::String describeErrno (int code)
{
    return juce::String (std::strerror (code));
}

std::string randomSuffix()
{
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> pick (0, (int)sizeof (alphabet) - 2);
    std::string suffix (6, 'X');
    for (auto& c : suffix)
        c = alphabet[pick (generator)];
    return suffix;
}

// Temporary files last written before this are not from this run.
const FILETIME processStart = []
{
    FILETIME now{};
    ::GetSystemTimeAsFileTime (&now);
    return now;
}();

/** Removes temporary files of `fileName` in `folder` that a killed run left: our own pattern
    ".NAME.part-XXXXXX", last written before this process started, and not locked. Each writer
    holds an exclusive lock on a byte of its temporary file for as long as it lives, and the
    system drops it when the writer dies, however it dies; so a file whose byte can be locked
    has no writer left. The file is deleted through the handle that holds the lock, so what is
    deleted is what was checked. A file that fails any check is left alone. */
void removeStaleParts (const std::string& folder, const std::string& fileName)
{
    const std::string prefix = "." + fileName + ".part-";
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        ::FindFirstFileW (wide (withSeparator (folder) + prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do
    {
        const std::string name = juce::String (found.cFileName).toStdString();
        if (name.size() != prefix.size() + 6 || name.compare (0, prefix.size(), prefix) != 0)
            continue;
        const auto isSuffixChar = [] (char c) { return std::isalnum ((unsigned char)c) != 0; };
        if (!std::all_of (name.begin() + (long)prefix.size(), name.end(), isSuffixChar))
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
} // namespace

SafeOutputFile::SafeOutputFile (const juce::File& targetFile, bool overwrite)
    : target (targetFile), allowOverwrite (overwrite)
{
}

void SafeOutputFile::removeStaleTemporaries (const juce::File& target)
{
    removeStaleParts (target.getParentDirectory().getFullPathName().toStdString(),
                      target.getFileName().toStdString());
}

SafeOutputFile::~SafeOutputFile()
{
    if (!committed)
        removeTemporary();
}

bool SafeOutputFile::open (juce::String& error)
{
    const auto name = target.getFullPathName();
    finalPath = name.toStdString();
    if (StandardStreams::isStandardOutput (target))
        return openStandardOutput (error);
    // The DOS device names (NUL, CON, COM1) name a device in every folder.
    if (file_system::streamKindOf (target) != nullptr)
        return openStream (finalPath, error);
    const DWORD attributes = ::GetFileAttributesW (name.toWideCharPointer());
    if (attributes != INVALID_FILE_ATTRIBUTES)
    {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        {
            error = name + ": is a folder";
            return false;
        }
        if (!allowOverwrite)
        {
            error = name + ": already exists (use --force to overwrite)";
            return false;
        }
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !followLink (error))
            return false;
    }
    return openTemporary (error);
}

bool SafeOutputFile::followLink (juce::String& error)
{
    // Replace the file the link points to, in its own folder, so that the link and whatever
    // else refers to that file see the new data.
    const HANDLE h = ::CreateFileW (wide (finalPath).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    wchar_t resolved[32768];
    const DWORD length =
        h == INVALID_HANDLE_VALUE
            ? 0
            : ::GetFinalPathNameByHandleW (h, resolved, 32768, FILE_NAME_NORMALIZED);
    const auto code = ::GetLastError();
    if (h != INVALID_HANDLE_VALUE)
        ::CloseHandle (h);
    if (length == 0 || length >= 32768)
    {
        error = target.getFullPathName() +
                ": cannot follow the symbolic link: " + describeErrno (errnoOf (code));
        return false;
    }
    juce::String path (resolved);
    // The \\?\ prefix of long paths; a link to another machine's share keeps its UNC form.
    if (path.startsWith ("\\\\?\\UNC\\"))
        path = "\\\\" + path.substring (8);
    else if (path.startsWith ("\\\\?\\"))
        path = path.substring (4);
    finalPath = path.toStdString();
    return true;
}

bool SafeOutputFile::openTemporary (juce::String& error)
{
    const auto slash = finalPath.find_last_of ("\\/");
    auto folder = slash == std::string::npos ? std::string (".") : finalPath.substr (0, slash);
    // A drive's root keeps its separator: "C:" alone names the drive's current folder.
    if (!folder.empty() && folder.back() == ':')
        folder += "\\";
    const auto fileName = slash == std::string::npos ? finalPath : finalPath.substr (slash + 1);
    removeStaleParts (folder, fileName);
    outputFolder = folder;
    // Windows has no nameless files that could be named later: a hidden temporary file beside
    // the target, renamed over it at `commit`, removed by the destructor, by InterruptCleanup on
    // Ctrl-C, or by the next run writing the same name when a run was killed outright.
    if (const int code = createTemporary (withSeparator (folder) + "." + fileName + ".part-");
        code != 0)
    {
        error = juce::String (folder) + ": cannot create a file there: " + describeErrno (code);
        temporaryPath.clear();
        return false;
    }
    return true;
}

int SafeOutputFile::createTemporary (const std::string& prefix)
{
    // The name is registered for cleanup before the file exists, as on Linux: the console's
    // handler runs on a thread of its own at any moment.
    for (int attempt = 0; attempt < 100 && fileDescriptor < 0; ++attempt)
    {
        temporaryPath = prefix + randomSuffix();
        cleanupSlot = InterruptCleanup::remember (temporaryPath.c_str());
        // Shared deletion, so that the handler can delete it while it is open, and the rename
        // at `commit` can move it while its lock is held.
        const HANDLE h =
            ::CreateFileW (wide (temporaryPath).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (h == INVALID_HANDLE_VALUE)
        {
            const auto code = ::GetLastError();
            InterruptCleanup::forget (cleanupSlot);
            cleanupSlot = -1;
            if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS)
                return errnoOf (code);
            continue;
        }
        // Held until the process ends: marks the file as in use for removeStaleParts.
        OVERLAPPED at{};
        at.OffsetHigh = inUseOffsetHigh;
        ::LockFileEx (h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
        fileDescriptor = ::_open_osfhandle ((intptr_t)h, _O_BINARY);
        if (fileDescriptor < 0)
        {
            ::CloseHandle (h);
            ::DeleteFileW (wide (temporaryPath).c_str());
            InterruptCleanup::forget (cleanupSlot);
            cleanupSlot = -1;
            return EMFILE;
        }
    }
    return fileDescriptor < 0 ? EEXIST : 0;
}

bool SafeOutputFile::openStream (const std::string& path, juce::String& error)
{
    // Linux writes into a named pipe or a device in place; Windows' named pipes are made by the
    // program that reads them, and their \\.\ paths do not survive JUCE's path handling.
    juce::ignoreUnused (path);
    error = target.getFullPathName() +
            ": is a pipe or a device, which the Windows build does not write to; write to - "
            "(stdout) and redirect or pipe it instead";
    return false;
}

bool SafeOutputFile::openStandardOutput (juce::String& error)
{
    const auto handle = (HANDLE)::_get_osfhandle (1);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr)
    {
        error = "stdout: cannot write to it: it is closed";
        return false;
    }
    if (::GetConsoleMode (handle, &mode))
    {
        error = "stdout: is a terminal; redirect it to a file or pipe it into another program";
        return false;
    }
    fileDescriptor = ::_dup (1);
    if (fileDescriptor < 0)
    {
        error = "stdout: cannot write to it: " + describeErrno (errno);
        return false;
    }
    ::_setmode (fileDescriptor, _O_BINARY);
    streaming = true;
    // Redirected into a file from its start (`> out.wav`), the header can be finished in place.
    streamCanSeek =
        ::GetFileType (handle) == FILE_TYPE_DISK && ::_lseeki64 (fileDescriptor, 0, SEEK_CUR) == 0;
    return true;
}

std::unique_ptr<juce::OutputStream> SafeOutputFile::createStream()
{
    jassert (fileDescriptor >= 0);
    return std::make_unique<DescriptorOutputStream> (fileDescriptor, !streaming || streamCanSeek,
                                                     writeErrno);
}

juce::String SafeOutputFile::getWriteError() const
{
    const int code = writeErrno->load();
    return code != 0 ? describeErrno (code) : juce::String();
}

bool SafeOutputFile::commit (juce::String& error)
{
    const auto name = target.getFullPathName();
    if (fileDescriptor < 0)
    {
        error = name + ": nothing was written";
        return false;
    }
    if (const int code = writeErrno->load(); code != 0)
    {
        error = name + ": write failed: " + describeErrno (code);
        return false;
    }
    if (streaming)
    {
        const bool closed = ::_close (fileDescriptor) == 0;
        fileDescriptor = -1;
        if (!closed)
        {
            error = name + ": write failed: " + describeErrno (errno);
            return false;
        }
        committed = true;
        return true;
    }
    if (::_commit (fileDescriptor) != 0)
    {
        error = name + ": write failed: " + describeErrno (errno);
        return false;
    }
    // No longer hidden once it has its name: cleared while the file is still ours.
    const auto handle = (HANDLE)::_get_osfhandle (fileDescriptor);
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    ::SetFileInformationByHandle (handle, FileBasicInfo, &basic, sizeof (basic));

    // Renamed while still open and locked (its handle shares deletion): a run starting meanwhile
    // never takes it for a killed run's.
    const int result = moveIntoPlace();
    const int code = errno;
    ::_close (fileDescriptor);
    fileDescriptor = -1;
    if (result != 0)
    {
        error = code == EEXIST
                    ? name + ": already exists (use --force to overwrite)"
                    : name + ": cannot move the finished file into place: " + describeErrno (code);
        return false;
    }

    InterruptCleanup::forget (cleanupSlot);
    cleanupSlot = -1;
    temporaryPath.clear();
    committed = true;
    return true;
}

int SafeOutputFile::moveIntoPlace() noexcept
{
    // Without overwrite permission MoveFileEx refuses an existing target, also one that
    // appeared while the data was written.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (allowOverwrite ? MOVEFILE_REPLACE_EXISTING : 0);
    if (::MoveFileExW (wide (temporaryPath).c_str(), wide (finalPath).c_str(), flags))
        return 0;
    const auto code = ::GetLastError();
    // A folder in the way is refused with "access denied".
    errno = errnoOf (code);
    return -1;
}

void SafeOutputFile::removeTemporary() noexcept
{
    if (fileDescriptor >= 0)
        ::_close (fileDescriptor);
    fileDescriptor = -1;
    if (!temporaryPath.empty())
        ::DeleteFileW (wide (temporaryPath).c_str());
    InterruptCleanup::forget (cleanupSlot);
    cleanupSlot = -1;
}
} // namespace trisep
