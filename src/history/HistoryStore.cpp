/*
 * Opens, changes, saves and merges the owner-local watch history, which is held in one Automerge
 * document. Opening checks the per-owner path with lstat. A missing file goes through
 * take_over_lone_history, while an existing one is read and loaded, or refused with persistence
 * disabled. A change is made under the file lock: the file is taken in (merged when both copies
 * share their maps, folded when they do not), the actions are dispatched, the document is
 * compacted once its saved bytes pass the threshold, and it is written atomically. The written
 * bytes become m_saved, and any failure after the dispatch reloads those bytes. Compaction and
 * folding both build a document from actions encoded in one transaction.
 */
#include "src/history/HistoryStore.h"

#include <cerrno>
#include <sys/stat.h>

#include "automerge/Transaction.h"
#include "kaso/platform/AtomicFile.h"
#include "kaso/platform/Clock.h"
#include "kaso/platform/Log.h"
#include "kaso/platform/Xdg.h"
#include "src/history/Blake3.h"
#include "src/history/HistoryFold.h"
#include "src/history/HistoryReaders.h"

namespace vexa {

namespace {

auto logger() { return kaso::log::target("vexa::history_store"); }

std::string field(std::string_view text) { return kaso::debug_text(text); }

// now_ms builds and calls this lambda on each call when no clock has been set.
HistoryStore::Clock system_clock() { return [] { return kaso::platform::unix_time_ms(); }; }

// When an actor is given, the loaded document keeps it; otherwise the LoadOptions default is used.
kaso::ErrorOr<automerge::Document> load_document(std::span<uint8_t const> bytes, std::optional<automerge::ActorId> actor = std::nullopt)
{
    automerge::LoadOptions options;
    options.actor = std::move(actor);
    auto loaded = automerge::Document::load(bytes, options);
    if (!loaded)
        return kaso::make_error(loaded.error().message);
    return std::move(*loaded);
}

}

std::filesystem::path HistoryStore::path_for(std::filesystem::path const& data_directory, std::string_view owner_id)
{
    // Only the BLAKE3 hex of the owner id appears in the path, never the id itself, so "user:abc"
    // maps to <data>/kaso/vexa/history/<hex>.automerge.
    return data_directory / "kaso" / "vexa" / "history" / (blake3_hex(owner_id) + ".automerge");
}

HistoryStore HistoryStore::in_memory()
{
    HistoryStore store;
    // m_saved starts as the bytes of a real empty document, so restore_saved has something
    // loadable to go back to before the first write.
    store.m_saved = store.m_document.save();
    return store;
}

HistoryStore HistoryStore::owner_unreadable(std::string owner_id, std::string error)
{
    // There is no path and persistence is disabled, so write_saved refuses every save rather than
    // succeeding silently.
    auto store = in_memory();
    store.m_owner_id = std::move(owner_id);
    store.m_persistence_disabled = true;
    store.m_owner_file_unreadable = true;
    store.m_recovery_error = std::move(error);
    return store;
}

HistoryStore HistoryStore::open(std::string owner_id) { return open_in(std::move(owner_id), kaso::platform::data_dir()); }

HistoryStore HistoryStore::open_in(std::string owner_id, std::optional<std::filesystem::path> const& data_directory)
{
    auto store = in_memory();
    store.m_owner_id = std::move(owner_id);
    // Without a data directory, m_path stays unset and every save succeeds without touching the
    // disk.
    if (!data_directory)
        return store;
    auto path = path_for(*data_directory, store.m_owner_id);

    struct stat status {};
    // lstat does not follow links, so a link at the path, even a dangling one, counts as present
    // and goes to open_existing instead of being replaced.
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            // If TookOver, the file now exists at the path and is opened. With any other outcome a
            // new history starts and the file is created on the first save. OthersKept also
            // records the folder of earlier histories.
            auto takeover = take_over_lone_history(path);
            if (takeover != Takeover::TookOver) {
                if (takeover == Takeover::OthersKept)
                    store.m_earlier_histories = path.parent_path();
                store.m_path = std::move(path);
                return store;
            }
            return open_existing(std::move(store), std::move(path));
        }
        // Any error other than ENOENT leaves m_path unset with persistence disabled, so nothing is
        // ever written under this owner this run.
        auto error = os_error(errno);
        logger()->warn("could not inspect owner history store; persistence disabled path={} error={}", field(path.string()), field(error.message));
        store.m_persistence_disabled = true;
        store.m_recovery_error = std::move(error.message);
        return store;
    }

    return open_existing(std::move(store), std::move(path));
}

