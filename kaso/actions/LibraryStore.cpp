#include "kaso/actions/LibraryStore.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "kaso/platform/AtomicFile.h"
#include "kaso/platform/FileLock.h"
#include "kaso/platform/Log.h"
#include "kaso/platform/Xdg.h"

namespace kaso::actions {

namespace {

struct LoadedLibrary {
    automerge::Document document;
    std::vector<uint8_t> bytes; // what the document was loaded from
};

ErrorOr<LoadedLibrary> read_library(std::filesystem::path const& path)
{
    auto read = TRY(platform::read_file_bounded(path, LibraryStore::max_file_bytes));
    auto const* first = reinterpret_cast<uint8_t const*>(read.data());
    std::vector<uint8_t> bytes(first, first + read.size());
    auto loaded = automerge::Document::load(bytes);
    if (!loaded)
        return make_error(loaded.error().message);
    return LoadedLibrary { std::move(*loaded), std::move(bytes) };
}

}

ErrorOr<std::optional<std::filesystem::path>> LibraryStore::default_path(std::string_view application_id)
{
    auto folder = TRY(platform::application_folder(application_id));
    auto data = platform::data_dir();
    if (!data)
        return std::nullopt;
    return *data / folder / "library.automerge";
}

LibraryStore LibraryStore::open(std::string_view application_id)
{
    auto path = default_path(application_id);
    if (!path) {
        kaso::log::target("kaso::library")->warn("no library file error={}", kaso::debug_text(path.error().message));
        auto store = in_memory();
        store.m_notice = fmt::format("The library cannot be kept in a file ({}); changes to the library will not be saved.", path.error().message);
        return store;
    }
    if (!*path) {
        kaso::log::target("kaso::library")->warn("no data directory for the library file");
        auto store = in_memory();
        store.m_notice = "No data folder was found for the library; changes to the library will not be saved.";
        return store;
    }
    return open_at(std::move(**path));
}

LibraryStore LibraryStore::in_memory()
{
    return LibraryStore {};
}

LibraryStore LibraryStore::open_at(std::filesystem::path path)
{
    LibraryStore store;
    struct stat owner {};
    if (::lstat(path.c_str(), &owner) == 0 && owner.st_uid != ::geteuid()) {
        kaso::log::target("kaso::library")->warn("library file belongs to another user and is left untouched path={} owner={}", path.string(), owner.st_uid);
        store.m_persistence_disabled = true;
        store.m_notice = foreign_file_notice;
        return store;
    }
    // Under the lock no other instance can be writing one: what is there was left by a kill.
    std::error_code error;
    if (std::filesystem::is_directory(path.parent_path(), error)) {
        if (auto lock = platform::FileLock::take_within(path, platform::FileLock::ui_wait); lock && *lock) {
            platform::remove_atomic_write_temporaries(path);
            store.m_swept = true;
        }
    }
    error.clear();
    auto status = std::filesystem::symlink_status(path, error);
    if (error || status.type() == std::filesystem::file_type::not_found) {
        if (error && error != std::errc::no_such_file_or_directory) {
            store.m_persistence_disabled = true;
            store.m_notice = fmt::format("The library file in {} could not be inspected; changes to the library will not be saved.",
                platform::display_path(path.parent_path()));
            kaso::log::target("kaso::library")->warn("could not inspect library file path={} error={}", path.string(), error.message());
            return store;
        }
        store.m_path = std::move(path);
        return store;
    }

    // Stamped before reading: a write by another instance in between is then merged once more
    // at the next write, never taken for the version read.
    auto stamp = platform::file_stamp(path).value_or(std::nullopt);
    auto loaded = status.type() == std::filesystem::file_type::regular
        ? read_library(path)
        : ErrorOr<LoadedLibrary>(make_error("library: not a regular file"));
    if (loaded) {
        store.m_document = std::move(loaded->document);
        store.m_restore_point = std::move(loaded->bytes);
        store.m_seen = stamp;
        store.m_path = std::move(path);
        return store;
    }

    // Keep the unreadable file aside, untouched, and start a new library in its place.
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto aside = path;
    aside += fmt::format(".unreadable-{}", now);
    std::filesystem::rename(path, aside, error);
    kaso::log::target("kaso::library")->warn("library file unreadable path={} error={}", path.string(), loaded.error().message);
    if (error) {
        store.m_persistence_disabled = true;
        store.m_notice = fmt::format("The library file in {} could not be read nor moved aside; changes to the library will not be saved.",
            platform::display_path(path.parent_path()));
        return store;
    }
    kaso::log::target("kaso::library")->warn("unreadable library file kept aside kept_as={}", aside.string());
    store.m_notice = fmt::format("The library file could not be read; it was kept aside in {} and a new library was started.",
        platform::display_path(path.parent_path()));
    store.m_path = std::move(path);
    return store;
}

void LibraryStore::sweep_temporaries()
{
    if (m_swept)
        return;
    platform::remove_atomic_write_temporaries(*m_path);
    m_swept = true;
}

ErrorOr<void> LibraryStore::merge_from_file()
{
    auto stamp = TRY(platform::file_stamp(*m_path));
    if (!stamp || stamp == m_seen)
        return {};
    // Written by another instance since: what it holds joins this document. A file that cannot
    // be read is not overwritten, so this write fails instead.
    auto theirs = read_library(*m_path);
    if (!theirs)
        return make_error(fmt::format("library: the file was changed by another instance and cannot be read: {}", theirs.error().message),
            theirs.error().code);
    // The document is no longer what was loaded or written last (a merge that fails may have
    // taken in part of theirs).
    m_restore_point.reset();
    if (auto merged = m_document.merge(theirs->document); !merged)
        return make_error(fmt::format("library: the file was changed by another instance and cannot be merged: {}", merged.error().message));
    m_seen = stamp;
    kaso::log::target("kaso::library")->info("merged library changes of another instance path={}", m_path->string());
    return {};
}

ErrorOr<void> LibraryStore::write_file()
{
    auto bytes = m_document.save();
    TRY(platform::write_file_atomically(*m_path, std::as_bytes(std::span(bytes)), 0600));
    m_seen = platform::file_stamp(*m_path).value_or(std::nullopt);
    // The directory may have existed already with a wider mode.
    if (::chmod(m_path->parent_path().c_str(), 0700) != 0) {
        int number = errno;
        return make_error(fmt::format("library: cannot restrict {}: {}", m_path->parent_path().string(), std::strerror(number)), number);
    }
    m_restore_point = std::move(bytes);
    return {};
}

void LibraryStore::ensure_restore_point()
{
    if (!m_restore_point)
        m_restore_point = m_document.save();
}

void LibraryStore::restore()
{
    // None after a merge that failed part way: the document then keeps what it took in.
    if (!m_restore_point)
        return;
    // Loaded under the same actor, so the next change continues this instance's sequence.
    automerge::LoadOptions options;
    options.actor = m_document.actor_id();
    if (auto restored = automerge::Document::load(*m_restore_point, options)) {
        m_document = std::move(*restored);
        return;
    }
    // Bytes this store loaded or saved itself always load again; should they not, the document
    // keeps the change and is no longer what the restore point holds.
    kaso::log::target("kaso::library")->error("library document could not be restored after a failed write");
    m_restore_point.reset();
}

ErrorOr<void> LibraryStore::persist()
{
    if (m_persistence_disabled)
        return make_error("library: persistence is disabled");
    if (!m_path)
        return {};
    auto lock = TRY(platform::FileLock::take_within(*m_path, platform::FileLock::ui_wait));
    if (!lock)
        return make_error("library: the file is locked by another instance", ETIMEDOUT);
    sweep_temporaries();
    if (!m_pending.empty() && !write_pending_locked())
        return make_error("library: the pending changes could not be written");
    TRY(merge_from_file());
    return write_file();
}

base::ErrorOr<executor::DispatchOutcome, ActionError> LibraryStore::dispatch(DocumentAction const& action, EncodedAction const& encoded,
    ActionContext const& context)
{
    auto not_saved = [](Error const& error) {
        return std::unexpected(ActionError { fmt::format("library: the change was not saved: {}", error.message), error.code });
    };
    if (m_persistence_disabled)
        return not_saved(Error { "library: persistence is disabled" });
    // A library kept in memory alone keeps no restore point and takes no lock.
    if (!m_path)
        return executor::dispatch_by_with_context(m_document, action, encoded, {}, context);

    // With a file, the change is made under the lock and on top of what other instances wrote
    // to it: made beside their changes instead, a map both create (the first "vexa", say) would
    // be two maps under one key, and only one of them shows.
    auto lock = platform::FileLock::take_within(*m_path, platform::FileLock::ui_wait);
    if (!lock)
        return not_saved(lock.error());
    if (!*lock)
        return dispatch_pending(action, encoded, context);
    sweep_temporaries();
    // Changes made earlier are written first, in their order.
    if (!m_pending.empty())
        write_pending_locked();
    if (auto merged = merge_from_file(); !merged)
        return not_saved(merged.error());

    // The restore point is nearly always the bytes of the last load or write already, so a
    // dispatch saves the document once, for its own write.
    ensure_restore_point();
    auto outcome = executor::dispatch_by_with_context(m_document, action, encoded, {}, context);
    if (!outcome)
        return outcome;
    if (!outcome->change)
        return outcome;
    if (auto written = write_file(); !written) {
        restore();
        return not_saved(written.error());
    }
    return outcome;
}

}
