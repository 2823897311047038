/*
 * Installs one handler for interruption and crash signals. It removes the registered files, then
 * lets the signal end the process as it would have.
 */
#include "audiofile/InterruptCleanup.h"

#include <csignal>
#include <initializer_list>
#include <unistd.h>

namespace trisep
{
namespace
{
void endLine() noexcept
{
    const char newline = '\n';
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, &newline, 1);
}

void unlinkPath (const char* path) noexcept
{
    ::unlink (path);
}

void removeRememberedFiles (int signalNumber)
{
    InterruptCleanup::removeAll (endLine, unlinkPath);
    // With the default action restored, raising the signal again ends the process by that signal,
    // so a shell reports e.g. 130 for SIGINT.
    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}
} // namespace

void InterruptCleanup::install()
{
    struct sigaction action
    {
    };
    action.sa_handler = removeRememberedFiles;
    sigemptyset (&action.sa_mask);
    action.sa_flags = (int)SA_RESETHAND;

    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL})
        sigaction (sig, &action, nullptr);
}
} // namespace trisep
