/*
 * Reads the history file only after checking what the path names, and hands a missing history file
 * the one other history file in its folder. read_history_file checks the entry with lstat and then
 * again on the open descriptor, so that a link or a swapped file is refused. It also forces mode
 * 0600 and reads at most history_file_limit bytes. take_over_lone_history scans the folder for
 * names that look like history files and renames the only usable one into place while holding its
 * lock.
 */
#include "src/history/HistoryFile.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "kaso/platform/Log.h"

namespace vexa {

namespace {

HistoryFileError other(std::string message) { return HistoryFileError { .message = std::move(message), .permission_denied = false }; }
HistoryFileError denied(std::string message) { return HistoryFileError { .message = std::move(message), .permission_denied = true }; }

FileStamp stamp_from(struct stat const& status) { return FileStamp::of(status); }

// Closes the descriptor when it goes out of scope.
struct FileDescriptor {
    int fd { -1 };
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

}

// Only EACCES and EPERM mark an error as permission denied; any other number, such as ENOENT,
// gives an ordinary error.
HistoryFileError os_error(int number)
{
    return HistoryFileError { fmt::format("{} (os error {})", std::strerror(number), number), number == EACCES || number == EPERM };
}

HistoryFileResult<HistoryFileBytes> read_history_file(std::filesystem::path const& path)
{
    struct stat before {};
    // lstat looks at the entry itself, so a symbolic link fails S_ISREG instead of being followed.
    if (::lstat(path.c_str(), &before) != 0)
        return std::unexpected(os_error(errno));
    if (!S_ISREG(before.st_mode))
        return std::unexpected(other("history target is not a regular file"));
    if (before.st_uid != ::geteuid())
        return std::unexpected(denied("history file is not owned by the current user"));
    if (static_cast<uint64_t>(before.st_size) > history_file_limit)
        return std::unexpected(other("history file exceeds size limit"));

    // O_NONBLOCK: a FIFO swapped in after the lstat must not block start-up; fstat refuses it.
    FileDescriptor file { ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) };
    if (file.fd < 0)
        return std::unexpected(os_error(errno));
    struct stat opened {};
    if (::fstat(file.fd, &opened) != 0)
        return std::unexpected(os_error(errno));
    // Device and inode must match the lstat result, so a file swapped in between the lstat and the
    // open is refused.
    if (!S_ISREG(opened.st_mode) || static_cast<uint64_t>(opened.st_size) > history_file_limit || opened.st_uid != ::geteuid()
        || opened.st_dev != before.st_dev || opened.st_ino != before.st_ino)
        return std::unexpected(other("history target changed while opening"));

    if ((opened.st_mode & 0777) != 0600) {
        if (::fchmod(file.fd, 0600) != 0)
            return std::unexpected(os_error(errno));
        // The mode is read again after fchmod, because a successful call is only trusted once the
        // bits read back as 0600.
        if (::fstat(file.fd, &opened) != 0)
            return std::unexpected(os_error(errno));
        if ((opened.st_mode & 0777) != 0600)
            return std::unexpected(denied("could not enforce owner-only history file permissions"));
    }

    HistoryFileBytes out;
    // The stamp comes from the last fstat, taken after any mode change.
    out.stamp = stamp_from(opened);
    // One byte beyond the stated size lets a file that grew since fstat be noticed. With st_size
    // 10, the buffer holds 11 bytes; if all 11 fill, the buffer doubles to 22.
    out.bytes.resize(static_cast<size_t>(opened.st_size) + 1);
    size_t filled = 0;
    while (true) {
        if (filled == out.bytes.size()) {
            // The buffer is capped at history_file_limit + 1 bytes, so filling it proves the file
            // is over the limit without reading further.
            if (out.bytes.size() > history_file_limit)
                break;
            out.bytes.resize(std::min(out.bytes.size() * 2, history_file_limit + 1));
        }
        auto got = ::read(file.fd, out.bytes.data() + filled, out.bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::unexpected(os_error(errno));
        if (got == 0)
            break;
        filled += static_cast<size_t>(got);
    }
    // This only happens when the file grew past the limit after fstat.
    if (filled > history_file_limit)
        return std::unexpected(other("history read exceeds size limit"));
    out.bytes.resize(filled);
    return out;
}

HistoryFileResult<std::optional<FileStamp>> stamp_of(std::filesystem::path const& path)
{
    struct stat status {};
    // A missing entry is no error: the result is an empty optional.
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT)
            return std::optional<FileStamp> {};
        return std::unexpected(os_error(errno));
    }
    return std::optional<FileStamp>(stamp_from(status));
}

namespace {

// A history file's name: the BLAKE3 hex of an owner id and ".automerge".
bool is_history_file_name(std::string_view name)
{
    constexpr std::string_view extension = ".automerge";
    // The name must be exactly 64 lowercase hex digits followed by the extension.
    if (name.size() != 64 + extension.size() || !name.ends_with(extension))
        return false;
    return name.substr(0, 64).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// How long opening waits for the earlier owner's lock before it leaves that file alone.
constexpr std::chrono::milliseconds takeover_lock_wait { 200 };

}

Takeover take_over_lone_history(std::filesystem::path const& path)
{
    auto logger = kaso::log::target("vexa::history_store");
    std::optional<std::filesystem::path> lone;
    // Every history-named entry counts, but lone keeps only a regular file owned by the effective
    // user.
    size_t others = 0;
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator(path.parent_path(), error)) {
        auto name = entry.path().filename().string();
        if (!is_history_file_name(name) || entry.path() == path)
            continue;
        ++others;
        struct stat status {};
        if (::lstat(entry.path().c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid())
            lone = entry.path();
    }
    if (others == 0)
        return Takeover::NoOtherFile;
    // With two or more candidates, or one that is not usable, nothing is taken over.
    if (others > 1 || !lone)
        return Takeover::OthersKept;

    auto lock = kaso::platform::FileLock::take_within(*lone, takeover_lock_wait);
    if (!lock || !*lock)
        return Takeover::OthersKept;
    // RENAME_NOREPLACE never overwrites a `path` that appeared since the scan.
    if (::renameat2(AT_FDCWD, lone->c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        logger->info("took over the history file of an earlier owner path={} from={}", kaso::debug_text(path.string()),
            kaso::debug_text(lone->string()));
        return Takeover::TookOver;
    }
    int failed = errno;
    // Another start of this owner took it over first, or wrote its own file meanwhile.
    struct stat status {};
    // If `path` exists after ENOENT or EEXIST, a history file is there to open, so this counts as
    // taken over.
    if ((failed == ENOENT || failed == EEXIST) && ::lstat(path.c_str(), &status) == 0)
        return Takeover::TookOver;
    logger->warn("could not take over the history file of an earlier owner path={} from={} error={}", kaso::debug_text(path.string()),
        kaso::debug_text(lone->string()), kaso::debug_text(os_error(failed).message));
    return Takeover::OthersKept;
}

}
