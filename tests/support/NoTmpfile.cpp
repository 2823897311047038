// Loaded into the tool with LD_PRELOAD by tests: open() with O_TMPFILE fails with EOPNOTSUPP, as
// on a file system without nameless files (vfat, some network file systems), so that the tool's
// fallback to named temporary files runs on any machine.
#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>

namespace
{
using OpenFunction = int (*) (const char*, int, ...);

int openUnlessNameless (const char* symbol, const char* path, int flags, mode_t mode)
{
    if ((flags & O_TMPFILE) == O_TMPFILE)
    {
        errno = EOPNOTSUPP;
        return -1;
    }
    const auto real = reinterpret_cast<OpenFunction> (::dlsym (RTLD_NEXT, symbol));
    return real (path, flags, mode);
}

mode_t modeOf (int flags, va_list args)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg (args, mode_t) : 0;
}
} // namespace

extern "C" int open (const char* path, int flags, ...)
{
    va_list args;
    va_start (args, flags);
    const auto mode = modeOf (flags, args);
    va_end (args);
    return openUnlessNameless ("open", path, flags, mode);
}

extern "C" int open64 (const char* path, int flags, ...)
{
    va_list args;
    va_start (args, flags);
    const auto mode = modeOf (flags, args);
    va_end (args);
    return openUnlessNameless ("open64", path, flags, mode);
}
