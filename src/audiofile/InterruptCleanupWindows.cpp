#include "audiofile/InterruptCleanup.h"

#include <windows.h>

#include <iterator>

namespace trisep
{
namespace
{
void endLine() noexcept
{
    DWORD written = 0;
    ::WriteFile (::GetStdHandle (STD_ERROR_HANDLE), "\n", 1, &written, nullptr);
}

// The paths are UTF-8; the wide name is built on the stack, since the handler must not
// allocate. The files are open with shared deletion, so they go as soon as their last handle
// closes, at the latest when the process ends.
void deletePath (const char* path) noexcept
{
    wchar_t wide[4096];
    if (::MultiByteToWideChar (CP_UTF8, 0, path, -1, wide, (int)std::size (wide)) > 0)
        ::DeleteFileW (wide);
}

// Runs on a thread of its own that the system starts. Returning FALSE passes the event on to
// the default handler, which ends the process (exit status STATUS_CONTROL_C_EXIT).
BOOL WINAPI onConsoleEvent (DWORD event)
{
    switch (event)
    {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        InterruptCleanup::removeAll (endLine, deletePath);
        break;
    default:
        break;
    }
    return FALSE;
}

LONG WINAPI onCrash (EXCEPTION_POINTERS*)
{
    InterruptCleanup::removeAll (endLine, deletePath);
    return EXCEPTION_CONTINUE_SEARCH;
}
} // namespace

void InterruptCleanup::install()
{
    ::SetConsoleCtrlHandler (onConsoleEvent, TRUE);
    ::SetUnhandledExceptionFilter (onCrash);
}
} // namespace trisep
