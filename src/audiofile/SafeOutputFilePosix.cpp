#include "audiofile/SafeOutputFile.h"

#include "audiofile/InterruptCleanup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trisep
{
namespace
{
// Read once before any thread exists: umask can only be read by setting it.
const mode_t processUmask = []
{
    const mode_t mask = ::umask (0);
    ::umask (mask);
    return mask;
}();

// Temporary files older than this are not from this run.
const time_t processStart = ::time (nullptr);
} // namespace

SafeOutputFile::TargetKind SafeOutputFile::kindOfTarget() const
{
    struct stat link
    {
    };
    if (::lstat (finalPath.c_str(), &link) != 0)
        return TargetKind::missing;
    struct stat object
    {
    };
    if (::stat (finalPath.c_str(), &object) != 0)
        return TargetKind::brokenLink;
    if (S_ISDIR (object.st_mode))
        return TargetKind::folder;
    if (S_ISFIFO (object.st_mode) || S_ISCHR (object.st_mode))
        return TargetKind::stream;
    if (!S_ISREG (object.st_mode))
        return TargetKind::other;
    return S_ISLNK (link.st_mode) ? TargetKind::linkToRegularFile : TargetKind::regularFile;
}

int SafeOutputFile::resolveLink (const std::string& path, std::string& resolved)
{
    char* result = ::realpath (path.c_str(), nullptr);
    if (result == nullptr)
        return errno;
    resolved = result;
    std::free (result);
    return 0;
}

std::string SafeOutputFile::keepRoot (std::string folder)
{
    return folder.empty() ? std::string ("/") : folder;
}

/** Stale: our own pattern ".NAME.part-XXXXXX", a regular file of this user, last changed
    before this process started, and not locked. Each writer holds an exclusive flock on its
    temporary file for as long as it lives and the kernel drops it when the writer dies, however
    it dies; so a file that can be locked has no writer left. A file that fails any check is left
    alone. */
void SafeOutputFile::removeStaleParts (const std::string& folder, const std::string& fileName)
{
    const std::string prefix = temporaryPrefix (fileName);
    DIR* dir = ::opendir (folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = ::readdir (dir))
    {
        const std::string name = entry->d_name;
        if (!isTemporaryName (name, prefix))
            continue;
        const std::string path = withSeparator (folder) + name;
        const int fd = ::open (path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat info
        {
        };
        if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_uid == ::geteuid() &&
            info.st_mtime < processStart && ::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            // Unlink only what is still the file we checked and locked.
            struct stat now
            {
            };
            if (::lstat (path.c_str(), &now) == 0 && now.st_ino == info.st_ino &&
                now.st_dev == info.st_dev)
                ::unlink (path.c_str());
        }
        ::close (fd);
    }
    ::closedir (dir);
}

bool SafeOutputFile::openNameless()
{
    // Nameless where the file system allows it: however the process ends, even by SIGKILL, the
    // kernel frees the file and nothing is left behind. It gets its name at `commit`.
    fileDescriptor = ::open (outputFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fileDescriptor < 0)
        return false;
    ::fchmod (fileDescriptor, 0666 & ~processUmask);
    return true;
}

int SafeOutputFile::createExclusive (const std::string& path)
{
    const int fd = ::open (path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    // Held until the process ends: marks the file as in use for removeStaleParts of other runs.
    ::flock (fd, LOCK_EX | LOCK_NB);
    ::fchmod (fd, 0666 & ~processUmask);
    return fd;
}

bool SafeOutputFile::openStream (juce::String& error)
{
    // No O_CREAT and no O_TRUNC: a pipe or a device is written into, never made or cut.
    // Opening a pipe waits for its reader, as any writer of a pipe does.
    fileDescriptor = ::open (finalPath.c_str(), O_WRONLY | O_CLOEXEC);
    if (fileDescriptor < 0)
    {
        error = target.getFullPathName() + ": cannot write to it: " + describeErrno (errno);
        return false;
    }
    streaming = true;
    return true;
}

SafeOutputFile::StandardOutputState SafeOutputFile::standardOutputState()
{
    return ::isatty (1) ? StandardOutputState::terminal : StandardOutputState::writable;
}

int SafeOutputFile::duplicateStandardOutput()
{
    return ::fcntl (1, F_DUPFD_CLOEXEC, 3);
}

bool SafeOutputFile::writesFileFromStart (int descriptor)
{
    struct stat info
    {
    };
    const int flags = ::fcntl (descriptor, F_GETFL);
    return ::fstat (descriptor, &info) == 0 && S_ISREG (info.st_mode) && flags >= 0 &&
           (flags & O_APPEND) == 0 && ::lseek (descriptor, 0, SEEK_CUR) == 0;
}

bool SafeOutputFile::prepareMove (juce::String& error)
{
    // A nameless file to be put over the target gets a hidden name first, for `rename`.
    if (temporaryPath.empty() && allowOverwrite && !nameTemporary (error))
        return false;

    // The target may have been swapped for something else while the data was written.
    struct stat now
    {
    };
    if (allowOverwrite && ::lstat (finalPath.c_str(), &now) == 0 && !S_ISREG (now.st_mode))
    {
        error = target.getFullPathName() + ": is no longer a regular file; refusing to replace it";
        return false;
    }
    return true;
}

int SafeOutputFile::moveIntoPlace() noexcept
{
    if (temporaryPath.empty())
    {
        // Nameless, without overwrite permission: linkat never replaces. Through /proc it needs
        // no privilege, where AT_EMPTY_PATH would.
        const auto self = "/proc/self/fd/" + std::to_string (fileDescriptor);
        return ::linkat (AT_FDCWD, self.c_str(), AT_FDCWD, finalPath.c_str(), AT_SYMLINK_FOLLOW);
    }
    if (allowOverwrite)
        return std::rename (temporaryPath.c_str(), finalPath.c_str());
    int result = ::renameat2 (AT_FDCWD, temporaryPath.c_str(), AT_FDCWD, finalPath.c_str(),
                              RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS))
    {
        // File systems without RENAME_NOREPLACE: link() refuses to replace as well.
        result = ::link (temporaryPath.c_str(), finalPath.c_str());
        if (result == 0)
            ::unlink (temporaryPath.c_str());
    }
    return result;
}

bool SafeOutputFile::nameTemporary (juce::String& error)
{
    const auto self = "/proc/self/fd/" + std::to_string (fileDescriptor);
    const auto slash = finalPath.find_last_of ('/');
    const auto prefix =
        withSeparator (outputFolder) + temporaryPrefix (finalPath.substr (slash + 1));
    const int code = claimTemporaryName (prefix,
                                         [&self] (const std::string& path)
                                         {
                                             return ::linkat (AT_FDCWD, self.c_str(), AT_FDCWD,
                                                              path.c_str(), AT_SYMLINK_FOLLOW) == 0
                                                        ? 0
                                                        : errno;
                                         });
    if (code != 0)
    {
        error = target.getFullPathName() +
                ": cannot move the finished file into place: " + describeErrno (code);
        return false;
    }
    return true;
}

void SafeOutputFile::removeFile (const std::string& path) noexcept
{
    ::unlink (path.c_str());
}
} // namespace trisep
