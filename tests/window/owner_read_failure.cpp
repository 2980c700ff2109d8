// Preloaded into vexa by a window test: every read-only open of a file named "history-owner"
// fails with EIO, as on a failing disk; every other open is the C library's own.
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>

namespace {

using OpenFunction = int (*)(char const*, int, ...);

OpenFunction next_function(char const* name) { return reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, name)); }

bool is_owner_file_read(char const* path, int flags)
{
    if (!path || (flags & O_ACCMODE) != O_RDONLY)
        return false;
    char const* slash = std::strrchr(path, '/');
    return std::strcmp(slash ? slash + 1 : path, "history-owner") == 0;
}

int open_through(OpenFunction next, char const* path, int flags, va_list arguments)
{
    if (is_owner_file_read(path, flags)) {
        errno = EIO;
        return -1;
    }
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE))
        mode = static_cast<mode_t>(va_arg(arguments, int));
    return next(path, flags, mode);
}

}

extern "C" int open(char const* path, int flags, ...)
{
    static OpenFunction const next = next_function("open");
    va_list arguments;
    va_start(arguments, flags);
    int fd = open_through(next, path, flags, arguments);
    va_end(arguments);
    return fd;
}

// The same function under the name a build with 64-bit file offsets calls.
extern "C" int open64(char const* path, int flags, ...) __attribute__((alias("open")));
