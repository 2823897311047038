#include "audiofile/SafeOutputFile.h"

#include "audiofile/DescriptorOutputStream.h"
#include "audiofile/InterruptCleanup.h"
#include "audiofile/StandardStreams.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

/** Six letters or digits, as mkstemp would choose, from a generator seeded once per thread. */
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

// Temporary files older than this are not from this run.
const time_t processStart = ::time (nullptr);

/** Removes temporary files of `fileName` in `folder` that a killed run left: our own pattern
    ".NAME.part-XXXXXX", a regular file of this user, last changed before this process started,
    and not locked. Each writer holds an exclusive flock on its temporary file for as long as it
    lives and the kernel drops it when the writer dies, however it dies; so a file that can be
    locked has no writer left. A file that fails any check is left alone. */
void removeStaleParts (const std::string& folder, const std::string& fileName)
{
    const std::string prefix = "." + fileName + ".part-";
    DIR* dir = ::opendir (folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = ::readdir (dir))
    {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.compare (0, prefix.size(), prefix) != 0)
            continue;
        const auto isSuffixChar = [] (char c) { return std::isalnum ((unsigned char)c) != 0; };
        if (!std::all_of (name.begin() + (long)prefix.size(), name.end(), isSuffixChar))
            continue;
        const std::string path = folder + "/" + name;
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

juce::String describeErrno (int code)
{
    return juce::String (std::strerror (code));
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
    const auto path = name.toStdString();
    finalPath = path;
    if (StandardStreams::isStandardOutput (target))
        return openStandardOutput (error);

    struct stat link
    {
    };
    if (::lstat (path.c_str(), &link) == 0)
    {
        struct stat object
        {
        };
        if (::stat (path.c_str(), &object) != 0)
        {
            error = name + ": is a symbolic link to a missing file";
            return false;
        }
        if (S_ISDIR (object.st_mode))
        {
            error = name + ": is a folder";
            return false;
        }
        if (S_ISFIFO (object.st_mode) || S_ISCHR (object.st_mode))
            return openStream (path, error);
        if (!S_ISREG (object.st_mode))
        {
            error = name + ": is not a regular file, a pipe or a device; refusing to replace it";
            return false;
        }
        if (!allowOverwrite)
        {
            error = name + ": already exists (use --force to overwrite)";
            return false;
        }
        if (S_ISLNK (link.st_mode) && !followLink (error))
            return false;
    }
    return openTemporary (error);
}

bool SafeOutputFile::followLink (juce::String& error)
{
    // Replace the file the link points to, in its own folder, so that the link and whatever
    // else refers to that file see the new data.
    char* resolved = ::realpath (finalPath.c_str(), nullptr);
    if (resolved == nullptr)
    {
        error = target.getFullPathName() +
                ": cannot follow the symbolic link: " + describeErrno (errno);
        return false;
    }
    finalPath = resolved;
    std::free (resolved);
    return true;
}

bool SafeOutputFile::openTemporary (juce::String& error)
{
    const auto slash = finalPath.find_last_of ('/');
    const auto folder =
        slash == std::string::npos ? std::string (".") : finalPath.substr (0, slash);
    const auto fileName = slash == std::string::npos ? finalPath : finalPath.substr (slash + 1);
    removeStaleParts (folder.empty() ? std::string ("/") : folder, fileName);
    outputFolder = folder.empty() ? std::string ("/") : folder;
    // Nameless where the file system allows it: however the process ends, even by SIGKILL, the
    // kernel frees the file and nothing is left behind. It gets its name at `commit`.
    fileDescriptor = ::open (outputFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fileDescriptor >= 0)
    {
        ::fchmod (fileDescriptor, 0666 & ~processUmask);
        return true;
    }
    if (const int code = createTemporary (folder + "/." + fileName + ".part-"); code != 0)
    {
        error = juce::String (folder.empty() ? "/" : folder) +
                ": cannot create a file there: " + describeErrno (code);
        temporaryPath.clear();
        return false;
    }
    // Held until the process ends: marks the file as in use for removeStaleParts of other runs.
    ::flock (fileDescriptor, LOCK_EX | LOCK_NB);
    ::fchmod (fileDescriptor, 0666 & ~processUmask);
    return true;
}

int SafeOutputFile::createTemporary (const std::string& prefix)
{
    // The name is registered for cleanup before the file exists: an interruption between
    // creating it and registering it (mkstemp's order) would leave it behind, and a signal may
    // arrive on any thread. Removing a name that was never created does no harm.
    for (int attempt = 0; attempt < 100 && fileDescriptor < 0; ++attempt)
    {
        temporaryPath = prefix + randomSuffix();
        cleanupSlot = InterruptCleanup::remember (temporaryPath.c_str());
        fileDescriptor =
            ::open (temporaryPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fileDescriptor < 0)
        {
            const int code = errno;
            InterruptCleanup::forget (cleanupSlot);
            cleanupSlot = -1;
            if (code != EEXIST)
                return code;
        }
    }
    return fileDescriptor < 0 ? EEXIST : 0;
}

bool SafeOutputFile::openStream (const std::string& path, juce::String& error)
{
    // No O_CREAT and no O_TRUNC: a pipe or a device is written into, never made or cut.
    // Opening a pipe waits for its reader, as any writer of a pipe does.
    fileDescriptor = ::open (path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fileDescriptor < 0)
    {
        error = target.getFullPathName() + ": cannot write to it: " + describeErrno (errno);
        return false;
    }
    streaming = true;
    return true;
}

bool SafeOutputFile::openStandardOutput (juce::String& error)
{
    if (::isatty (1))
    {
        error = "stdout: is a terminal; redirect it to a file or pipe it into another program";
        return false;
    }
    fileDescriptor = ::fcntl (1, F_DUPFD_CLOEXEC, 3);
    if (fileDescriptor < 0)
    {
        error = "stdout: cannot write to it: " + describeErrno (errno);
        return false;
    }
    streaming = true;
    // Redirected into a file from its start (`> out.wav`), the header can be finished in place.
    struct stat info
    {
    };
    const int flags = ::fcntl (fileDescriptor, F_GETFL);
    streamCanSeek = ::fstat (fileDescriptor, &info) == 0 && S_ISREG (info.st_mode) && flags >= 0 &&
                    (flags & O_APPEND) == 0 && ::lseek (fileDescriptor, 0, SEEK_CUR) == 0;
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
        const bool closed = ::close (fileDescriptor) == 0;
        fileDescriptor = -1;
        if (!closed && errno != EINTR)
        {
            error = name + ": write failed: " + describeErrno (errno);
            return false;
        }
        committed = true;
        return true;
    }
    if (::fsync (fileDescriptor) != 0)
    {
        error = name + ": write failed: " + describeErrno (errno);
        return false;
    }
    // A nameless file to be put over the target gets a hidden name first, for `rename`.
    if (temporaryPath.empty() && allowOverwrite && !nameTemporary (error))
        return false;

    // The target may have been swapped for something else while the data was written.
    struct stat now
    {
    };
    if (allowOverwrite && ::lstat (finalPath.c_str(), &now) == 0 && !S_ISREG (now.st_mode))
    {
        error = name + ": is no longer a regular file; refusing to replace it";
        return false;
    }

    // Closed only now: a nameless file exists only through its descriptor until it is linked.
    const int result = moveIntoPlace();
    const int code = errno;
    ::close (fileDescriptor);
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
    committed = true;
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
    const auto prefix = outputFolder + "/." + finalPath.substr (slash + 1) + ".part-";
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temporaryPath = prefix + randomSuffix();
        cleanupSlot = InterruptCleanup::remember (temporaryPath.c_str());
        if (::linkat (AT_FDCWD, self.c_str(), AT_FDCWD, temporaryPath.c_str(), AT_SYMLINK_FOLLOW) ==
            0)
            return true;
        const int code = errno;
        InterruptCleanup::forget (cleanupSlot);
        cleanupSlot = -1;
        temporaryPath.clear();
        if (code != EEXIST)
        {
            error = target.getFullPathName() +
                    ": cannot move the finished file into place: " + describeErrno (code);
            return false;
        }
    }
    error = target.getFullPathName() +
            ": cannot move the finished file into place: " + describeErrno (EEXIST);
    return false;
}

void SafeOutputFile::removeTemporary() noexcept
{
    if (fileDescriptor >= 0)
        ::close (fileDescriptor);
    fileDescriptor = -1;
    if (!temporaryPath.empty())
        ::unlink (temporaryPath.c_str());
    InterruptCleanup::forget (cleanupSlot);
    cleanupSlot = -1;
}
} // namespace trisep
