#include "editor/ManualLaunch.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trisep::manual_launch
{

namespace
{
bool writeAll (int fd, const char* bytes, size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = ::write (fd, bytes, numBytes);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0)
            return false;
        bytes += written;
        numBytes -= (size_t)written;
    }
    return true;
}

// The watcher's report when the opener could not be started or waited for, as a shell reports
// a command that cannot be executed.
constexpr int notExecuted = 127;

// Closes every descriptor from 3 up except two. Async-signal-safe (used between fork and exec):
// the opener and its watcher must not keep the host's files, sockets and devices open.
void closeDescriptorsExcept (int keepA, int keepB, int maxFd)
{
    const int low = std::min (keepA, keepB), high = std::max (keepA, keepB);
    const int ranges[3][2] = {{3, low - 1}, {low + 1, high - 1}, {high + 1, maxFd}};
    for (const auto& range : ranges)
    {
        const int first = std::max (3, range[0]);
        const int last = range[1];
        if (first > last)
            continue;
        if (::close_range ((unsigned)first, (unsigned)last, 0) != 0)
            for (int fd = first; fd <= last; ++fd)
                ::close (fd);
    }
}

// Runs in the forked watcher: starts the opener, waits for it and writes its exit status to
// statusFd. Only async-signal-safe calls, since the host's other threads did not come along.
[[noreturn]] void runWatcher (char* const* argv, int statusFd, int nullFd, int maxFd)
{
    // The host may ignore SIGCHLD (children would then vanish before waitpid sees them) or
    // block signals in its threads; the watcher and the opener start from the defaults.
    struct sigaction defaults
    {
    };
    defaults.sa_handler = SIG_DFL;
    ::sigemptyset (&defaults.sa_mask);
    ::sigaction (SIGCHLD, &defaults, nullptr);
    ::sigaction (SIGPIPE, &defaults, nullptr);
    sigset_t none;
    ::sigemptyset (&none);
    ::sigprocmask (SIG_SETMASK, &none, nullptr);
    closeDescriptorsExcept (statusFd, nullFd, maxFd);

    const pid_t opener = ::_Fork();
    if (opener == 0)
    {
        for (int fd = 0; fd <= 2; ++fd)
        {
            if (fd == nullFd)
                ::fcntl (fd, F_SETFD, 0); // keep it across exec
            else
                ::dup2 (nullFd, fd);
        }
        ::execvp (argv[0], argv);
        ::_exit (notExecuted);
    }

    int code = notExecuted;
    if (opener > 0)
    {
        int status = 0;
        pid_t waited;
        while ((waited = ::waitpid (opener, &status, 0)) < 0 && errno == EINTR)
        {
        }
        if (waited == opener)
            code = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }

    // Nobody reads any more once the editor has closed: the write then fails quietly.
    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset (&ignore.sa_mask);
    ::sigaction (SIGPIPE, &ignore, nullptr);
    ssize_t written;
    while ((written = ::write (statusFd, &code, sizeof (code))) < 0 && errno == EINTR)
    {
    }
    ::_exit (0);
}
} // namespace

juce::String defaultOpenerCommand()
{
    return "xdg-open";
}

Created createPrivateFile (const juce::File& file, const void* data, size_t numBytes)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? Created::nameTaken : Created::failed;

    const bool complete = writeAll (fd, static_cast<const char*> (data), numBytes);
    // close can report a delayed write error (for example on a network folder).
    const bool closed = ::close (fd) == 0;
    if (complete && closed)
        return Created::ok;

    ::unlink (file.getFullPathName().toRawUTF8());
    return Created::failed;
}

// The opener does not stay a child of the host: a short-lived intermediate process starts it
// and exits at once, so the opener belongs to the system's reaper from the start and never
// lingers as a zombie, whether it ends before the editor closes, after it, or after the host
// has unloaded the plug-in. Its exit status comes back through a pipe, read without blocking.
Launch start (const juce::String& opener, const juce::File& file)
{
    // Everything the children use is made here: after fork only async-signal-safe calls follow.
    std::string command = opener.toStdString();
    std::string path = file.getFullPathName().toStdString();
    char* argv[] = {command.data(), path.data(), nullptr};
    struct rlimit limit
    {
    };
    const int maxFd = ::getrlimit (RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                          ? (int)std::min<rlim_t> (limit.rlim_cur, 1 << 20) - 1
                          : 65535;

    int pipeFds[2];
    if (::pipe2 (pipeFds, O_CLOEXEC) != 0)
        return {};
    const int nullFd = ::open ("/dev/null", O_RDWR | O_CLOEXEC);
    if (nullFd < 0)
    {
        ::close (pipeFds[0]);
        ::close (pipeFds[1]);
        return {};
    }

    // The intermediate process only forks the watcher and exits. The watcher is thereby
    // orphaned at once and reaped by the system, never by the host, whenever it ends.
    const pid_t intermediate = ::fork();
    if (intermediate == 0)
    {
        const pid_t watcher = ::_Fork();
        if (watcher == 0)
            runWatcher (argv, pipeFds[1], nullFd, maxFd);
        ::_exit (watcher < 0 ? 1 : 0);
    }
    ::close (pipeFds[1]);
    ::close (nullFd);
    if (intermediate < 0)
    {
        ::close (pipeFds[0]);
        return {};
    }
    // The intermediate exits right after one fork, so this wait is short and bounded. It may
    // find nothing if the host ignores SIGCHLD; the status travels through the pipe anyway.
    int status = 0;
    while (::waitpid (intermediate, &status, 0) < 0 && errno == EINTR)
    {
    }
    ::fcntl (pipeFds[0], F_SETFL, O_NONBLOCK);
    return {(std::intptr_t)pipeFds[0]};
}

std::optional<int> poll (const Launch& launch)
{
    int code = notExecuted;
    const auto got = ::read ((int)launch.handle, &code, sizeof (code));
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return std::nullopt;
    // A pipe closed without a status means the watcher itself failed: a failure too.
    return got == (ssize_t)sizeof (code) ? code : notExecuted;
}

void release (Launch& launch)
{
    // Closing the read end is all: the watcher is not our child and finishes on its own.
    if (launch.started())
        ::close ((int)launch.handle);
    launch.handle = -1;
}

} // namespace trisep::manual_launch