HistoryStore HistoryStore::open_existing(HistoryStore store, std::filesystem::path path)
{
    // m_path is never set on this path, so write_saved refuses and the file that could not be read
    // or loaded stays untouched.
    auto refuse = [&](std::string error) {
        logger()->warn("owner history recovery required; refusing to overwrite existing store path={} error={}", field(path.string()), field(error));
        store.m_persistence_disabled = true;
        store.m_recovery_error = std::move(error);
        return std::move(store);
    };
    auto read = read_history_file(path);
    if (!read)
        return refuse(read.error().message);
    auto loaded = load_document(read->bytes);
    if (!loaded)
        return refuse(loaded.error().message);
    store.m_document = std::move(*loaded);
    // Keeping the file's exact bytes lets merge_changed_file treat an unchanged file as equal and
    // skip reading it again into the document.
    store.m_saved = std::move(read->bytes);
    store.m_path = std::move(path);
    return store;
}

uint64_t HistoryStore::now_ms() const { return m_clock ? m_clock() : system_clock()(); }

OwnerHistoryAction HistoryStore::watch_action(std::string_view owner, std::string_view video_id) const
{
    auto now = now_ms();
    // A clock reading of 0 still produces an action; it is only logged.
    if (now == 0)
        logger()->warn("clock before 1970: the watch is stored but will never be shown video_id={}", field(video_id));
    return OwnerHistoryAction::watch(owner, video_id, now);
}

OwnerHistoryAction HistoryStore::remove_action(std::string_view owner, std::string_view video_id) const
{
    return OwnerHistoryAction::remove(owner, video_id, now_ms());
}

OwnerHistoryAction HistoryStore::clear_action(std::string_view owner) const { return OwnerHistoryAction::clear_all(owner, now_ms()); }

void HistoryStore::restore_saved(std::span<uint8_t const> bytes)
{
    // The actor stays: the change being undone was never written anywhere.
    auto restored = load_document(bytes, m_document.actor_id());
    // If the bytes do not load, the current document is kept as it is.
    if (!restored) {
        logger()->error("could not restore owner history after persistence failure restore_error={}", field(restored.error().message));
        return;
    }
    m_document = std::move(*restored);
}

bool HistoryStore::apply_action(OwnerHistoryAction const& action) { return apply_actions(std::span(&action, 1)); }

bool HistoryStore::apply_actions(std::span<OwnerHistoryAction const> actions)
{
    // A memory-only or recovery-required store has no file to lock, so the actions go straight to
    // the dispatch and write_saved decides.
    if (!m_path)
        return apply_and_write(actions);

    // The file is locked and taken in before the dispatch, not only before the write: an action
    // written into a document that has not seen the other instance's "owner_history" map would
    // make a second map concurrent with it, and only one of the two shows.
    auto lock = take_lock(kaso::platform::FileLock::ui_wait);
    // A lock error (including a directory that cannot be made or set to 0700) fails before any
    // dispatch, so the document is unchanged.
    if (!lock)
        return fail("could not persist owner-local Vexa history", lock.error());
    // The lock is still held elsewhere after ui_wait, so the actions are held as pending and the
    // call returns true.
    if (!*lock)
        return hold_pending(actions);
    // Changes made earlier are written first, in their order.
    if (!m_pending.empty())
        write_pending_locked();
    if (auto taken = take_in_file(); !taken) {
        fail("could not persist owner-local Vexa history", taken.error());
        // take_in_file may have merged part of the file already. Going back to m_saved undoes
        // that, and m_pending is empty by now.
        restore_saved(m_saved);
        return false;
    }
    return apply_and_write(actions);
}

bool HistoryStore::fail(std::string_view message, kaso::Error const& error)
{
    logger()->warn("{} error={}", message, field(error.message));
    // An Error made without a code, such as a refused dispatch, sets failure_code to 0.
    m_failure_code = error.code;
    return false;
}

