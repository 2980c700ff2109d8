/*
 * Writes files so that a reader sees either the old content or the new one in full. The bytes go
 * to a randomly named temporary in the target's own directory, are flushed, and the temporary is
 * then renamed over the target. Missing parent directories are created first. Temporaries left
 * behind by an interrupted write are recognised by their exact name shape and removed by
 * remove_atomic_write_temporaries. read_file_bounded reads a whole file but gives up once it would
 * exceed a byte limit.
 */
#include "kaso/platform/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kaso::platform {

namespace {

// The failure of the system call just made: its text for the log, its number for the caller.
std::unexpected<Error> system_error(std::string what)
{
    // errno is read first, before formatting or any other call can change it.
    int number = errno;
    return make_error(fmt::format("{}: {}", what, std::strerror(number)), number);
}

ErrorOr<void> create_directories(std::filesystem::path const& directory, std::optional<mode_t> mode)
{
    // An empty path, the parent of a bare file name, means the current directory, so there is
    // nothing to create.
    if (directory.empty())
        return {};
    std::error_code error;
    if (std::filesystem::is_directory(directory, error))
        return {};
    TRY(create_directories(directory.parent_path(), mode));
    // The recursion creates the parents first. With a mode the directories are private (0700
    // before the umask), otherwise 0777 less the umask. EEXIST is accepted because another writer
    // may create the same directory in between.
    if (::mkdir(directory.c_str(), mode ? 0700 : 0777) != 0 && errno != EEXIST)
        return system_error(fmt::format("atomic write: cannot create directory {}", directory.string()));
    return {};
}

// The temporary beside `path`: "<file name>.<16 lower-case hex digits>.tmp".
constexpr size_t suffix_digits = 16;
constexpr std::string_view temporary_extension = ".tmp";

std::string random_suffix()
{
    std::random_device device;
    // Two 32-bit draws, each padded to eight hex digits, give the 16 lower-case digits that
    // is_temporary_of expects.
    return fmt::format("{:08x}{:08x}", device(), device());
}

bool is_temporary_of(std::string_view name, std::string_view target_name)
{
    // For a target "a.json" (6 characters), a temporary is exactly 6 + 1 + 16 + 4 = 27 characters
    // long.
    if (name.size() != target_name.size() + 1 + suffix_digits + temporary_extension.size())
        return false;
    if (!name.starts_with(target_name) || name[target_name.size()] != '.' || !name.ends_with(temporary_extension))
        return false;
    auto digits = name.substr(target_name.size() + 1, suffix_digits);
    return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}

ErrorOr<void> write_file_atomically(std::filesystem::path const& path, std::span<std::byte const> bytes, std::optional<mode_t> mode)
{
    TRY(create_directories(path.parent_path(), mode));
    auto temporary = path;
    temporary += fmt::format(".{}{}", random_suffix(), temporary_extension);
    // O_EXCL makes a name collision fail instead of writing into another writer's temporary.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.value_or(0666));
    if (fd < 0)
        return system_error(fmt::format("atomic write: cannot create {}", temporary.string()));
    // system_error runs before close and unlink, so the reported errno is the one from the failed
    // call.
    auto fail = [&](std::string what) -> ErrorOr<void> {
        auto error = system_error(fmt::format("atomic write: {} {}", what, temporary.string()));
        ::close(fd);
        ::unlink(temporary.c_str());
        return error;
    };
    // fchmod sets the exact mode, which the mode argument of open would leave reduced by the
    // umask.
    if (mode && ::fchmod(fd, *mode) != 0)
        return fail("cannot set the mode of");
    auto const* data = reinterpret_cast<char const*>(bytes.data());
    std::size_t left = bytes.size();
    // write may take fewer bytes than asked; the loop resumes after them and retries on EINTR.
    while (left > 0) {
        auto written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail("cannot write");
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // The data is flushed before the rename, so the target name never points at a file whose data
    // is not yet on disk.
    if (::fsync(fd) != 0)
        return fail("cannot flush");
    if (::close(fd) != 0) {
        auto error = system_error(fmt::format("atomic write: cannot close {}", temporary.string()));
        ::unlink(temporary.c_str());
        return error;
    }
    // The temporary lies in the same directory as the target, so rename replaces the target in one
    // step.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        auto error = system_error(fmt::format("atomic write: cannot replace {}", path.string()));
        ::unlink(temporary.c_str());
        return error;
    }
    return {};
}

void remove_atomic_write_temporaries(std::filesystem::path const& path)
{
    auto target_name = path.filename().string();
    std::error_code error;
    // A missing or unreadable directory sets error and the loop runs zero times; failed removals
    // are ignored as well.
    for (auto const& entry : std::filesystem::directory_iterator(path.parent_path(), error)) {
        if (!is_temporary_of(entry.path().filename().string(), target_name))
            continue;
        std::error_code ignored;
        std::filesystem::remove(entry.path(), ignored);
    }
}

ErrorOr<std::vector<std::byte>> read_file_bounded(std::filesystem::path const& path, std::size_t limit)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return system_error(fmt::format("read: cannot open {}", path.string()));
    std::vector<std::byte> bytes;
    std::byte buffer[65536];
    while (true) {
        auto got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            auto error = system_error(fmt::format("read: cannot read {}", path.string()));
            ::close(fd);
            return error;
        }
        if (got == 0)
            break;
        // The check runs before appending, so a file of exactly limit bytes is read in full and
        // any byte beyond it fails the read.
        if (bytes.size() + static_cast<std::size_t>(got) > limit) {
            ::close(fd);
            return make_error(fmt::format("read: {} exceeds {} bytes", path.string(), limit));
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    ::close(fd);
    return bytes;
}

}
