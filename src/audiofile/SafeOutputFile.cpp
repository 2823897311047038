/*
 * Writes output so the target appears only when complete. open creates a temporary beside the
 * target: a nameless one from openNameless if it can, else a hidden named one registered with
 * InterruptCleanup. commit flushes it, then moves it over the target. Standard output and existing
 * pipes or devices are written directly, with no move. Calls go open, createStream, writing, then
 * commit. The destructor removes the temporary unless commit succeeded.
 */
#include "audiofile/SafeOutputFile.h"

#include "audiofile/DescriptorOutputStream.h"
#include "audiofile/Descriptors.h"
#include "audiofile/FileSystem.h"
#include "audiofile/InterruptCleanup.h"
#include "audiofile/StandardStreams.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>

namespace trisep
{
namespace
{
constexpr std::size_t suffixLength = 6;

/** Six letters or digits, as mkstemp would choose, from a generator seeded once per thread. */
std::string randomSuffix()
{
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    // sizeof counts the terminator, so the 62 characters take indices 0 to 61, hence the minus 2.
    std::uniform_int_distribution<int> pick (0, (int)sizeof (alphabet) - 2);
    std::string suffix (suffixLength, 'X');
    for (auto& c : suffix)
        c = alphabet[pick (generator)];
    return suffix;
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
    // finalPath starts as the named path; followLink may replace it with the link's target before
    // the temporary is placed beside it.
    finalPath = name.toStdString();
    if (StandardStreams::isStandardOutput (target))
        return openStandardOutput (error);

    const auto kind = kindOfTarget();
    switch (kind)
    {
    case TargetKind::missing:
        return openTemporary (error);
    case TargetKind::brokenLink:
        error = name + ": is a symbolic link to a missing file";
        return false;
    case TargetKind::folder:
        error = name + ": is a folder";
        return false;
    case TargetKind::stream:
        return openStream (error);
    case TargetKind::other:
        error = name + ": is not a regular file, a pipe or a device; refusing to replace it";
        return false;
    case TargetKind::regularFile:
    case TargetKind::linkToRegularFile:
        break;
    }
    // Only an existing regular file, or a link to one, reaches here. It is replaced only with
    // overwrite allowed.
    if (!allowOverwrite)
    {
        error = name + ": already exists (use --force to overwrite)";
        return false;
    }
    if (kind == TargetKind::linkToRegularFile && !followLink (error))
        return false;
    return openTemporary (error);
}

bool SafeOutputFile::followLink (juce::String& error)
{
    // Replace the file the link points to, in its own folder, so that the link and whatever
    // else refers to that file see the new data.
    std::string resolved;
    if (const int code = resolveLink (finalPath, resolved); code != 0)
    {
        error =
            target.getFullPathName() + ": cannot follow the symbolic link: " + describeErrno (code);
        return false;
    }
    finalPath = resolved;
    return true;
}

bool SafeOutputFile::openTemporary (juce::String& error)
{
    // Example: out/mix.wav gives folder out and names like out/.mix.wav.part-Ab3xQ9. A bare
    // mix.wav gives folder "." and ./.mix.wav.part-Ab3xQ9.
    const auto slash = finalPath.find_last_of (file_system::folderSeparators());
    const auto fileName = slash == std::string::npos ? finalPath : finalPath.substr (slash + 1);
    outputFolder =
        slash == std::string::npos ? std::string (".") : keepRoot (finalPath.substr (0, slash));
    removeStaleParts (outputFolder, fileName);
    if (openNameless())
        return true;
    const int code = claimTemporaryName (withSeparator (outputFolder) + temporaryPrefix (fileName),
                                         [this] (const std::string& path)
                                         {
                                             // A negative descriptor hands errno back. EEXIST
                                             // makes claimTemporaryName draw another suffix; any
                                             // other error ends the search.
                                             fileDescriptor = createExclusive (path);
                                             return fileDescriptor < 0 ? errno : 0;
                                         });
    if (code != 0)
    {
        error =
            juce::String (outputFolder) + ": cannot create a file there: " + describeErrno (code);
        return false;
    }
    return true;
}

int SafeOutputFile::claimTemporaryName (const std::string& prefix,
                                        const std::function<int (const std::string&)>& create)
{
    // The name is registered for cleanup before the file exists: an interruption between
    // creating it and registering it (mkstemp's order) would leave it behind, and a signal (on
    // Windows, the console's handler) may arrive on any thread. Removing a name that was never
    // created does no harm.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        // Up to 100 random names are tried, and after 100 collisions EEXIST is reported.
        temporaryPath = prefix + randomSuffix();
        cleanupSlot = InterruptCleanup::remember (temporaryPath.c_str());
        const int code = create (temporaryPath);
        if (code == 0)
            return 0;
        // A name that failed must not stay registered, or an interruption would remove a file
        // someone else created under it.
        InterruptCleanup::forget (cleanupSlot);
        cleanupSlot = -1;
        temporaryPath.clear();
        if (code != EEXIST)
            return code;
    }
    return EEXIST;
}

bool SafeOutputFile::openStandardOutput (juce::String& error)
{
    switch (standardOutputState())
    {
    case StandardOutputState::closed:
        error = "stdout: cannot write to it: it is closed";
        return false;
    case StandardOutputState::terminal:
        error = "stdout: is a terminal; redirect it to a file or pipe it into another program";
        return false;
    case StandardOutputState::writable:
        break;
    }
    fileDescriptor = duplicateStandardOutput();
    if (fileDescriptor < 0)
    {
        error = "stdout: cannot write to it: " + describeErrno (errno);
        return false;
    }
    streaming = true;
    // Redirected into a file from its start (`> out.wav`), the header can be finished in place.
    streamCanSeek = writesFileFromStart (fileDescriptor);
    return true;
}

std::unique_ptr<juce::OutputStream> SafeOutputFile::createStream()
{
    jassert (fileDescriptor >= 0);
    // Temporaries are always seekable, streamed output only when streamCanSeek. writeErrno is
    // shared with the stream, so commit and getWriteError see a failed write.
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
        // Streamed output is finished by closing it; an EINTR from close is not reported as a
        // failure.
        const bool closed = descriptors::close (fileDescriptor);
        fileDescriptor = -1;
        if (!closed && errno != EINTR)
        {
            error = name + ": write failed: " + describeErrno (errno);
            return false;
        }
        committed = true;
        return true;
    }
    // A failed flush stops the commit before any move, leaving the temporary for removeTemporary.
    if (!descriptors::flushToDisk (fileDescriptor))
    {
        error = name + ": write failed: " + describeErrno (errno);
        return false;
    }
    if (!prepareMove (error))
        return false;

