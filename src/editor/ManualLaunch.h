#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

// What the help button needs from the operating system: a private copy of the manual and a
// program that opens it without the host waiting for it. ManualLaunchPosix.cpp and
// ManualLaunchWindows.cpp implement it; the build picks one.
namespace trisep::manual_launch
{

// The opener used when none is given: the desktop's (xdg-open) on Linux, none on Windows, where
// the shell opens the file with the program associated with its type.
juce::String defaultOpenerCommand();

enum class Created
{
    ok,
    nameTaken,
    failed
};

// Creates the file exclusively, without following a symbolic link, readable by the owner only,
// and writes every byte. On failure nothing is left behind.
Created createPrivateFile (const juce::File& file, const void* data, size_t numBytes);

// A started opener, whose exit status has not been read yet.
struct Launch
{
    std::intptr_t handle = -1;
    bool started() const noexcept { return handle != -1; }
};

// Starts the opener on the file, or the shell's association when the command is empty. Returns
// a launch that has not started when it could not start.
Launch start (const juce::String& command, const juce::File& file);

// The opener's exit status once it has ended, without waiting; nothing while it runs.
std::optional<int> poll (const Launch& launch);

// Forgets a launch without waiting for it; the opener goes on by itself.
void release (Launch& launch);

} // namespace trisep::manual_launch
