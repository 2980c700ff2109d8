#pragma once

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "kaso/platform/Error.h"

struct stat;

namespace kaso::platform {

// Which file a path named when it was read or written: an atomic replacement always makes a new
// inode, so a different stamp means another process replaced the file.
struct FileStamp {
    dev_t device { 0 };
    ino_t inode { 0 };
    off_t size { 0 };
    int64_t modified_ns { 0 };
    bool operator==(FileStamp const&) const = default;

    static FileStamp of(struct stat const& status);
};

// The stamp of what `path` names now (the link itself for a link); none when nothing is there.
ErrorOr<std::optional<FileStamp>> file_stamp(std::filesystem::path const& path);

// An exclusive advisory lock (flock) on "<file>.lock" beside a file that is replaced atomically:
// a lock on the file itself would go with every rename, while the lock file is never replaced
// nor removed, so every process locks the same inode. Missing folders are made owner-only.
// Released when destroyed.
//
// Taking it never waits longer than it is told: another process may hold the lock for as long
// as it likes (or a file system may stall), and the UI thread must not wait on either.
class FileLock {
public:
    // What the UI thread waits at most for a lock before it leaves the write for later.
    static constexpr std::chrono::milliseconds ui_wait { 5 };

    // Takes the lock, waiting at most `wait` for another holder to let it go; none when the lock
    // is still held then. An error when the lock file cannot be made or opened.
    static ErrorOr<std::optional<FileLock>> take_within(std::filesystem::path const& guarded_file, std::chrono::milliseconds wait);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(FileLock const&) = delete;
    ~FileLock();

private:
    explicit FileLock(int fd)
        : m_fd(fd)
    {
    }
    int m_fd { -1 };
};

// A look, never waiting, at the lock that changes are pending on: `pending` lists them oldest
// first, each with its monotonic `deadline_ms`. When the lock is free now, it is taken and the
// changes are to be written under it; else `give_up` is how many of the oldest to give up, and
// why: those past their deadline while another holds the lock (`held_reason`, with the code
// ETIMEDOUT), or all of them when the lock cannot be had at all (the lock's error).
struct PendingLook {
    std::optional<FileLock> lock;
    size_t give_up { 0 };
    Error reason;
};

template<typename Pending>
PendingLook look_for_pending(std::filesystem::path const& guarded_file, Pending const& pending, uint64_t now_ms, std::string_view held_reason)
{
    auto lock = FileLock::take_within(guarded_file, std::chrono::milliseconds(0));
    if (!lock)
        return PendingLook { std::nullopt, pending.size(), std::move(lock.error()) };
    if (*lock)
        return PendingLook { std::move(*lock), 0, {} };
    // Deadlines grow with the order the changes were made in: the expired ones come first.
    size_t expired = 0;
    while (expired < pending.size() && pending[expired].deadline_ms <= now_ms)
        ++expired;
    return PendingLook { std::nullopt, expired, Error { std::string(held_reason), ETIMEDOUT } };
}

}
