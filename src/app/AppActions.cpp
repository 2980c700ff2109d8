// Carrying out the UiAction values that the page tree's widgets queued.

#include "src/app/AppState.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kaso/actions/LibraryStore.h"
#include "kaso/platform/Log.h"
#include "kaso/ui/FocusState.h"
#include "src/app/DeepLinks.h"
#include "src/model/Formatting.h"

namespace vexa {

namespace {

void emit_control(kaso::actions::ActionEmitter& emitter)
{
    if (auto emitted = emitter.emit(); !emitted)
        kaso::log::target("vexa::app")->warn("control not emitted error={}", kaso::debug_text(emitted.error().message));
}

uint64_t position_to_ms(double seconds) { return uint64_t(seconds * 1000.0); }

}

bool AppState::carry_out_queued(kaso::actions::LibraryStore* library)
{
    bool changed = false;
    for (auto const& action : m_operations->drain())
        changed = carry_out(action, library) || changed;
    follow_route();
    if (changed)
        m_structure_dirty = true;
    return changed;
}

bool AppState::carry_out(UiAction const& action, kaso::actions::LibraryStore* library)
{
    // The library's change goes out first; the local echo below runs only when it was taken (or
    // the library is kept for the session only, where the echo is all there is).
    if (auto unsaved = m_library.dispatch(library, action, m_model)) {
        tell_unsaved_change(m_model.route, unsaved->action, unsaved->reason, library ? &library->document() : nullptr);
        return true;
    }

    switch (action.kind) {
    case UiActionKind::Navigate:
        if (action.route.is(RouteKind::Search))
            publish_search_text(action.route.text);
        navigate(action.route);
        m_layout.collapse_nav_if_narrow();
        break;
    case UiActionKind::OpenVideo:
        open_video(action.text);
        m_layout.collapse_nav_if_narrow();
        break;
    case UiActionKind::ClearHistory:
        if (m_history.clear_history(m_model))
            m_model.tell("Watch history cleared for this profile");
        break;
    case UiActionKind::OpenChannel: open_channel(action.text); break;
    case UiActionKind::OpenPlaylist:
        navigate(Route::playlist(action.text));
        request(WorkerRequest::playlist(action.text));
        break;
    case UiActionKind::ToggleResultType: toggle_result_type(m_model.result_types, action.index); break;
    case UiActionKind::GoBack:
        if (go_back())
            m_layout.collapse_nav_if_narrow();
        break;
    case UiActionKind::ToggleSubscription: m_model.toggle_subscription(action.text); break;
    case UiActionKind::CycleSegmentMode:
        if (auto category = segment_category_from_index(action.index))
            next_segment_mode(m_model.settings, *category);
        break;
    case UiActionKind::ToggleSetting:
        if (auto flag = setting_flag_from_index(action.index))
            m_model.settings.set_flag(*flag, !m_model.settings.flag(*flag));
        break;
    case UiActionKind::Search: {
        auto text = m_search_text_cell->text();
        m_model.search_text = text;
        m_model.search_error.reset();
        navigate(Route::search(text));
        if (!text.empty()) {
            if (m_live)
                m_model.searching = true;
            submit_fetch(WorkerRequest::search(text));
        }
        break;
    }
    case UiActionKind::SetQuality:
        if (is_quality_label(action.text))
            m_model.settings.preferred_quality = action.text;
        break;
    case UiActionKind::ToggleLike: m_model.toggle_like(action.text); break;
    case UiActionKind::Seek:
        if (auto duration = watch_video_ready(); duration && std::isfinite(action.value)) {
            double position = std::clamp(action.value * *duration, 0.0, *duration);
            m_model.playback_position = position;
            m_player->seek_to_ms(position_to_ms(position));
            skip_sponsor_segment();
            autoplay_next();
        }
        break;
    case UiActionKind::SkipSegment:
        if (auto duration = watch_video_ready(); duration && std::isfinite(action.value)) {
            double position = std::clamp(action.value, 0.0, *duration);
            m_model.playback_position = position;
            m_player->seek_to_ms(position_to_ms(position));
            m_model.push_notice(fmt::format("Skipped to {}", format_timecode(position)));
        }
        break;
    // Both go through the runtime like any other invocation of the tree; it hands the operation
    // back to execute_operation.
    case UiActionKind::TogglePlayback:
        refresh_watch_controls();
        if (auto* emitter = m_watch_controls.play_pause())
            emit_control(*emitter);
        break;
    case UiActionKind::Share:
        if (m_model.route.is(RouteKind::Watch) && m_model.route.text == action.text) {
            refresh_watch_controls();
            if (auto* emitter = m_watch_controls.share())
                emit_control(*emitter);
        }
        break;
    case UiActionKind::ToggleSidebar: m_layout.toggle_nav(); break;
    case UiActionKind::OpenPalette: show_palette(); break;
    case UiActionKind::ClosePalette: hide_palette(); break;
    case UiActionKind::OpenSearchResult:
        if (auto video = deep_link_watch_id(action.text))
            open_video(*video);
        else if (auto channel = deep_link_channel_id(action.text))
            open_channel(*channel);
        hide_palette();
        m_layout.collapse_nav_if_narrow();
        break;
    // Device requests become invocations of the device-sync resource; one the tree does not
    // offer now says why nothing happened.
    case UiActionKind::PairDevice:
        if (!queue_device_invocation("pair", std::nullopt))
            tell_device_refusal(pairing_not_offered_notice);
        break;
    case UiActionKind::SyncDevices:
        if (!queue_device_invocation("sync", std::nullopt))
            tell_device_refusal(sync_not_offered_notice);
        break;
    case UiActionKind::ApproveDevice:
        if (!queue_device_invocation("approve", action.text))
            tell_device_refusal(approval_not_offered_notice);
        break;
    case UiActionKind::RevokeDevice:
        if (!queue_device_invocation("revoke", action.text))
            tell_device_refusal(revocation_not_offered_notice);
        break;
    }
    return true;
}

void AppState::tell_unsaved_change(Route const& page, VexaAction const& action, std::string_view reason, automerge::Document const* document)
{
    m_model.push_page_notice(page, LibraryDocument::unsaved_notice(action, reason));
    LibraryDocument::settle(action, document, m_model);
    m_structure_dirty = true;
}

void AppState::tell_kept_change(Route const& page, VexaAction const& action, kaso::actions::LibraryStore const& store)
{
    if (m_library.kept(store, page, action, m_model))
        m_structure_dirty = true;
}

void AppState::show_palette()
{
    // Activating the open palette's card asks again; the focus stays where the user put it.
    if (m_model.palette_open)
        return;
    m_model.palette_open = true;
    auto& focus = kaso::ui::FocusState::current();
    m_focus_before_palette = focus.record();
    focus.set_focused("palette_input");
}

void AppState::hide_palette()
{
    if (!m_model.palette_open)
        return;
    m_model.palette_open = false;
    // Nothing outside the palette could take the focus while it was open, and nothing of the
    // palette keeps it: the focus goes back to where it was, unless the pointer was pressed or
    // another page opened meanwhile (see palette_pressed, show_route): then to nothing.
    auto before = std::exchange(m_focus_before_palette, std::nullopt);
    kaso::ui::FocusState::current().set_record(before.value_or(kaso::ui::FocusState::Record {}));
}

void AppState::palette_pressed()
{
    if (m_model.palette_open)
        m_focus_before_palette.reset();
}

}