bool HistoryStore::apply_and_write(std::span<OwnerHistoryAction const> actions)
{
    auto undo = [&](std::string_view message, kaso::Error const& error) {
        fail(message, error);
        restore_saved(m_saved);
        return false;
    };
    for (size_t i = 0; i < actions.size(); ++i) {
        auto outcome = dispatch_history_action_with_context(m_document, actions[i], actions[i].dispatch_context());
        if (!outcome) {
            fail("refused owner-local Vexa history action", kaso::Error { outcome.error().message });
            // A refused dispatch changed nothing; the batch's earlier actions are undone with it.
            if (i > 0)
                restore_saved(m_saved);
            return false;
        }
    }

    // Undoing from here also drops what take_in_file merged in this call. The next call takes that
    // in again, because the file's bytes still differ from m_saved.
    auto bytes = save_compacted();
    if (!bytes)
        return undo("could not compact owner-local Vexa history", bytes.error());
    if (auto written = write_saved(*bytes); !written)
        return undo("could not persist owner-local Vexa history", written.error());
    // Without a path, write_saved succeeds for a memory-only store, so m_saved tracks the
    // in-memory document as well.
    m_saved = std::move(*bytes);
    return true;
}

kaso::ErrorOr<std::vector<uint8_t>> HistoryStore::save_compacted()
{
    auto bytes = m_document.save();
    // Compaction runs only past m_compaction_threshold (524288 bytes by default) and only when an
    // owner history map exists. For example, a 600000-byte save is compacted and saved again, and
    // its new size is then checked against max_file_bytes in write_saved.
    if (bytes.size() <= m_compaction_threshold || !owner_history_map(m_document))
        return bytes;
    TRY(compact());
    return m_document.save();
}

kaso::ErrorOr<std::optional<kaso::platform::FileLock>> HistoryStore::take_lock(std::chrono::milliseconds wait) const
{
    // The directory must exist before the lock can be taken at this path.
    TRY(prepare_directory());
    return kaso::platform::FileLock::take_within(*m_path, wait);
}

kaso::ErrorOr<void> HistoryStore::take_in_file()
{
    // Under the lock no other instance can be writing one: what is there was left by a crash.
    kaso::platform::remove_atomic_write_temporaries(*m_path);
    return merge_changed_file();
}

kaso::ErrorOr<void> HistoryStore::write_saved(std::span<uint8_t const> bytes) const
{
    if (!m_path) {
        // A recovery-required store gets an error; a memory-only store gets success with nothing
        // written.
        if (m_persistence_disabled)
            return kaso::make_error("owner history persistence is disabled pending recovery");
        return {};
    }
    // An oversized document is refused before any write, so the file on disk keeps its last
    // contents.
    if (bytes.size() > max_file_bytes)
        return kaso::make_error("history store exceeds its size limit");
    return kaso::platform::write_file_atomically(*m_path, std::as_bytes(bytes), 0600);
}

kaso::ErrorOr<void> HistoryStore::persist()
{
    // Unlike apply_and_write, persist saves the document as it is, without compacting it.
    auto write = [&]() -> kaso::ErrorOr<void> {
        auto bytes = m_document.save();
        TRY(write_saved(bytes));
        m_saved = std::move(bytes);
        return {};
    };
    if (!m_path)
        return write();
    auto lock = TRY(take_lock(kaso::platform::FileLock::ui_wait));
    // A lock held elsewhere is an error here; persist never leaves its write pending.
    if (!lock)
        return kaso::make_error("the history file is locked by another instance");
    // The pending batches are written first, in order, so the file holds them before the current
    // document is written on top.
    if (!m_pending.empty() && !write_pending_locked())
        return kaso::make_error("the pending history changes could not be written");
    TRY(take_in_file());
    return write();
}

kaso::ErrorOr<void> HistoryStore::prepare_directory() const
{
    if (!m_path->has_parent_path())
        return kaso::make_error("history path has no parent");
    auto parent = m_path->parent_path();
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error)
        return kaso::make_error(fmt::format("{} (os error {})", error.message(), error.value()), error.value());
    // The mode is set on every call, so a directory that already existed with a wider mode is
    // narrowed to 0700.
    if (::chmod(parent.c_str(), 0700) != 0) {
        int number = errno;
        return kaso::make_error(os_error(number).message, number);
    }
    return {};
}

