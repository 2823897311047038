/*
 * POSIX side of the console interface: the terminal checks use isatty and the TIOCGWINSZ ioctl,
 * and TextBuffer writes into a memory stream.
 */
#include "cli/Console.h"

#include <cstdlib>
#include <new>
#include <sys/ioctl.h>
#include <unistd.h>

namespace trisep::console
{

bool isTerminal (std::FILE* stream)
{
    return ::isatty (fileno (stream)) != 0;
}

int columns (std::FILE* stream)
{
    winsize size{};
    return ::ioctl (fileno (stream), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

TextBuffer::TextBuffer() : file (open_memstream (&text, &size))
{
    if (file == nullptr)
        throw std::bad_alloc();
}

TextBuffer::~TextBuffer()
{
    std::fclose (file);
    std::free (text);
}

juce::String TextBuffer::getText()
{
    // open_memstream updates text and size only on flush or close, so the flush must come first.
    std::fflush (file);
    return juce::String::fromUTF8 (text, (int)size);
}

} // namespace trisep::console