    // Closed only now: a nameless file exists only through its descriptor until it is linked,
    // and a named one, still open and locked, is never taken for a killed run's by a run
    // starting meanwhile.
    const int result = moveIntoPlace();
    // errno is saved before close, which may change it. An EEXIST from the move gets the same
    // message open gives for an existing target.
    const int code = errno;
    descriptors::close (fileDescriptor);
    fileDescriptor = -1;
    if (result != 0)
    {
        error = code == EEXIST
                    ? name + ": already exists (use --force to overwrite)"
                    : name + ": cannot move the finished file into place: " + describeErrno (code);
        return false;
    }

    // After the move the temporary's name is the target's. It is unregistered and cleared, or an
    // interruption or removeTemporary would delete the finished file.
    InterruptCleanup::forget (cleanupSlot);
    cleanupSlot = -1;
    temporaryPath.clear();
    committed = true;
    return true;
}

void SafeOutputFile::removeTemporary() noexcept
{
    // Every field is reset, and forget ignores -1, so a second call does nothing more.
    if (fileDescriptor >= 0)
        descriptors::close (fileDescriptor);
    fileDescriptor = -1;
    if (!temporaryPath.empty())
        removeFile (temporaryPath);
    InterruptCleanup::forget (cleanupSlot);
    cleanupSlot = -1;
}

std::string SafeOutputFile::temporaryPrefix (const std::string& fileName)
{
    return "." + fileName + ".part-";
}

bool SafeOutputFile::isTemporaryName (const std::string& name, const std::string& prefix)
{
    // Example: prefix .mix.wav.part- matches .mix.wav.part-Ab3xQ9, but not .mix.wav.part-old or a
    // seven-character suffix. The cast keeps bytes above 127 from reaching isalnum as negative
    // values.
    if (name.size() != prefix.size() + suffixLength || name.compare (0, prefix.size(), prefix) != 0)
        return false;
    const auto isSuffixChar = [] (char c) { return std::isalnum ((unsigned char)c) != 0; };
    return std::all_of (name.begin() + (long)prefix.size(), name.end(), isSuffixChar);
}

std::string SafeOutputFile::withSeparator (const std::string& folder)
{
    const auto separators = std::string (file_system::folderSeparators());
    // A folder ending in either separator is kept, so "out/" stays "out/"; an empty folder is
    // returned as it is.
    return folder.empty() || separators.find (folder.back()) != std::string::npos
               ? folder
               : folder + (char)juce::File::getSeparatorChar();
}

juce::String SafeOutputFile::describeErrno (int code)
{
    return juce::String (std::strerror (code));
}
} // namespace trisep
