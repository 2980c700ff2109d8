#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automerge/Document.h"
#include "kaso/actions/ChangeReplay.h"
#include "kaso/actions/Executor.h"
#include "kaso/platform/Error.h"
#include "kaso/platform/FileLock.h"

namespace kaso::actions {

// The shared library document the runtime keeps for an application: one Automerge document in
// <data dir>/<application folder>/library.automerge (the folder of its identifier, "kaso/vexa"
// for "io.kaso.vexa"), loaded at start and written atomically (mode 0600 in a
// 0700 directory) after every dispatch that changes it. Readers get it read-only (`sync`);
// changes go through `dispatch`.
//
// A file that cannot be read or loaded (corrupt, too large, an unsupported document) is never
// overwritten: it is moved aside to library.automerge.unreadable-<epoch ms>, a new empty
// library starts in its place, and `notice()` tells the user the folder the old file was kept
// in. When even that move fails, nothing is written for the rest of the run and the notice says
// so. Notices name at most the library's folder: the files and the errors go to the log.
//
// A file owned by another user is neither read nor written, nor moved: the library is not
// saved for the run, and the notice says so.
//
// Several running instances may share the file. Each write holds an advisory lock on
// library.automerge.lock beside it (`flock`; the lock file is never replaced, so every instance
// locks the same one), and when the file is not the one this store last loaded or wrote, it is
// loaded and merged into the document before the document is saved: a merge loses nothing, so
// no instance overwrites another's changes. Temporary files that a killed write left are
// removed under that lock, when the store opens (or, when the lock is held elsewhere then, the
// first time this store holds it): never without it, which could remove another instance's
// write in flight.
//
// The caller's thread (the UI thread) never waits more than a few milliseconds for the lock. A
// change dispatched while another instance holds it is pending: it is in the document at once
// (so it shows), its outcome says so, and it is written, after every change pending before it
// and on top of what the file then holds, as soon as the lock is free (`write_pending`, each
// frame; or the next dispatch). One that could not be written within 10 s is taken back out of
// the document and handed to `take_unsaved`. A store that goes with changes pending waits at
// most 2 s for the lock, then logs the changes it could not write.
class LibraryStore {
public:
    static constexpr size_t max_file_bytes = 16u << 20;
    // How long a pending change may wait for the lock before it is given up.
    static constexpr uint64_t pending_limit_ms = 10000;
    // How long a store that goes with changes pending waits for the lock.
    static constexpr std::chrono::milliseconds exit_lock_wait { 2000 };

    static constexpr char const* foreign_file_notice
        = "The library file belongs to another user. Changes to the library will not be saved.";

    // A pending change that was given up: what it was (its dispatch label, and the action as it
    // was dispatched) and why (with the cause's code, see kaso::Error::code: ETIMEDOUT when the
    // lock stayed held elsewhere).
    struct UnsavedChange {
        std::string label;
        std::string reason;
        EncodedAction action;
        int code { 0 };
        bool operator==(UnsavedChange const&) const = default;
    };

    // The store of the application at its default path: nothing to write when there is no data
    // directory, nor when the identifier names no folder (the notice says so, in both cases).
    static LibraryStore open(std::string_view application_id);
    // The store at `path`.
    static LibraryStore open_at(std::filesystem::path path);
    // An empty store that never writes.
    static LibraryStore in_memory();

    automerge::Document const& document() const { return m_document; }
    std::optional<std::filesystem::path> const& path() const { return m_path; }
    bool persistence_disabled() const { return m_persistence_disabled; }
    // What the user must be told about the file at opening, if anything.
    std::optional<std::string> const& notice() const { return m_notice; }

    // Dispatches the action through the executor and writes the file when the document changed,
    // all under the file's lock and after merging what another instance wrote to it. When
    // writing fails, the document is restored to what it was and the error returned. When the
    // lock is held elsewhere, the change is made and left pending (the outcome's `pending`).
    base::ErrorOr<executor::DispatchOutcome, ActionError> dispatch(DocumentAction const& action, EncodedAction const& encoded,
        ActionContext const& context = {});

    // Whether changes wait for the lock: in the document, not written yet.
    bool has_pending() const { return !m_pending.empty(); }
    // Writes the pending changes when the lock is free now; gives up those that waited past
    // their 10 s. Never waits. Called each frame.
    void write_pending();
    // The pending changes given up since the last call, oldest first.
    std::vector<UnsavedChange> take_unsaved() { return std::exchange(m_unsaved, {}); }

    // Writes the whole document now, merging first what another instance wrote to the file.
    ErrorOr<void> persist();

    // The monotonic clock (ms) the pending changes' deadlines are read from.
    void set_monotonic_clock(std::function<uint64_t()> clock) { m_monotonic_clock = std::move(clock); }

    LibraryStore(LibraryStore&&) noexcept = default;
    LibraryStore& operator=(LibraryStore&& other) noexcept;
    LibraryStore(LibraryStore const&) = delete;
    LibraryStore& operator=(LibraryStore const&) = delete;
    ~LibraryStore();

    static ErrorOr<std::optional<std::filesystem::path>> default_path(std::string_view application_id);

private:
    // Under the lock: takes in what the file holds when it is not the version last seen.
    ErrorOr<void> merge_from_file();
    // Under the lock: saves the document into the file; the saved bytes become the restore point.
    ErrorOr<void> write_file();
    // Under the lock, before a change: makes sure the restore point holds the document as it is.
    void ensure_restore_point();
    // Puts the document back to the restore point after a change that could not be written.
    void restore();
    // Under the lock, once in the store's life: removes the temporaries killed writes left.
    void sweep_temporaries();

    // The lock is held elsewhere: the change is made and waits.
    base::ErrorOr<executor::DispatchOutcome, ActionError> dispatch_pending(DocumentAction const& action, EncodedAction const& encoded,
        ActionContext const& context);
    // Under the lock: writes every pending change on top of the file; whether they were written
    // (else they were given up).
    bool write_pending_locked();
    // Gives up the `count` oldest pending changes, and rebuilds the document without them.
    void give_up_pending(size_t count, Error const& reason);
    // The restore point with the pending changes made again on it.
    ErrorOr<void> replay_pending();
    uint64_t monotonic_ms() const;

    // A change in the document that waits for the lock to be written.
    struct PendingChange {
        std::vector<PathWrite> writes;
        EncodedAction action; // as dispatched; its kind is the change's message, as the executor writes it
        std::string label;    // the dispatch's label, for the user
        uint64_t deadline_ms { 0 }; // monotonic
    };

    LibraryStore() = default;

    automerge::Document m_document;
    std::optional<std::filesystem::path> m_path;
    bool m_persistence_disabled { false };
    std::optional<std::string> m_notice;
    std::optional<platform::FileStamp> m_seen; // the file as last loaded or written; none before either
    // The document's bytes as last loaded or written, which a failed write restores it from:
    // kept from the load or the save that was made anyway, so a change that is written needs no
    // second save. None until the first change is prepared, and again after a merge changed the
    // document under it.
    std::optional<std::vector<uint8_t>> m_restore_point;
    bool m_swept { false }; // the temporaries killed writes left were removed under the lock
    std::vector<PendingChange> m_pending; // in the document, not written yet; oldest first
    std::vector<UnsavedChange> m_unsaved; // given up, not taken yet
    std::function<uint64_t()> m_monotonic_clock;
};

}
