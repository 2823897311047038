#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdio>

// What the tool asks of the terminal, and where its messages are kept when a library captures
// them. ConsolePosix.cpp and ConsoleWindows.cpp implement it; the build picks one.
namespace trisep::console
{

// True when `stream` (stdout or stderr) is a terminal that a person reads: a console window on
// Windows, not the NUL device. Thread-safe.
bool isTerminal (std::FILE* stream);

// The width in columns of the terminal `stream` is shown in, or 0 when it is none or unknown.
// Thread-safe.
int columns (std::FILE* stream);

// A stdio stream whose text is read back whole: in memory on Linux (open_memstream), in a
// temporary file deleted when closed on Windows. One thread at a time.
class TextBuffer
{
public:
    // Throws std::bad_alloc when no stream can be made.
    TextBuffer();
    ~TextBuffer();
    TextBuffer (const TextBuffer&) = delete;
    TextBuffer& operator= (const TextBuffer&) = delete;

    std::FILE* getFile() const noexcept { return file; }

    // Everything written so far, as UTF-8.
    juce::String getText();

private:
    std::FILE* file = nullptr;
    char* text = nullptr;
    std::size_t size = 0;
};

} // namespace trisep::console
