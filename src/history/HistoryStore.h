#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "automerge/Document.h"
#include "kaso/platform/Error.h"
#include "src/history/HistoryFile.h"
#include "src/history/OwnerHistoryAction.h"

namespace vexa {

// One video of the history list: newest first, as the frame shows it.
struct HistoryListEntry {
    std::string video_id;
    uint64_t watched_at_ms { 0 };
    bool operator==(HistoryListEntry const&) const = default;
};

// The owner-local watch history: one Automerge document in memory and in one file per owner,
// <data dir>/kaso/vexa/history/<BLAKE3 of the owner id>.automerge (mode 0600 in a 0700
// directory). Its state is fixed at opening:
//
//   state                 path     persistence_disabled   saving
//   file-backed, loaded   yes      no                     writes the file
//   file-backed, new      yes      no                     creates the file on the first save
//   memory-only           no       no                     succeeds without writing
//   recovery required     no       yes                    refused; the existing file is never touched
//
// A run whose owner file could not be read gets a store in the recovery-required state without
// any history file being looked at (`owner_unreadable`).
//
// A history file that does not exist yet takes over the folder's one other history file, left
// there when the owner changed (see `take_over_lone_history`).
//
// Every change is one OwnerHistoryAction through `apply_action`, which dispatches it, compacts a
// document grown past 512 KiB, and writes the whole document atomically; when anything after the
// dispatch fails, the document goes back to the bytes of the last successful load or save.
// Writes hold an flock on "<file>.lock", and a file another instance replaced meanwhile is
// taken in before saving, so two instances never lose each other's changes: merged while the two
// copies share their maps, folded in (HistoryFold.h) once either of them compacted.
//
// The UI thread never waits more than a few milliseconds for that lock. A change made while
// another instance holds it is pending: it is in the document (so it shows at once), and it is
// written, after every change pending before it, as soon as the lock is free (`write_pending`,
// each frame). One that could not be written within 10 s is taken back out of the document and
// handed to `take_unsaved`. A store destroyed with changes pending waits at most 2 s for the
// lock, then logs the changes it could not write.
// Only the UI thread uses a store.
class HistoryStore {
public:
    static constexpr size_t max_file_bytes = history_file_limit;
    static constexpr size_t compaction_threshold = 524288;
    static constexpr size_t compaction_kept_entries = 50;
    static constexpr size_t compaction_kept_removals = 1000;
    static constexpr size_t history_list_length = 50;
    // How long a pending change may wait for the lock before it is given up.
    static constexpr uint64_t pending_limit_ms = 10000;
    // How long a store destroyed with changes pending waits for the lock.
    static constexpr std::chrono::milliseconds exit_lock_wait { 2000 };

    using Clock = std::function<uint64_t()>; // epoch ms, or monotonic ms for the pending changes' deadlines

    // The store of the owner under the local data directory; memory-only without one.
    static HistoryStore open(std::string owner_id);
    static HistoryStore open_in(std::string owner_id, std::optional<std::filesystem::path> const& data_directory);
    static HistoryStore in_memory();
    // The store of a run whose owner file is there but could not be read: persistence disabled,
    // no history file looked at, taken over or written. `error` says why.
    static HistoryStore owner_unreadable(std::string owner_id, std::string error);

    // "<data dir>/kaso/vexa/history/<blake3 hex of owner>.automerge".
    static std::filesystem::path path_for(std::filesystem::path const& data_directory, std::string_view owner_id);

    std::string const& owner_id() const { return m_owner_id; }
    bool is_persistent() const { return m_path.has_value(); }
    // Persistence is disabled until the user restores or replaces an unreadable file.
    bool needs_recovery() const { return m_persistence_disabled; }
    bool persistence_disabled() const { return m_persistence_disabled; }
    std::optional<std::filesystem::path> const& path() const { return m_path; }
    // Why persistence was disabled at opening (the file refused, or its status unreadable).
    std::optional<std::string> const& recovery_error() const { return m_recovery_error; }
    // Persistence is disabled because the owner file could not be read (see `owner_unreadable`).
    bool owner_file_unreadable() const { return m_owner_file_unreadable; }
    // The history folder, when this store started a new history beside other history files
    // (of earlier owners) that it could not take over; they are left as they are.
    std::optional<std::filesystem::path> const& earlier_histories_folder() const { return m_earlier_histories; }
    automerge::Document const& document() const { return m_document; }

    // Applies and saves one action; false (and a warning logged) when it was refused or could not
    // be saved, the document then being as it was (`failure_code` tells why). True also when the
    // change is pending, the history file being locked by another instance (see `has_pending`).
    bool apply_action(OwnerHistoryAction const& action);
    // Several actions with one save and one write, rolled back whole when any fails.
    bool apply_actions(std::span<OwnerHistoryAction const> actions);

    // Whether changes wait for the lock: shown, not written yet.
    bool has_pending() const { return !m_pending.empty(); }
    // Writes the pending changes when the lock is free now; gives up those that waited past
    // their 10 s (see `take_unsaved`). Never waits. Called each frame.
    void write_pending();
    // The pending changes given up since the last call, oldest first: taken back out of the
    // document and never written (`failure_code` tells why).
    std::vector<OwnerHistoryAction> take_unsaved();
    // The cause of the last change that was refused, could not be written or was given up, for
    // the caller to choose its words by (see kaso::Error::code): an errno, ETIMEDOUT for changes
    // given up after waiting for the lock, 0 for any other cause.
    int failure_code() const { return m_failure_code; }

