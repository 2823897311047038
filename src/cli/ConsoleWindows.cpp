/*
 * Windows side of the console interface: the terminal checks ask the console API about the
 * stream's OS handle, and TextBuffer writes to a temporary file that getText reads back by
 * rewinding.
 */
#include "cli/Console.h"

#include <windows.h>

#include <algorithm>
#include <io.h>
#include <new>
#include <vector>

namespace trisep::console
{

namespace
{
HANDLE handleOf (std::FILE* stream)
{
    return (HANDLE)::_get_osfhandle (_fileno (stream));
}
} // namespace

bool isTerminal (std::FILE* stream)
{
    DWORD mode = 0;
    return ::GetConsoleMode (handleOf (stream), &mode) != 0;
}

int columns (std::FILE* stream)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo (handleOf (stream), &info))
        return 0;
    // The bounds are inclusive: Left 0 and Right 79 give 80 columns.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

TextBuffer::TextBuffer()
{
    // 'D': the C runtime deletes the file when the stream is closed.
    const auto path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("trisep-messages", ".txt", false);
    file = ::_wfopen (path.getFullPathName().toWideCharPointer(), L"w+bD");
    if (file == nullptr)
        throw std::bad_alloc();
}

TextBuffer::~TextBuffer()
{
    std::fclose (file);
}

juce::String TextBuffer::getText()
{
    std::fflush (file);
    const long end = std::ftell (file);
    // A failed ftell returns -1, which is clamped to an empty read.
    std::vector<char> bytes ((size_t)std::max (end, 0L));
    std::rewind (file);
    const auto got = std::fread (bytes.data(), 1, bytes.size(), file);
    // Returns to the end so that later writes append after the text instead of overwriting it.
    std::fseek (file, end, SEEK_SET);
    return juce::String::fromUTF8 (bytes.data(), (int)got);
}

} // namespace trisep::console
