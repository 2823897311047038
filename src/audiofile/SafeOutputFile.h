#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace trisep
{
/** An output file that appears under its final name only once it is complete.

    For a new or regular file, the data goes to a file without a name in the target's folder
    (O_TMPFILE), which `commit` flushes to disk and links into place, so that a process killed
    outright leaves nothing behind. Where the file system refuses nameless files, a hidden
    temporary file ".NAME.part-XXXXXX" takes its place, renamed at `commit` (one file system, so
    atomic); later runs remove those a killed run left (removeStaleParts). Without overwrite
   permission an existing target is never replaced, even if it appears while the data is being
   written. The temporary file is removed by the destructor when not committed, and by
   InterruptCleanup when the process is interrupted.

    A symbolic link is followed: the file it points to is replaced atomically, the link stays.
    A named pipe or a character device (a terminal, /dev/null, /dev/stdout on a pipe) receives
    the data as a stream, written in place; such a stream cannot seek, so a header that its
    writer would patch at the end keeps what it said at the start. A folder or any other kind
    of file is refused: nothing that is not a regular file is ever renamed over or unlinked.
    Standard output (StandardStreams) is written in place like a pipe; redirected into a file,
    it can seek, so headers are finished there. A WAV header going into a stream that cannot
    seek says "length unknown" (0xFFFFFFFF), as other programs writing WAV to a pipe do.

    That is the POSIX implementation (SafeOutputFilePosix.cpp); what does not depend on the
    platform is in SafeOutputFile.cpp. On Windows (SafeOutputFileWindows.cpp) there are no
    nameless files: the data goes to the hidden temporary file, locked while its writer lives,
    which `commit` renames with MoveFileEx, replacing the target only with overwrite
    permission; a pipe or a device is refused as an output (stdout is written as on Linux). Use from
   one thread at a time.
*/
class SafeOutputFile
{
public:
    /** Prepares to write `target`; replaces an existing file only if `allowOverwrite`. */
    SafeOutputFile (const juce::File& target, bool allowOverwrite);

    /** Removes what killed runs left of `target` where nameless files could not be used: its
        hidden temporary files of this user, older than this process and not in use. */
    static void removeStaleTemporaries (const juce::File& target);

    /** Removes the temporary file unless committed. */
    ~SafeOutputFile();

    /** Checks the target and creates the temporary file. On failure returns false and sets
        `error` to a one-line reason. */
    bool open (juce::String& error);

    /** A stream writing into the temporary file; call once, after a successful `open`. The
        stream must be destroyed before `commit`. */
    std::unique_ptr<juce::OutputStream> createStream();

    /** Flushes the data to disk and moves the temporary file to the target name. Returns false
        with a reason on a write error or when the target appeared meanwhile. */
    bool commit (juce::String& error);

    /** The reason of the first failed write into the temporary file, or an empty string. */
    juce::String getWriteError() const;

    /** The final path. */
    const juce::File& getTarget() const noexcept { return target; }

    /** The folder the output is written in (the folder a symbolic link's file is in), after a
        successful `open` of a file; empty for a stream. */
    juce::String getFolder() const { return juce::String (outputFolder); }

    /** True after `open` when the target is a pipe, a device or stdout, written in place. */
    bool isStream() const noexcept { return streaming; }

    /** True after `open` when the target is a stream that cannot seek back to a header. */
    bool isForwardOnly() const noexcept { return streaming && !streamCanSeek; }

private:
    // What does not depend on the platform (SafeOutputFile.cpp).

    /** Points `finalPath` from a symbolic link to the file it resolves to. */
    bool followLink (juce::String& error);
    /** Creates the temporary file next to `finalPath`, after removing stale ones there. */
    bool openTemporary (juce::String& error);
    /** Gives the temporary file a fresh name starting with `prefix`, registered for cleanup
        before `create` makes anything under it; `create` returns 0 or an errno. Returns 0, or the
        errno that stopped it (EEXIST when every name tried was taken). */
    int claimTemporaryName (const std::string& prefix,
                            const std::function<int (const std::string& path)>& create);
    bool openStandardOutput (juce::String& error);
    void removeTemporary() noexcept;
    /** ".NAME.part-": how the names of the temporary files of `fileName` start. */
    static std::string temporaryPrefix (const std::string& fileName);
    /** True for `name` made of `prefix` and a suffix as claimTemporaryName chooses it. */
    static bool isTemporaryName (const std::string& name, const std::string& prefix);
    /** `folder` followed by one separator, ready for a file name: "/" and "C:\" stay as they
        are. */
    static std::string withSeparator (const std::string& folder);
    static juce::String describeErrno (int code);

    // The platform's primitives (SafeOutputFilePosix.cpp, SafeOutputFileWindows.cpp; the build
    // picks one).

    /** What the target names, for `open` to decide on. */
    enum class TargetKind
    {
        missing,
        regularFile,
        linkToRegularFile,
        brokenLink,
        folder,
        stream, // a pipe or a device
        other
    };
    TargetKind kindOfTarget() const;
    /** The path that the symbolic link `path` resolves to; returns 0, or an errno. */
    static int resolveLink (const std::string& path, std::string& resolved);
    /** A folder cut from a path before its last separator, made to name that folder: the root
        stays a root. */
    static std::string keepRoot (std::string folder);
    /** Removes what killed runs left of `fileName` in `folder`: its temporary files older than
        this process and not in use (on Linux, only this user's). */
    static void removeStaleParts (const std::string& folder, const std::string& fileName);
    /** Opens a file without a name in `outputFolder`, where the system has such files. */
    bool openNameless();
    /** Creates a new file at `path` (failing if anything is there), marked as in use for
        removeStaleParts of other runs; returns its descriptor, or -1 with errno set. */
    static int createExclusive (const std::string& path);
    /** Opens the pipe or device at `finalPath` for writing in place. */
    bool openStream (juce::String& error);
    enum class StandardOutputState
    {
        writable,
        closed,
        terminal
    };
    static StandardOutputState standardOutputState();
    /** A descriptor of its own on standard output, writing bytes unchanged; -1 with errno set. */
    static int duplicateStandardOutput();
    /** True when `descriptor` is a regular file that is being written from its start. */
    static bool writesFileFromStart (int descriptor);
    /** What comes between flushing the finished file and moving it into place. */
    bool prepareMove (juce::String& error);
    /** Puts the finished file under the final name: linked (a nameless file), renamed over the
        target, or renamed only where none exists. Returns 0, or -1 with errno set. */
    int moveIntoPlace() noexcept;
    static void removeFile (const std::string& path) noexcept;
    /** Gives a nameless file that is to replace the target a hidden name, for `rename`
        (POSIX only: Windows has no nameless files). */
    bool nameTemporary (juce::String& error);

    juce::File target;
    /** Where the data really lands: the target, or the file a symbolic link points to. */
    std::string finalPath;
    bool allowOverwrite;
    bool streaming = false;
    bool streamCanSeek = false; // stdout redirected into a regular file
    std::string outputFolder;
    std::string temporaryPath; // empty while the file has no name
    int fileDescriptor = -1;
    int cleanupSlot = -1;
    bool committed = false;
    std::shared_ptr<std::atomic<int>> writeErrno = std::make_shared<std::atomic<int>> (0);

    JUCE_DECLARE_NON_COPYABLE (SafeOutputFile)
};
} // namespace trisep
