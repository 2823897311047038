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

// Runs on a thread of its own that the system starts. The process then ends at once, with the
// status a shell gives a program ended by the matching signal on Linux (Ctrl-C 130, the console
// closed 129 as for SIGHUP, logoff or shutdown 143 as for SIGTERM), rather than through the
// default handler, whose status differs between Windows and Wine (which reports 0).
BOOL WINAPI onConsoleEvent (DWORD event)
{
    UINT status = 0;
    switch (event)
    {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        status = 130;
        break;
    case CTRL_CLOSE_EVENT:
        status = 129;
        break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        status = 143;
        break;
    default:
        return FALSE;
    }
    InterruptCleanup::removeAll (endLine, deletePath);
    ::TerminateProcess (::GetCurrentProcess(), status);
    return TRUE;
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
