#include "src/app/OwnerHistory.h"

#include <algorithm>
#include <fmt/format.h>

#include "kaso/platform/Xdg.h"
#include "src/app/UnsavedReason.h"

namespace vexa {

OwnerHistory OwnerHistory::open(std::string owner_id) { return OwnerHistory(HistoryStore::open(std::move(owner_id))); }

OwnerHistory OwnerHistory::open_in(std::string owner_id, std::optional<std::filesystem::path> const& data_directory)
{
    return OwnerHistory(HistoryStore::open_in(std::move(owner_id), data_directory));
}

OwnerHistory OwnerHistory::in_memory(std::string owner_id) { return open_in(std::move(owner_id), std::nullopt); }

OwnerHistory OwnerHistory::owner_unreadable(std::string owner_id, std::string error)
{
    return OwnerHistory(HistoryStore::owner_unreadable(std::move(owner_id), std::move(error)));
}

std::string OwnerHistory::refusal_notice(HistoryStore const& store)
{
    if (store.owner_file_unreadable())
        return owner_unreadable_notice;
    if (store.persistence_disabled())
        return recovery_notice;
    std::optional<std::filesystem::path> folder;
    if (store.path())
        folder = store.path()->parent_path();
    return fmt::format(fmt::runtime(save_failed_notice), unsaved_reason(SavedFile::History, store.failure_code(), folder));
}

std::optional<std::string> OwnerHistory::opening_notice(HistoryStore const& store)
{
    if (store.needs_recovery())
        return refusal_notice(store);
    if (auto const& folder = store.earlier_histories_folder())
        return fmt::format(fmt::runtime(started_anew_notice), kaso::platform::display_path(*folder));
    return std::nullopt;
}

bool OwnerHistory::apply_owner_history(OwnerHistoryAction const& action, VexaModel& model)
{
    if (m_store.apply_action(action))
        return true;
    tell_refusal(model);
    return false;
}

void OwnerHistory::tell_refusal(VexaModel& model)
{
    model.history_notice = refusal_notice(m_store);
    // A store that cannot be opened writes nothing, ever: its notice stays.
    m_told_unsaved = !m_store.persistence_disabled();
}

void OwnerHistory::kept(VexaModel& model)
{
    if (m_store.has_pending())
        m_change_waiting = true;
    else
        settle_notice(model);
}

bool OwnerHistory::settle_notice(VexaModel& model)
{
    if (!m_told_unsaved)
        return false;
    m_told_unsaved = false;
    model.history_notice = opening_notice(m_store);
    return true;
}

bool OwnerHistory::record_history(std::string const& video_id, VexaModel& model)
{
    if (!apply_owner_history(m_store.watch_action(model.owner_id, video_id), model))
        return false;
    model.record_history(video_id);
    kept(model);
    return true;
}

bool OwnerHistory::remove_history(std::string const& video_id, VexaModel& model)
{
    if (!apply_owner_history(m_store.remove_action(model.owner_id, video_id), model))
        return false;
    std::erase(model.history, video_id);
    kept(model);
    return true;
}

bool OwnerHistory::clear_history(VexaModel& model)
{
    if (!apply_owner_history(m_store.clear_action(model.owner_id), model))
        return false;
    model.history.clear();
    kept(model);
    return true;
}

bool OwnerHistory::migrate_legacy(automerge::Document const* library, VexaModel& model)
{
    if (!library)
        return false;
    switch (m_migration.run(m_store, *library)) {
    case LegacyMigration::Outcome::Migrated: return true;
    case LegacyMigration::Outcome::Failed:
        // The store rolled the batch back; the next attempt waits a minute.
        tell_refusal(model);
        return false;
    case LegacyMigration::Outcome::AlreadyRecorded:
    case LegacyMigration::Outcome::Skipped: return false;
    }
    return false;
}

bool OwnerHistory::refresh_list(VexaModel& model)
{
    auto const& list = m_store.history_list();
    bool same = std::ranges::equal(list, model.history, [](HistoryListEntry const& entry, std::string const& id) { return entry.video_id == id; });
    if (same)
        return false;
    model.history.clear();
    for (auto const& entry : list)
        model.history.push_back(entry.video_id);
    return true;
}

bool OwnerHistory::import_entries(std::span<OwnerHistoryAction const> entries, VexaModel& model)
{
    if (entries.empty())
        return false;
    if (m_store.apply_actions(entries))
        return true;
    // The store rolled the whole batch back; the entries come again with the device's next pass.
    tell_refusal(model);
    return false;
}

bool OwnerHistory::write_pending(VexaModel& model)
{
    m_store.write_pending();
    bool changed = false;
    if (!m_store.take_unsaved().empty()) {
        tell_refusal(model);
        changed = true;
    } else if (m_change_waiting && !m_store.has_pending()) {
        changed = settle_notice(model);
    }
    if (!m_store.has_pending())
        m_change_waiting = false;
    return changed;
}

}
