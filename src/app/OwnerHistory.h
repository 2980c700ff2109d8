#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kaso/actions/ActionHost.h"
#include "src/history/HistoryStore.h"
#include "src/history/LegacyMigration.h"
#include "src/model/VexaModel.h"

namespace automerge {
class Document;
}

namespace vexa {

// The owner-local watch history as the application uses it: the store, the host its changes are
// dispatched through, and the application's changes of it. Each change answers whether the
// store took it; a refusal leaves its notice on the model (`history_notice`) and the model's
// history list as it was. A notice that a change could not be saved goes once a later watch,
// removal or clear is written, and the notice of opening comes back in its place. Mutation ids
// are named by the model's owner. UI thread only.
class OwnerHistory {
public:
    static constexpr char const* recovery_notice
        = "Watch history couldn't be opened. The existing local file was preserved; new history will not save. Restore or "
          "replace it in Vexa's local data folder, then restart.";
    // With why, in the words of unsaved_reason.
    static constexpr char const* save_failed_notice
        = "Watch history could not be saved locally ({}). Your shared library was not changed; retry after checking local storage.";
    static constexpr char const* owner_unreadable_notice
        = "Watch history couldn't be opened because its owner file could not be read. The existing local files were preserved; "
          "new history will not save. Check history-owner in Vexa's local data folder, then restart.";
    // With the history folder, the home folder shown as ~.
    static constexpr char const* started_anew_notice
        = "Watch history was started anew because its owner file could not be used. Earlier history files are kept in {}.";

    // What the History page tells from the start about this store, if anything: why it saves
    // nothing (its owner file could not be read, or its history file waits for recovery), or
    // where the earlier history files are when it started a new history beside them.
    static std::optional<std::string> opening_notice(HistoryStore const& store);
    // What a change the store refused leaves on the model: why the store saves nothing, or that
    // the save failed and why (by the store's failure_code).
    static std::string refusal_notice(HistoryStore const& store);

    // The owner's file under the local data directory (`open_in`: under the one given; none
    // gives a memory-only store).
    static OwnerHistory open(std::string owner_id);
    static OwnerHistory open_in(std::string owner_id, std::optional<std::filesystem::path> const& data_directory);
    // No file: the diagnostic and sample states never open or write the user's history.
    static OwnerHistory in_memory(std::string owner_id = {});
    // No file either, and nothing saved: the owner file could not be read, so which history file
    // is the user's cannot be told (see HistoryStore::owner_unreadable).
    static OwnerHistory owner_unreadable(std::string owner_id, std::string error);

    HistoryStore const& store() const { return m_store; }
    HistoryStore& store() { return m_store; }

    // Applies one action; a refusal sets the model's notice (`refusal_notice`).
    bool apply_owner_history(OwnerHistoryAction const& action, VexaModel& model);

    // The history changes the application makes, each stamped now. On success the model's list
    // follows at once: a watch moves the video to its front, a removal drops every occurrence
    // of it, a clear empties it. None adds a notice of its own.
    bool record_history(std::string const& video_id, VexaModel& model);
    bool remove_history(std::string const& video_id, VexaModel& model);
    bool clear_history(VexaModel& model);

    // The frame's steps. Moves the legacy shared history of the store's owner out of the library
    // document until the store records that it did (none: nothing to read this frame); answers
    // whether the history changed.
    bool migrate_legacy(automerge::Document const* library, VexaModel& model);
    // Stores the entries that device sync pulled, in one write rolled back whole on failure
    // (which sets the notice as `apply_owner_history` does); answers whether they were stored.
    bool import_entries(std::span<OwnerHistoryAction const> entries, VexaModel& model);
    // Makes the model's history list the store's (newest first, at most 50); answers whether it
    // changed. Costs a comparison of the cached list while the document stays as it was.
    bool refresh_list(VexaModel& model);
    // Writes the changes that wait for the history file's lock once it is free. Changes that
    // waited too long are taken back out of the history (the next `refresh_list` shows that)
    // and leave the save notice; a watch, removal or clear that waited and is written now takes
    // it away. Answers whether the notice changed.
    bool write_pending(VexaModel& model);
    bool has_pending() const { return m_store.has_pending(); }

private:
    explicit OwnerHistory(HistoryStore store)
        : m_store(std::move(store))
    {
    }

    // Puts a refusal's notice on the model, keeping in mind when it says the save failed.
    void tell_refusal(VexaModel& model);
    // A watch, removal or clear the store took. Once it is in the file, a notice that an earlier
    // change could not be saved gives way to the notice of opening.
    void kept(VexaModel& model);
    // Puts the notice of opening back in place of the could-not-be-saved notice, if that shows;
    // answers whether it did.
    bool settle_notice(VexaModel& model);

    HistoryStore m_store;
    bool m_told_unsaved { false };   // the model shows the could-not-be-saved notice
    bool m_change_waiting { false }; // a watch, removal or clear waits for the lock
    LegacyMigration m_migration;
    kaso::actions::ActionHost m_dispatch; // the host of "vexa.owner-history.action" dispatches
};

}
