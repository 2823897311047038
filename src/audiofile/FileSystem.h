#pragma once

#include <juce_core/juce_core.h>

// What the tool asks of the file system beyond reading and writing files: how paths are spelt,
// the kind of object a path names, the room left on a disk, and the removal of a folder that
// must be empty and that no run holds.
// FileSystemPosix.cpp and FileSystemWindows.cpp implement it; the build picks one. Thread-safe.
namespace trisep::file_system
{

// The characters that separate folders in a path: "/" on Linux, "/\\" on Windows.
const char* folderSeparators();

// True when `path` does not depend on the folder it is taken relative to: it starts at a root
// ("/" on Linux; on Windows "/", "\\", a drive such as "C:", or any ':', which also names a
// file's alternate stream).
bool isRootedPath (const juce::String& path);

// "a pipe", "a socket" or "a device" when `file` is one of those; nullptr for a regular file, a
// folder, or a path that names nothing. Inputs that are streams are refused by name.
const char* streamKindOf (const juce::File& file);

// Free bytes for this user on the disk that holds `folder`, or -1 when unknown.
juce::int64 freeBytes (const juce::File& folder);

// Removes `folder` only if it is an empty folder that no FolderHold holds (never a file, never
// anything inside it); returns whether it did.
bool removeEmptyFolder (const juce::File& folder);

// Marks a folder as in use for as long as it lives, in this process or another: a run that
// failed and cleans up the folders it created must leave alone one that a concurrent run is
// still writing into. An empty-looking folder is no sign of disuse, as a file being written
// without a name (Linux's nameless files) does not show in it.
class FolderHold
{
public:
    FolderHold() = default;
    ~FolderHold();
    FolderHold (FolderHold&& other) noexcept : handle (other.handle) { other.handle = -1; }
    FolderHold& operator= (FolderHold&&) = delete;

    // Holds `folder`; false when no folder is there, as when it was removed before the hold took
    // (so that the caller creates it again). A folder that cannot be opened for another reason
    // (no read permission, no descriptor left) goes unheld, as before holds: true.
    bool hold (const juce::File& folder);

private:
    juce::pointer_sized_int handle = -1;
};

} // namespace trisep::file_system
