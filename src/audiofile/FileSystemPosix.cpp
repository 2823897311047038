#include "audiofile/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace trisep::file_system
{

const char* folderSeparators()
{
    return "/";
}

bool isRootedPath (const juce::String& path)
{
    return path.startsWithChar ('/');
}

const char* streamKindOf (const juce::File& file)
{
    struct stat info
    {
    };
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || S_ISREG (info.st_mode) ||
        S_ISDIR (info.st_mode))
        return nullptr;
    return S_ISFIFO (info.st_mode) ? "a pipe" : S_ISSOCK (info.st_mode) ? "a socket" : "a device";
}

juce::int64 freeBytes (const juce::File& folder)
{
    struct statvfs fs
    {
    };
    if (::statvfs (folder.getFullPathName().toRawUTF8(), &fs) != 0)
        return -1;
    return (juce::int64)fs.f_bavail * (juce::int64)fs.f_frsize;
}

bool removeEmptyFolder (const juce::File& folder)
{
    const auto* path = folder.getFullPathName().toRawUTF8();
    const int fd = ::open (path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Holders share the lock, so an exclusive one is granted only to a folder nobody holds; a
    // holder that comes while it is taken waits, then finds the folder gone. rmdir refuses a
    // folder with anything in it, hidden files included.
    const bool removed = ::flock (fd, LOCK_EX | LOCK_NB) == 0 && ::rmdir (path) == 0;
    ::close (fd);
    return removed;
}

FolderHold::~FolderHold()
{
    if (handle >= 0)
        ::close ((int)handle);
}

bool FolderHold::hold (const juce::File& folder)
{
    const auto* path = folder.getFullPathName().toRawUTF8();
    const int fd = ::open (path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT && errno != ENOTDIR;
    struct stat held
    {
    };
    struct stat named
    {
    };
    // The descriptor may name a folder removed while the lock was awaited: held only when the
    // path still leads to it.
    if (::flock (fd, LOCK_SH) != 0 || ::fstat (fd, &held) != 0 || ::stat (path, &named) != 0 ||
        held.st_dev != named.st_dev || held.st_ino != named.st_ino)
    {
        ::close (fd);
        return false;
    }
    if (handle >= 0)
        ::close ((int)handle);
    handle = fd;
    return true;
}

} // namespace trisep::file_system
