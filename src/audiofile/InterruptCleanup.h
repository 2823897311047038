#pragma once

namespace trisep
{
/** Removes half-written temporary files when the process is interrupted or crashes.

    Paths are kept in a fixed table that a signal handler can walk without allocating. On
    Linux (InterruptCleanupPosix.cpp), on SIGINT, SIGTERM, SIGHUP, SIGQUIT and the crash
    signals it unlinks every registered path, restores the default action and raises the signal
    again, so the exit status still tells how the process ended. On Windows
    (InterruptCleanupWindows.cpp) a console control handler does the same on Ctrl-C, Ctrl-Break
    and the console's closing, then ends the process with the status of the matching signal on
    Linux (Ctrl-C: 130); an unhandled-exception filter removes them on a crash. The build picks
    one. All functions are thread-safe.
*/
class InterruptCleanup
{
public:
    /** Installs the signal handlers; call once from main before any file is opened. */
    static void install();

    /** Registers a path to remove on interruption. Returns a slot number for `forget`, or -1
        when the table is full or the path is too long (the file is then not cleaned up). */
    static int remember (const char* path) noexcept;

    /** Stops watching the slot returned by `remember` (ignores -1). */
    static void forget (int slot) noexcept;

    /** Tells whether stderr's last line is unfinished (a progress bar is drawn on it): an
        interruption then ends that line first, so the shell's prompt starts on its own. */
    static void setStderrLineOpen (bool open) noexcept;

    /** For the platform's handler: calls `remove` on every registered path, without
        allocating, after ending stderr's open line with `endLine`. */
    static void removeAll (void (*endLine)() noexcept,
                           void (*remove) (const char* path) noexcept) noexcept;
};
} // namespace trisep