    // Writes the current document (merging a file another instance wrote meanwhile).
    kaso::ErrorOr<void> persist();
    // Reloads the document from saved bytes; logs and keeps the current one when they do not load.
    void restore_saved(std::span<uint8_t const> bytes);

    // The live entries, newest first, at most 50: rebuilt only when the document's heads change.
    std::vector<HistoryListEntry> const& history_list();

    // The clock history times and mutation ids are taken from (the system clock by default).
    void set_clock(Clock clock) { m_clock = std::move(clock); }
    // The monotonic clock the pending changes' deadlines are read from.
    void set_monotonic_clock(Clock clock) { m_monotonic_clock = std::move(clock); }
    // The saved size past which the document is compacted; lowered by tests that need many
    // compactions from few changes.
    void set_compaction_threshold(size_t bytes) { m_compaction_threshold = bytes; }
    uint64_t now_ms() const;
    // The actions the program makes now, named by this store's owner or by the one given.
    OwnerHistoryAction watch_action(std::string_view video_id) const { return watch_action(m_owner_id, video_id); }
    OwnerHistoryAction remove_action(std::string_view video_id) const { return remove_action(m_owner_id, video_id); }
    OwnerHistoryAction clear_action() const { return clear_action(m_owner_id); }
    OwnerHistoryAction watch_action(std::string_view owner, std::string_view video_id) const;
    OwnerHistoryAction remove_action(std::string_view owner, std::string_view video_id) const;
    OwnerHistoryAction clear_action(std::string_view owner) const;

    // A copy is a snapshot: what waits for the lock stays with the store it was made in.
    HistoryStore(HistoryStore const&) = default;
    HistoryStore(HistoryStore&& other) noexcept = default;
    HistoryStore& operator=(HistoryStore&& other) noexcept;
    HistoryStore& operator=(HistoryStore const&) = delete;
    ~HistoryStore();

private:
    // Every store starts as `in_memory` makes it: an empty document whose saved bytes are known.
    HistoryStore() = default;

    // A batch of changes in the document that waits for the lock to be written.
    struct PendingWrite {
        std::vector<OwnerHistoryAction> actions;
        uint64_t deadline_ms { 0 }; // monotonic
    };
    // A list that belongs to one store: a copy of the store starts with it empty.
    template<typename T>
    struct Unshared : std::vector<T> {
        Unshared() = default;
        Unshared(Unshared const&)
            : std::vector<T>()
        {
        }
        Unshared(Unshared&&) noexcept = default;
        Unshared& operator=(Unshared&&) noexcept = default;
        Unshared& operator=(Unshared const&) = delete;
    };

    // Opening's checks and load of the file at `path`, which exists.
    static HistoryStore open_existing(HistoryStore store, std::filesystem::path path);

    // Rebuilds the document from the 50 newest live entries, the 1,000 newest removals, one clear
    // and the migration flag, under a new actor.
    kaso::ErrorOr<void> compact();
    kaso::ErrorOr<void> prepare_directory() const;
    // Creates the directory and takes the lock, waiting at most `wait`; none when it is held.
    kaso::ErrorOr<std::optional<kaso::platform::FileLock>> take_lock(std::chrono::milliseconds wait) const;
    // Under the lock: sweeps what killed writers left, and takes in the file.
    kaso::ErrorOr<void> take_in_file();
    // Under the lock: takes in the file when it holds other bytes than we last read or wrote.
    kaso::ErrorOr<void> merge_changed_file();
    // Under the lock (or without a file): dispatches the actions, compacts, writes. On failure
    // the document goes back to the last bytes read or written.
    bool apply_and_write(std::span<OwnerHistoryAction const> actions);
    // The document's bytes, compacted first when they have grown past the threshold.
    kaso::ErrorOr<std::vector<uint8_t>> save_compacted();
    // The saving steps after the lock: refused pending recovery, nothing without a path, the size
    // limit, then the atomic write.
    kaso::ErrorOr<void> write_saved(std::span<uint8_t const> bytes) const;

    // The lock is held elsewhere: the actions go into the document and wait.
    bool hold_pending(std::span<OwnerHistoryAction const> actions);
    // Under the lock: writes every pending change on top of the file; whether they were written
    // (else they were given up).
    bool write_pending_locked();
    // Gives up the `count` oldest pending batches, and rebuilds the document without them.
    void give_up_pending(size_t count, kaso::Error const& reason);
    // Logs why a change could not be saved and keeps its cause (`failure_code`); answers false.
    bool fail(std::string_view message, kaso::Error const& error);
    // The document as last read or written, with the pending changes made again on it.
    void rebuild_with_pending();
    // Waits at most `wait` for the lock to write what is pending; logs what could not be.
    void finish_pending(std::chrono::milliseconds wait);
    uint64_t monotonic_ms() const;

    automerge::Document m_document;
    std::optional<std::filesystem::path> m_path;
    bool m_persistence_disabled { false };
    bool m_owner_file_unreadable { false };
    std::optional<std::string> m_recovery_error;
    std::optional<std::filesystem::path> m_earlier_histories;
    std::string m_owner_id;

    std::vector<uint8_t> m_saved;          // bytes of the last successful load or save: the rollback copy
    Clock m_clock;
    Clock m_monotonic_clock;
    Unshared<PendingWrite> m_pending;        // in the document, not written yet; oldest first
    Unshared<OwnerHistoryAction> m_unsaved;  // given up, not taken yet
    int m_failure_code { 0 };
    size_t m_compaction_threshold { compaction_threshold };

    std::vector<HistoryListEntry> m_list;
    std::optional<std::vector<automerge::ChangeHash>> m_list_heads;
};

}
