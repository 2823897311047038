#pragma once

#include <juce_core/juce_core.h>

// What the tool's scratch files need from the operating system: files that no other program
// sees and that vanish however the process ends, and the temporary folder. ScratchFilesPosix.cpp
// and ScratchFilesWindows.cpp implement it; the build picks one. The descriptors are the C
// library's, read and written through Descriptors.h. Thread-safe.
namespace trisep::scratch_files
{

// Creates a file for reading and writing in `folder` that has no name (Linux: O_TMPFILE, else
// a unique name unlinked at once; Windows: a hidden file deleted when it is closed) and returns
// its descriptor, or -1 with errno set. `prefix` starts the name a file gets meanwhile.
int createNameless (const juce::File& folder, const char* prefix);

// Creates a scratch file in `folder` that this process can open again by `path` while it lives
// (Linux: a nameless file through /proc/self/fd; Windows: a hidden file removed when the process
// ends or is interrupted, and left behind only when it is killed outright). Returns its
// descriptor, or -1 with errno set.
int createReopenable (const juce::File& folder, const char* prefix, juce::File& path);

// The folder for scratch files that belong with no output: TMPDIR (else /tmp) on Linux, the
// user's temporary folder on Windows.
juce::File temporaryFolder();

} // namespace trisep::scratch_files
