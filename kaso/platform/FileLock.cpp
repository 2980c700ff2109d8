#include "kaso/platform/FileLock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace kaso::platform {

FileStamp FileStamp::of(struct stat const& status)
{
    return FileStamp { status.st_dev, status.st_ino, status.st_size, int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec };
}

ErrorOr<std::optional<FileStamp>> file_stamp(std::filesystem::path const& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        int number = errno;
        if (number == ENOENT || number == ENOTDIR)
            return std::optional<FileStamp> {};
        return make_error(fmt::format("cannot inspect {}: {}", path.string(), std::strerror(number)), number);
    }
    return std::optional<FileStamp>(FileStamp::of(status));
}

namespace {

// Opens the lock file, making it when it is missing. Its folders are made (owner-only) only when
// the open found one missing: a look at the lock each frame costs one open, not a mkdir for
// every folder on the way.
int open_lock_file(std::filesystem::path const& path)
{
    auto open = [&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600); };
    int fd = open();
    if (fd >= 0 || errno != ENOENT)
        return fd;
    std::filesystem::path partial;
    for (auto const& part : path.parent_path()) {
        partial /= part;
        ::mkdir(partial.c_str(), 0700); // an existing folder is left as it is
    }
    return open();
}

}

ErrorOr<std::optional<FileLock>> FileLock::take_within(std::filesystem::path const& guarded_file, std::chrono::milliseconds wait)
{
    auto path = guarded_file;
    path += ".lock";
    int fd = open_lock_file(path);
    if (fd < 0) {
        int number = errno;
        return make_error(fmt::format("cannot open the lock file {}: {}", path.string(), std::strerror(number)), number);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return make_error(fmt::format("the lock file {} is not a regular file", path.string()));
    }
    // Polled rather than a blocking flock: a blocking call cannot be given a time limit, and
    // the waits asked for are short (a few milliseconds on the UI thread, two seconds at exit).
    auto const deadline = std::chrono::steady_clock::now() + wait;
    auto const step = std::min(std::chrono::milliseconds(1) + wait / 100, std::chrono::milliseconds(10));
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            int saved = errno;
            ::close(fd);
            return make_error(fmt::format("cannot lock {}: {}", path.string(), std::strerror(saved)), saved);
        }
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            ::close(fd);
            return std::optional<FileLock> {};
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(step, deadline - now));
    }
    return std::optional<FileLock>(FileLock(fd));
}

FileLock::FileLock(FileLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing releases the lock
}

}
