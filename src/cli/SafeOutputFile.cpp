/*
 * Writes an output file through a hidden temporary beside the target, so the target appears only
 * when complete. open checks the target, creates the temporary with mkstemp and registers its path
 * with InterruptCleanup. createStream hands out buffered streams over the descriptor, and they all
 * share one errno flag. commit refuses if any write failed, then fsyncs, closes and renames the
 * temporary onto the target (without overwrite, only where nothing exists). An object destroyed
 * without a successful commit closes and unlinks its temporary. Streams must be destroyed or
 * flushed before commit, since bytes still in their buffers reach the file only then.
 */
#include "cli/SafeOutputFile.h"

#include "cli/InterruptCleanup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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
    // open uses this value to give the temporary the permissions a plain create would have.
    const mode_t mask = ::umask (0);
    ::umask (mask);
    return mask;
}();

juce::String describeErrno (int code)
{
    return juce::String (std::strerror (code));
}

/** Buffered writes to a file descriptor it does not own. The first failing system call's
    errno is kept in a flag shared with the SafeOutputFile, since JUCE's writers drop errors. */
class DescriptorOutputStream : public juce::OutputStream
{
public:
    DescriptorOutputStream (int descriptor, std::shared_ptr<std::atomic<int>> errorFlag)
        : fd (descriptor), error (std::move (errorFlag))
    {
        buffer.reserve (bufferBytes);
    }

    ~DescriptorOutputStream() override { flush(); }

    void flush() override
    {
        // Loops until the whole buffer is out, because write may take fewer bytes than asked. A
        // call interrupted by a signal (EINTR) is retried. Once the shared flag holds an error, no
        // further bytes are sent by this or any other stream of the same file.
        const char* data = buffer.data();
        size_t remaining = buffer.size();
        while (remaining > 0 && error->load() == 0)
        {
            const auto written = ::write (fd, data, remaining);
            if (written < 0)
            {
                if (errno == EINTR)
                    continue;
                error->store (errno);
                break;
            }
            data += written;
            remaining -= (size_t)written;
        }
        filePosition += (juce::int64)buffer.size();
        buffer.clear();
    }

    bool setPosition (juce::int64 newPosition) override
    {
        flush();
        // Pending bytes go out first, so they land at the old position rather than the new one.
        if (::lseek (fd, (off_t)newPosition, SEEK_SET) < 0)
        {
            error->store (errno);
            return false;
        }
        filePosition = newPosition;
        return true;
    }

    // Buffered bytes count, so the position is where the next written byte will go.
    juce::int64 getPosition() override { return filePosition + (juce::int64)buffer.size(); }

    bool write (const void* data, size_t numBytes) override
    {
        if (error->load() != 0)
            return false;
        // Example with the 65536-byte buffer holding 60000 bytes: a 10000-byte write would
        // overflow it, so the 60000 go out first and the 10000 are buffered. A 100000-byte write
        // flushes the buffer, is copied in whole and is flushed at once.
        if (buffer.size() + numBytes > bufferBytes)
            flush();
        if (numBytes >= bufferBytes)
        {
            buffer.assign (static_cast<const char*> (data),
                           static_cast<const char*> (data) + numBytes);
            flush();
        }
        else
        {
            buffer.insert (buffer.end(), static_cast<const char*> (data),
                           static_cast<const char*> (data) + numBytes);
        }
        // False as soon as any write so far has failed, including an earlier one whose bytes were
        // only buffered at the time.
        return error->load() == 0;
    }

private:
    static constexpr size_t bufferBytes = 1 << 16;
    int fd;
    std::shared_ptr<std::atomic<int>> error;
    std::vector<char> buffer;
    juce::int64 filePosition = 0;
};
} // namespace

SafeOutputFile::SafeOutputFile (const juce::File& targetFile, bool overwrite)
    : target (targetFile), allowOverwrite (overwrite)
{
}

SafeOutputFile::~SafeOutputFile()
{
    // A file never committed leaves nothing behind: its descriptor is closed and the temporary
    // unlinked.
    if (!committed)
        removeTemporary();
}

bool SafeOutputFile::open (juce::String& error)
{
    if (target.isDirectory())
    {
        error = target.getFullPathName() + ": is a folder";
        return false;
    }
    if (target.exists() && !allowOverwrite)
    {
        error = target.getFullPathName() + ": already exists (use --force to overwrite)";
        return false;
    }

    const auto folder = target.getParentDirectory();
    // The temporary sits in the target's own folder, named after it with a leading dot, so the
    // final rename stays within one folder. mkstemp replaces the six X's in place with a unique
    // suffix and creates the file exclusively.
    temporaryPath =
        (folder.getFullPathName() + "/." + target.getFileName() + ".part-XXXXXX").toStdString();
    fileDescriptor = ::mkstemp (temporaryPath.data());
    if (fileDescriptor < 0)
    {
        error = folder.getFullPathName() + ": cannot create a file there: " + describeErrno (errno);
        // Cleared so that removeTemporary, run by the destructor, does not unlink a path that was
        // never created.
        temporaryPath.clear();
        return false;
    }
    cleanupSlot = InterruptCleanup::remember (temporaryPath.c_str());
    ::fchmod (fileDescriptor, 0666 & ~processUmask);
    return true;
}

std::unique_ptr<juce::OutputStream> SafeOutputFile::createStream()
{
    jassert (fileDescriptor >= 0);
    return std::make_unique<DescriptorOutputStream> (fileDescriptor, writeErrno);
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
    // The data must be on disk before the rename makes the file visible under its final name.
    if (::fsync (fileDescriptor) != 0)
    {
        error = name + ": write failed: " + describeErrno (errno);
        return false;
    }
    ::close (fileDescriptor);
    fileDescriptor = -1;

    const auto finalPath = name.toStdString();
    int result = 0;
    if (allowOverwrite)
    {
        result = std::rename (temporaryPath.c_str(), finalPath.c_str());
    }
    else
    {
        // RENAME_NOREPLACE makes the rename fail with EEXIST instead of replacing a file that
        // appeared after open checked.
        result = ::renameat2 (AT_FDCWD, temporaryPath.c_str(), AT_FDCWD, finalPath.c_str(),
                              RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS))
        {
            // File systems without RENAME_NOREPLACE: link() refuses to replace as well.
            result = ::link (temporaryPath.c_str(), finalPath.c_str());
            if (result == 0)
                ::unlink (temporaryPath.c_str());
        }
    }

    // On failure the temporary stays registered and uncommitted, so the destructor removes it.
    if (result != 0)
    {
        error = errno == EEXIST
                    ? name + ": already exists (use --force to overwrite)"
                    : name + ": cannot move the finished file into place: " + describeErrno (errno);
        return false;
    }

    // After the rename the temporary path no longer names this file, so neither interrupt cleanup
    // nor the destructor may touch it.
    InterruptCleanup::forget (cleanupSlot);
    cleanupSlot = -1;
    committed = true;
    return true;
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
