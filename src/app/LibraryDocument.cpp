/*
 * Turns UI actions into typed library changes, dispatches them to the runtime's store, and tracks
 * what happens to each one. A change the store takes goes to kept, which either clears the page's
 * unsaved notices or, while the file's lock is held, records the change in m_waiting. Later,
 * write_pending clears those waiting pages, except for changes the store gave up on, which come
 * back for the user to be told. settle and unsaved_notice are stateless helpers that undo an
 * unsaved change in the model and word its notice.
 */
#include "src/app/LibraryDocument.h"

#include <algorithm>

#include <fmt/format.h>

#include "kaso/actions/LibraryStore.h"
#include "kaso/platform/Log.h"
#include "src/actions/TypedDispatch.h"
#include "src/app/UnsavedReason.h"

namespace vexa {

// Without a document the model is left untouched and the answer is false.
bool LibraryDocument::read(automerge::Document const* document, VexaModel& model)
{
    if (!document)
        return false;
    return m_reader.read(*document, model);
}

// Each toggle sets the opposite of what the model shows now, as an absolute value: a video the
// model shows as liked gives SetVideoLiked with false. An index that names no category or flag, or
// a text that is not a quality label, gives none.
std::optional<VexaAction> LibraryDocument::library_action_for(UiAction const& action, VexaModel const& model)
{
    switch (action.kind) {
    case UiActionKind::ToggleSubscription:
        // The entry that names the channel (it may be a creator address), so that unsubscribing
        // clears the entry the library really holds.
        return VexaAction::SetSubscription { model.subscription_for(action.text).value_or(action.text), !model.is_subscribed(action.text) };
    case UiActionKind::ToggleLike: return VexaAction::SetVideoLiked { action.text, !model.is_liked(action.text) };
    case UiActionKind::CycleSegmentMode:
        if (auto category = segment_category_from_index(action.index))
            return VexaAction::SetSponsorCategory { *category, next_segment_mode_in_cycle(model.settings.segment_mode(*category)) };
        return std::nullopt;
    case UiActionKind::ToggleSetting:
        if (auto flag = setting_flag_from_index(action.index))
            return VexaAction::SetSetting { *flag, !model.settings.flag(*flag) };
        return std::nullopt;
    case UiActionKind::SetQuality:
        if (is_quality_label(action.text))
            return VexaAction::SetPreferredQuality { action.text };
        return std::nullopt;
    default: return std::nullopt;
    }
}

// Without a store, or with persistence disabled, a failure is not handed back, so the caller's
// echo stays as the change. Otherwise the change comes back with its reason in the user's words.
std::optional<LibraryDocument::UnsavedChange> LibraryDocument::dispatch(kaso::actions::LibraryStore* store, UiAction const& action,
    VexaModel& model)
{
    auto library_action = library_action_for(action, model);
    if (!library_action)
        return std::nullopt;
    auto error = try_dispatch(store, *library_action);
    if (!error) {
        kept(*store, model.route, *library_action, model);
        return std::nullopt;
    }
    if (!store || store->persistence_disabled())
        return std::nullopt;
    return UnsavedChange { std::move(*library_action), unsaved_reason(error->code, store) };
}

// True exactly when try_dispatch found no error.
bool LibraryDocument::dispatch(kaso::actions::LibraryStore* store, VexaAction const& action) { return !try_dispatch(store, action); }

// Without a store it logs and returns an error without dispatching. A dispatch failure is logged
// by kind only and returns the store's error.
std::optional<kaso::actions::ActionError> LibraryDocument::try_dispatch(kaso::actions::LibraryStore* store, VexaAction const& action)
{
    if (!store) {
        kaso::log::target("vexa::app")->warn("action not kept action={} missing=library document", kaso::debug_text(action.variant_name()));
        return kaso::actions::ActionError { "no library document" };
    }
    auto dispatched = dispatch_vexa_action(m_host, *store, action, dispatch_request(vexa_provenance_id, vexa_provenance_title, action));
    if (dispatched)
        return std::nullopt;
    kaso::log::target("vexa::app")->warn("action dispatch failed kind={} error={}", kaso::debug_text(vexa_action_kind),
        kaso::debug_text(dispatched.error().message));
    return std::move(dispatched.error());
}

// Three outcomes. No file or session-only persistence settles nothing. A pending lock records the
// change for write_pending. Otherwise the page's notices are dropped now.
bool LibraryDocument::kept(kaso::actions::LibraryStore const& store, Route const& page, VexaAction const& action, VexaModel& model)
{
    // A library kept in memory writes no file, and one kept for the session only never takes a
    // change: neither settles a notice.
    if (!store.path() || store.persistence_disabled())
        return false;
    if (store.has_pending()) {
        m_waiting.push_back(WaitingChange { page, action });
        return false;
    }
    return model.drop_page_notices(page);
}

// Only the parent folder of the store's file reaches the reason, never the file itself. With no
// store or no path, no folder is named.
std::string LibraryDocument::unsaved_reason(int code, kaso::actions::LibraryStore const* store)
{
    std::optional<std::filesystem::path> folder;
    if (store && store->path())
        folder = store->path()->parent_path();
    return vexa::unsaved_reason(SavedFile::Library, code, folder);
}

namespace {

// Where the document holds no answer, an on/off value goes back to the one shown before the change.
bool held_or_previous(std::optional<std::vector<std::string>> const& held, std::string const& key, bool changed_to)
{
    if (!held)
        return !changed_to;
    return std::ranges::find(*held, key) != held->end();
}

// Puts `key` into `list` (at its end) or takes it out, so that its membership is `member`.
void set_membership(std::vector<std::string>& list, std::string const& key, bool member)
{
    // A key already present is not added twice, and removal erases every copy of it.
    bool held = std::ranges::find(list, key) != list.end();
    if (member && !held)
        list.push_back(key);
    else if (!member && held)
        std::erase(list, key);
}

}

void LibraryDocument::settle(VexaAction const& unsaved, automerge::Document const* document, VexaModel& model)
{
    // A null document gives an empty snapshot, so every field falls back to the previous value or
    // its default.
    auto held = document ? library_snapshot(*document) : LibrarySnapshot {};
    Settings const defaults;
    if (auto const* like = unsaved.get_if<VexaAction::SetVideoLiked>()) {
        set_membership(model.liked_videos, like->video_id, held_or_previous(held.liked, like->video_id, like->liked));
    } else if (auto const* subscription = unsaved.get_if<VexaAction::SetSubscription>()) {
        set_membership(model.subscriptions, subscription->channel_id, held_or_previous(held.subscriptions, subscription->channel_id, subscription->subscribed));
    } else if (auto const* queued = unsaved.get_if<VexaAction::SetQueueMembership>()) {
        set_membership(model.queue, queued->video_id, held_or_previous(held.queue, queued->video_id, queued->queued));
    } else if (auto const* added = unsaved.get_if<VexaAction::AddToQueue>()) {
        set_membership(model.queue, added->video_id, held_or_previous(held.queue, added->video_id, true));
    } else if (auto const* setting = unsaved.get_if<VexaAction::SetSetting>()) {
        // Flags and segment modes are looked up in the snapshot by the enum's numeric value.
        auto index = std::size_t(setting->setting);
        model.settings.set_flag(setting->setting, held.flags[index].value_or(!setting->enabled));
    } else if (auto const* category = unsaved.get_if<VexaAction::SetSponsorCategory>()) {
        auto index = std::size_t(category->category);
        model.settings.sponsor_categories.insert_or_assign(std::string(segment_category_api_id(category->category)),
            held.segment_modes[index].value_or(defaults.segment_mode(category->category)));
    } else if (unsaved.get_if<VexaAction::SetPreferredQuality>() || unsaved.get_if<VexaAction::CyclePreferredQuality>()) {
        // Both quality actions touch the same field, so both restore it the same way.
        model.settings.preferred_quality = held.preferred_quality.value_or(defaults.preferred_quality);
    }
}

std::string LibraryDocument::unsaved_notice(VexaAction const& unsaved, std::string_view reason)
{
    std::string_view what = "Your change";
    if (auto const* like = unsaved.get_if<VexaAction::SetVideoLiked>())
        what = like->liked ? "Your like" : "Removing your like";
    else if (auto const* subscription = unsaved.get_if<VexaAction::SetSubscription>())
        what = subscription->subscribed ? "Your subscription" : "Unsubscribing";
    else if (auto const* queued = unsaved.get_if<VexaAction::SetQueueMembership>())
        what = queued->queued ? "Adding the video to the queue" : "Removing the video from the queue";
    else if (unsaved.get_if<VexaAction::AddToQueue>())
        what = "Adding the video to the queue";
    else if (unsaved.get_if<VexaAction::SetSetting>() || unsaved.get_if<VexaAction::SetSponsorCategory>()
        || unsaved.get_if<VexaAction::SetPreferredQuality>() || unsaved.get_if<VexaAction::CyclePreferredQuality>())
        what = "The setting";
    // Example: a SetVideoLiked with liked false and reason "disk full" becomes "Removing your like
    // could not be saved (disk full). The page shows what your library holds."
    return fmt::format("{} could not be saved ({}). The page shows what your library holds.", what, reason);
}

bool LibraryDocument::tell_store_notice(kaso::actions::LibraryStore const* store, VexaModel& model)
{
    if (m_notice_told || !store)
        return false;
    // The flag is set before the notice is checked. A store with no notice at the first call with
    // a store is never asked again.
    m_notice_told = true;
    auto const& notice = store->notice();
    if (notice) {
        model.library_notice = LibraryNotice { *notice, model.route };
        // Announced as any notice pushed is, though it is kept apart from the lists.
        model.newest_notice = *notice;
    }
    return notice.has_value();
}

LibraryDocument::PendingWritten LibraryDocument::write_pending(kaso::actions::LibraryStore* store, VexaModel& model)
{
    PendingWritten written;
    if (!store)
        return written;
    store->write_pending();
    // Read after the write, so the flag reflects what still waits once this frame's write is done.
    m_pending = store->has_pending();
    for (auto& change : store->take_unsaved()) {
        auto reason = unsaved_reason(change.code, store);
        // An action of another kind, or a payload that does not deserialize, becomes a
        // given_up_notice with its label instead of a typed change.
        auto action = change.action.kind == vexa_action_kind ? VexaAction::deserialize(change.action.payload_text())
                                                              : kaso::make_error("not an action of ours");
        if (!action) {
            model.tell(fmt::format(fmt::runtime(given_up_notice), change.label, reason));
            continue;
        }
        // Removes the first waiting entry with an equal action, so a given-up change does not
        // count as written when the waiting pages are cleared below.
        if (auto waiting = std::ranges::find(m_waiting, *action, &WaitingChange::action); waiting != m_waiting.end())
            m_waiting.erase(waiting);
        written.given_up.push_back(UnsavedChange { std::move(*action), std::move(reason) });
    }
    // Nothing waits any more, and what was given up is gone from the list: the rest was written.
    if (!m_pending) {
        for (auto const& waiting : m_waiting)
            written.notices_dropped = model.drop_page_notices(waiting.page) || written.notices_dropped;
        m_waiting.clear();
    }
    return written;
}

}
