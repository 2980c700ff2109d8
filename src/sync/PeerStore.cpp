/*
 * Loads and saves the list of paired peers as a versioned JSON file under the user's state
 * directory. load opens the file without blocking and requires a regular file no larger than
 * max_file_size. It reads the file and hands the text to parse, which reads the version and the
 * peers with the JsonRecord readers, then requires version 1 and the structural bounds. save
 * checks the same bounds, writes to a fresh temporary file in a 0700 directory, syncs it, renames
 * it over the path and syncs the directory. FileDescriptor closes each descriptor on every return
 * path.
 */
#include "src/sync/PeerStore.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "src/sync/JsonRecord.h"
#include "src/sync/SyncSession.h"

namespace vexa::sync {

namespace {

std::unexpected<DeviceSyncError> store_error(std::string text)
{
    return sync_error(DeviceSyncError::peer_store(std::move(text)));
}

std::string system_text(int error)
{
    return fmt::format("{} (os error {})", std::strerror(error), error);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(FileDescriptor const&) = delete;
    FileDescriptor& operator=(FileDescriptor const&) = delete;
    int get() const { return m_fd; }
    // This lets save see close's result, which the destructor ignores; setting -1 stops the
    // destructor from closing the descriptor a second time.
    int release_and_close()
    {
        int const result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

kaso::ErrorOr<void> read_descriptor(json::Reader& reader, PeerDescriptor& descriptor)
{
    static constexpr json::Field fields[] = { { "public_key", json::Presence::Required }, { "addresses", json::Presence::Required },
        { "port", json::Presence::Required } };
    return json::read_record(reader, fields, [&](std::size_t field) -> kaso::ErrorOr<void> {
        if (field == 0)
            descriptor.public_key = TRY(json::read_string(reader, "public_key"));
        else if (field == 1)
            descriptor.addresses = TRY(json::read_string_array(reader, "addresses"));
        else
            descriptor.port = static_cast<int32_t>(TRY(json::read_integer(reader, "port", INT32_MIN, INT32_MAX)));
        return {};
    });
}

kaso::ErrorOr<PeerRecord> read_record(json::Reader& reader)
{
    // These values are positions in fields, so both must keep the same order.
    enum : std::size_t { Id, Name, Descriptor, ApprovedAt, PendingApproval, RevokedAt, LastSyncAt, LastError };
    static constexpr json::Field fields[] = { { "id", json::Presence::Required }, { "name", json::Presence::Required },
        { "descriptor", json::Presence::Required }, { "approved_at", json::Presence::Required }, { "pending_approval" }, { "revoked_at" },
        { "last_sync_at" }, { "last_error" } };
    PeerRecord record;
    TRY(json::read_record(reader, fields, [&](std::size_t field) -> kaso::ErrorOr<void> {
        switch (field) {
        case Id:
            record.id = TRY(json::read_string(reader, "id"));
            break;
        case Name:
            record.name = TRY(json::read_string(reader, "name"));
            break;
        case Descriptor:
            // The descriptor is read as a nested record, and its errors pass through unchanged.
            return read_descriptor(reader, record.descriptor);
        case ApprovedAt:
            record.approved_at = TRY(json::read_unsigned(reader, "approved_at"));
            break;
        case PendingApproval:
            record.pending_approval = TRY(json::read_boolean(reader, "pending_approval"));
            break;
        case RevokedAt:
            record.revoked_at = TRY(json::read_unsigned(reader, "revoked_at"));
            break;
        case LastSyncAt:
            record.last_sync_at = TRY(json::read_unsigned(reader, "last_sync_at"));
            break;
        case LastError:
            record.last_error = TRY(json::read_string(reader, "last_error"));
            break;
        }
        return {};
    }));
    return record;
}

nlohmann::ordered_json json_of(PeerRecord const& record)
{
    // An empty optional is written as null, which read_record takes as absent, so a saved record
    // reads back the same.
    auto optional = [](auto const& value) -> nlohmann::ordered_json {
        if (value)
            return *value;
        return nullptr;
    };
    nlohmann::ordered_json descriptor;
    descriptor["public_key"] = record.descriptor.public_key;
    descriptor["addresses"] = record.descriptor.addresses;
    descriptor["port"] = record.descriptor.port;
    nlohmann::ordered_json out;
    out["id"] = record.id;
    out["name"] = record.name;
    out["descriptor"] = std::move(descriptor);
    out["approved_at"] = record.approved_at;
    out["pending_approval"] = record.pending_approval;
    out["revoked_at"] = optional(record.revoked_at);
    out["last_sync_at"] = optional(record.last_sync_at);
    out["last_error"] = optional(record.last_error);
    return out;
}

}

bool PeerStore::within_bounds(std::span<PeerRecord const> records)
{
    if (records.size() > max_records)
        return false;
    for (auto const& record : records) {
        if (record.id.size() > max_text_length || record.name.size() > max_text_length
            || record.descriptor.public_key.size() > max_text_length || record.descriptor.addresses.size() > max_addresses)
            return false;
        for (auto const& address : record.descriptor.addresses) {
            // Each address must be between 1 and 255 bytes.
            if (address.empty() || address.size() > 255)
                return false;
        }
    }
    return true;
}

SyncErrorOr<std::vector<PeerRecord>> PeerStore::parse(std::string_view text)
{
    struct File {
        uint64_t version { 0 };
        std::vector<PeerRecord> records;
    };
    auto file = json::read_document<File>(text, [](json::Reader& reader) -> kaso::ErrorOr<File> {
        static constexpr json::Field fields[] = { { "version", json::Presence::Required }, { "peers", json::Presence::Required } };
        File file;
        TRY(json::read_record(reader, fields, [&](std::size_t field) -> kaso::ErrorOr<void> {
            if (field == 0) {
                // The range check turns any version outside 0 to UINT32_MAX into a read error; one
                // inside it that is not 1 is refused below.
                file.version = static_cast<uint64_t>(TRY(json::read_integer(reader, "version", 0, UINT32_MAX)));
                return {};
            }
            // read_elements expects an array the caller has peeked, so the type is checked here
            // first.
            auto const type = TRY(reader.peek());
            if (type != json::Type::Array)
                return json::refuse_type(reader, type, "an array", "peers");
            return json::read_elements(reader, [&]() -> kaso::ErrorOr<void> {
                // The first peer that fails gives the file's error, and the peers after it are
                // skipped.
                file.records.push_back(TRY(read_record(reader)));
                return {};
            });
        }));
        return file;
    });
    if (!file)
        return store_error(file.error().message);
    if (file->version != 1)
        return store_error("unsupported peer store version");
    if (!within_bounds(file->records))
        return store_error("peer store exceeds its structural bounds");
    return std::move(file->records);
}

SyncErrorOr<std::vector<PeerRecord>> PeerStore::load(std::filesystem::path const& path)
{
    // Opened without blocking: a FIFO or a device at the path would otherwise hold the worker in
    // open() forever before the check below could refuse it.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) {
        // A missing file means no peers yet, not an error.
        if (errno == ENOENT)
            return std::vector<PeerRecord> {};
        return store_error(system_text(errno));
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return store_error(system_text(errno));
    if (!S_ISREG(status.st_mode) || static_cast<std::size_t>(status.st_size) > max_file_size)
        return store_error("invalid peer store");

    // The buffer is one byte larger than the limit, so a file that grew after fstat shows as more
    // than max_file_size bytes read.
    std::string text(max_file_size + 1, '\0');
    std::size_t length = 0;
    while (length < text.size()) {
        ssize_t const got = ::read(file.get(), text.data() + length, text.size() - length);
        if (got < 0) {
            // A read interrupted by a signal is retried.
            if (errno == EINTR)
                continue;
            return store_error(system_text(errno));
        }
        if (got == 0)
            break;
        length += static_cast<std::size_t>(got);
    }
    text.resize(length);
    if (length > max_file_size)
        return store_error("invalid peer store");
    return parse(text);
}

SyncErrorOr<void> PeerStore::save(std::filesystem::path const& path, std::span<PeerRecord const> records)
{
    auto const parent = path.parent_path();
    // A parent directory is required because the temporary file is created in it and its mode is
    // set.
    if (parent.empty())
        return store_error("peer store has no parent");
    if (!within_bounds(records))
        return store_error("peer store exceeds its structural bounds");

    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error)
        return store_error(system_text(error.value()));
    // The mode is set on every save, so an existing directory is also narrowed to 0700.
    if (::chmod(parent.c_str(), 0700) != 0)
        return store_error(system_text(errno));

    nlohmann::ordered_json file;
    file["version"] = 1;
    file["peers"] = nlohmann::ordered_json::array();
    for (auto const& record : records)
        file["peers"].push_back(json_of(record));
    std::string text;
    try {
        // dump can throw, for instance on a string that is not valid UTF-8.
        text = file.dump(2);
    } catch (std::exception const& failure) {
        return store_error(failure.what());
    }

    // A random name together with O_EXCL means an existing file at that name is never opened or
    // reused.
    auto const temporary = parent / (".peers-" + random_uuid() + ".tmp");
    FileDescriptor out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0)
        return store_error(system_text(errno));
    // Every failure after the file exists removes it before returning.
    auto fail = [&](int code) {
        ::unlink(temporary.c_str());
        return store_error(system_text(code));
    };
    // The umask can clear bits of the mode given to open; fchmod sets exactly 0600.
    if (::fchmod(out.get(), 0600) != 0)
        return fail(errno);
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t const put = ::write(out.get(), text.data() + written, text.size() - written);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        written += static_cast<std::size_t>(put);
    }
    // The data is synced before the rename, so the path never names a file whose contents have not
    // reached the disk.
    if (::fsync(out.get()) != 0)
        return fail(errno);
    if (out.release_and_close() != 0)
        return fail(errno);
    // The rename replaces the file at path with the temporary one in a single step.
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return fail(errno);

    FileDescriptor directory(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Syncing the directory makes the rename durable; a failure here is reported although the new
    // file is already in place.
    if (directory.get() < 0 || ::fsync(directory.get()) != 0)
        return store_error(system_text(errno));
    return {};
}

SyncErrorOr<std::filesystem::path> peer_store_path()
{
    std::filesystem::path base;
    if (char const* state = std::getenv("XDG_STATE_HOME")) {
        base = state;
    } else {
        char const* home = std::getenv("HOME");
        // When HOME is unset or empty, the home directory comes from the password entry of the
        // current user.
        if (!home || !*home) {
            passwd const* entry = ::getpwuid(::getuid());
            home = entry ? entry->pw_dir : nullptr;
        }
        if (!home || !*home)
            return store_error("no private state directory is available");
        base = std::filesystem::path(home) / ".local" / "state";
    }
    // The file sits in a directory of its own under the state base, the directory that save
    // narrows to 0700.
    return base / "kaso-vexa" / "grayjay-peers.json";
}

}