kaso::ErrorOr<void> HistoryStore::merge_changed_file()
{
    auto stamp = stamp_of(*m_path);
    if (!stamp)
        return kaso::make_error(stamp.error().message);
    // An empty stamp means there is nothing to take in, and the document stays as it is.
    if (!*stamp)
        return {};
    // The bytes decide, not the inode, size and time: an inode freed by one rename is soon reused
    // by the next, and file times are too coarse to tell two quick writes apart.
    auto read = read_history_file(*m_path);
    if (!read)
        return kaso::make_error(fmt::format("history file changed and could not be read: {}", read.error().message));
    // Equal bytes mean the file is exactly what this store last read or wrote.
    if (read->bytes == m_saved)
        return {};
    // Another instance wrote the file since: take its changes before replacing it.
    auto theirs = load_document(read->bytes);
    if (!theirs)
        return kaso::make_error(fmt::format("history file changed and could not be loaded: {}", theirs.error().message));
    // The two documents share their maps, so an Automerge merge keeps the changes from both sides.
    if (shares_history_maps(m_document, *theirs)) {
        auto merged = m_document.merge(*theirs);
        if (!merged)
            return kaso::make_error(fmt::format("history file changed and could not be merged: {}", merged.error().message));
        return {};
    }
    // The file was compacted (or replaced) since: it has no history in common with this copy.
    // Its document is taken, with this copy's entries folded in; it was loaded under an actor
    // of its own, which the changes made here from now on are written under.
    auto folded = fold_actions(m_document, *theirs, FoldLimits { compaction_kept_entries, compaction_kept_removals });
    if (!folded.empty()) {
        auto transaction = automerge::Transaction::open(*theirs);
        if (!transaction)
            return kaso::make_error(transaction.error().message);
        for (auto const& action : folded)
            TRY(action.encode(*transaction));
        transaction->commit();
    }
    logger()->info("took in a history file compacted by another instance path={} folded={}", field(m_path->string()), folded.size());
    // m_saved is left unchanged here, so a failure before the next write goes back to this copy's
    // last bytes, and the next take-in reads the file again.
    m_document = std::move(*theirs);
    return {};
}

kaso::ErrorOr<void> HistoryStore::compact()
{
    auto history = owner_history_map(m_document);
    if (!history)
        return {};
    bool migrated = read_legacy_migration_flag(m_document);
    // A value of 0 means no clear is kept, and no Clear action is emitted for it below.
    auto cleared = latest_clear_ms(m_document, history);
    auto entries = resolved_entries(m_document, history);
    sort_newest_first(entries);

    std::vector<OwnerHistoryAction> actions;
    for (auto& entry : kept_by_compaction(entries, cleared, FoldLimits { compaction_kept_entries, compaction_kept_removals })) {
        actions.push_back(OwnerHistoryAction::SetEntry { .video_id = std::move(entry.video_id), .watched_at_ms = entry.record.watched_at_ms,
            .present = entry.record.present, .mutation_id = std::move(entry.record.mutation_id) });
    }
    if (cleared != 0)
        actions.push_back(OwnerHistoryAction::Clear { cleared, fmt::format("compacted-clear:{}", cleared) });
    if (migrated)
        actions.push_back(OwnerHistoryAction::LegacyMigrationComplete {});

    // A new actor: the old one's sequence numbers live on in files other instances may merge.
    automerge::Document compacted;
    {
        // The compacted document shares no history with older files. Instances still holding those
        // files fold it in rather than merging it (merge_changed_file).
        auto transaction = automerge::Transaction::open(compacted);
        if (!transaction)
            return kaso::make_error(transaction.error().message);
        for (auto const& action : actions)
            TRY(action.encode(*transaction));
        transaction->commit();
    }
    m_document = std::move(compacted);
    return {};
}

std::vector<HistoryListEntry> const& HistoryStore::history_list()
{
    // Any dispatch, merge, restore or compaction changes the heads, which triggers a rebuild. The
    // returned reference stays valid only until the next rebuild.
    if (m_list_heads && *m_list_heads == m_document.heads())
        return m_list;
    m_list.clear();
    // live_entries returns at most 50 entries here (history_list_length).
    for (auto& entry : live_entries(m_document, history_list_length))
        m_list.push_back(HistoryListEntry { std::move(entry.video_id), entry.record.watched_at_ms });
    m_list_heads = m_document.heads();
    return m_list;
}

}
