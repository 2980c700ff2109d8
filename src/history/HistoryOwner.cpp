#include "src/history/HistoryOwner.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <glib.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "kaso/platform/Clock.h"
#include "kaso/platform/FileLock.h"
#include "kaso/platform/Log.h"
#include "kaso/platform/Xdg.h"
#include "src/history/HistoryFile.h"

namespace vexa {

namespace {

constexpr std::string_view prefix = "user:";

constexpr size_t owner_file_limit = 4096;

// How long a start waits for another one that is putting a new owner file in place.
constexpr std::chrono::milliseconds owner_lock_wait { 2000 };

auto logger() { return kaso::log::target("vexa::history_store"); }

// What a read of the owner file found.
struct OwnerFileRead {
    enum class Kind : uint8_t {
        Owner,      // acceptable: `text` is the identifier
        Missing,    // nothing is there
        Refused,    // not a regular file, or its content was read and refused
        Unreadable, // a regular file that could not be opened or read: `text` is the OS error
    };
    Kind kind { Kind::Missing };
    std::string text;

    bool is(Kind other) const { return kind == other; }
};

OwnerFileRead owner_read(OwnerFileRead::Kind kind, std::string text = {}) { return OwnerFileRead { kind, std::move(text) }; }
OwnerFileRead unreadable(int number) { return owner_read(OwnerFileRead::Kind::Unreadable, os_error(number).message); }

// Reads the owner file. Acceptable: a regular file (never followed through a link, never a FIFO
// or device, which O_NONBLOCK keeps from blocking), at most 4 KiB, UTF-8, beginning with "user:"
// and longer than that prefix. What it is comes from lstat, so that a failed open or read of a
// regular file is told apart from an entry that cannot be one (a link fails open with ELOOP).
OwnerFileRead read_owner_file(std::filesystem::path const& path, OwnerFileCalls const& calls)
{
    using Kind = OwnerFileRead::Kind;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return errno == ENOENT ? owner_read(Kind::Missing) : unreadable(errno);
    if (!S_ISREG(status.st_mode))
        return owner_read(Kind::Refused);

    int fd = calls.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Removed, or swapped for a link, since the lstat: judged as what is there now.
        if (errno == ENOENT)
            return owner_read(Kind::Missing);
        if (errno == ELOOP)
            return owner_read(Kind::Refused);
        return unreadable(errno);
    }
    auto fail = [fd](int number) {
        ::close(fd);
        return unreadable(number);
    };
    if (::fstat(fd, &status) != 0)
        return fail(errno);
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return owner_read(Kind::Refused);
    }
    std::string text;
    char buffer[owner_file_limit + 1];
    while (text.size() <= owner_file_limit) {
        auto got = calls.read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(errno);
        if (got == 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    if (text.size() > owner_file_limit || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return owner_read(Kind::Refused);
    if (!text.starts_with(prefix) || text.size() < prefix.size() + 1)
        return owner_read(Kind::Refused);
    return owner_read(Kind::Owner, std::move(text));
}

// A directory the owner file may live in under the shared temporary directory: one the user
// owns and nobody else may write into, so no other user can plant or swap the file.
bool is_private_directory(std::filesystem::path const& directory)
{
    struct stat status {};
    if (::lstat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    return status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool make_owner_directories(std::filesystem::path const& base, bool under_temporary)
{
    std::error_code error;
    if (!under_temporary) {
        std::filesystem::create_directories(base / "kaso" / "vexa", error);
        return !error;
    }
    for (auto const& directory : { base / "kaso", base / "kaso" / "vexa" }) {
        if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (!is_private_directory(directory))
            return false;
    }
    return true;
}

// Writes a temporary file with mode 0600 beside the owner file, flushed; its path on success.
std::optional<std::filesystem::path> write_temporary(std::filesystem::path const& path, std::string const& owner)
{
    auto temporary = path;
    temporary += fmt::format(".{}.tmp", random_uuid_simple().substr(0, 16));
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    size_t done = 0;
    bool ok = true;
    while (done < owner.size()) {
        auto written = ::write(fd, owner.data() + done, owner.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(written);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(temporary.c_str());
        return std::nullopt;
    }
    return temporary;
}

// Puts `fresh` in place as the owner file, which must not exist, and reads what the file then
// holds. The temporary is linked into place, so the file never appears half written and is
// never replaced: when another process linked first, its file is read. Missing when nothing
// could be put in place.
OwnerFileRead install_owner_file(std::filesystem::path const& path, std::string const& fresh, OwnerFileCalls const& calls)
{
    auto temporary = write_temporary(path, fresh);
    if (!temporary)
        return owner_read(OwnerFileRead::Kind::Missing);
    auto result = owner_read(OwnerFileRead::Kind::Missing);
    if (::link(temporary->c_str(), path.c_str()) == 0)
        result = owner_read(OwnerFileRead::Kind::Owner, fresh);
    else if (errno == EEXIST)
        result = read_owner_file(path, calls);
    ::unlink(temporary->c_str());
    return result;
}

// Moves an owner file that cannot be used aside, whatever it is (a damaged file, a link, a FIFO, a
// directory), to "history-owner.damaged-<unix ms>" beside it: never read through, overwritten or
// deleted, so that the user can still look at it. Whether it is out of the way.
bool keep_aside(std::filesystem::path const& path)
{
    auto now = kaso::platform::unix_time_ms();
    int error = 0;
    for (uint64_t attempt = 0; attempt < 100; ++attempt) {
        auto aside = path;
        aside += fmt::format(".damaged-{}", now + attempt);
        // No replace: an entry kept aside earlier in the same millisecond stays as it is.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            logger()->warn("history owner file could not be used and was kept aside path={} kept_as={}", kaso::debug_text(path.string()),
                kaso::debug_text(aside.string()));
            return true;
        }
        error = errno;
        if (error == ENOENT)
            return true; // gone already
        if (error != EEXIST)
            break;
    }
    logger()->warn("history owner file could not be used nor moved aside path={} error={}", kaso::debug_text(path.string()),
        kaso::debug_text(std::strerror(error)));
    return false;
}

// The owner file's identifier when there is none to read yet: under the owner lock, so that
// starts racing over a missing or unusable file agree on one new identifier, a file that cannot
// be used is moved aside and a new one made with `fresh`. A file found unreadable is left as it
// is, under the lock as before it. Neither an owner nor an unreadable file: none could be had.
OwnerFileRead establish_owner_file(std::filesystem::path const& path, std::string const& fresh, OwnerFileCalls const& calls)
{
    auto lock = kaso::platform::FileLock::take_within(path, owner_lock_wait);
    if (!lock || !*lock)
        return read_owner_file(path, calls);
    // Another start may have put one in place while this one waited.
    auto read = read_owner_file(path, calls);
    if (read.is(OwnerFileRead::Kind::Owner) || read.is(OwnerFileRead::Kind::Unreadable))
        return read;
    if (read.is(OwnerFileRead::Kind::Refused) && !keep_aside(path))
        return read;
    return install_owner_file(path, fresh, calls);
}

// An environment variable that is set and valid UTF-8.
std::optional<std::string> environment_text(char const* name)
{
    char const* value = std::getenv(name);
    if (!value || !g_utf8_validate(value, -1, nullptr))
        return std::nullopt;
    return std::string(value);
}

}

uint64_t fnv1a_64(std::string_view bytes)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string random_uuid_simple()
{
    std::random_device device;
    uint8_t bytes[16];
    for (auto& byte : bytes)
        byte = static_cast<uint8_t>(device());
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);
    std::string out;
    for (auto byte : bytes)
        out += fmt::format("{:02x}", byte);
    return out;
}

OwnerFileCalls const& OwnerFileCalls::system()
{
    static OwnerFileCalls const calls {
        .open = [](char const* path, int flags) { return ::open(path, flags); },
        .read = [](int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); },
    };
    return calls;
}

OwnerResolution history_owner_id_in(std::optional<std::filesystem::path> const& base_directory, OwnerFileCalls const& calls)
{
    bool under_temporary = !base_directory;
    std::error_code error;
    auto base = base_directory ? *base_directory : std::filesystem::temp_directory_path(error);
    auto fresh = fmt::format("{}{}", prefix, random_uuid_simple());
    if (!error && make_owner_directories(base, under_temporary)) {
        auto path = base / "kaso" / "vexa" / "history-owner";
        auto read = read_owner_file(path, calls);
        if (!read.is(OwnerFileRead::Kind::Owner) && !read.is(OwnerFileRead::Kind::Unreadable))
            read = establish_owner_file(path, fresh, calls);
        if (read.is(OwnerFileRead::Kind::Owner))
            return std::move(read.text);
        if (read.is(OwnerFileRead::Kind::Unreadable)) {
            logger()->warn("history owner file could not be read; it and the history files are left as they are path={} error={}",
                kaso::debug_text(path.string()), kaso::debug_text(read.text));
            return std::unexpected(OwnerFileUnreadable { std::move(path), std::move(read.text) });
        }
    }

    auto user = environment_text("USER");
    if (!user)
        user = environment_text("USERNAME");
    auto host = environment_text("HOSTNAME").value_or("");
    auto joined = fmt::format("{}@{}", user.value_or(""), host);
    if (joined == "@")
        return fresh;
    return fmt::format("{}{:016x}", prefix, fnv1a_64(joined));
}

OwnerResolution history_owner_id() { return history_owner_id_in(kaso::platform::data_dir()); }

}
