/*
 * Builds and drives the application's root widget. The factories choose an owner id and a history
 * store, then hand both to the private constructor, which gives them to the owned `AppState`. The
 * setup methods forward to that state, to `launch_state` or to the window layout, and each returns
 * `*this` so that calls chain. The frame and action hooks ask the state first and then the page
 * tree in `m_content` or the `Widget` base. `m_content` may be null until the first layout build,
 * and every hook here checks for that.
 */
#include "src/app/VexaApp.h"

#include <fmt/format.h>

#include "kaso/actions/LibraryStore.h"
#include "src/actions/TypedDispatch.h"
#include "src/app/ActionTree.h"
#include "src/backend/ImageFetch.h"
#include "src/history/HistoryOwner.h"
#include "src/screens/RouteTable.h"

namespace vexa {

// The owner id is resolved on each call; the history file is opened by default here, whereas
// `create_for_owner` defaults to memory only.
std::unique_ptr<VexaApp> VexaApp::create(HistoryFile history) { return create_for_owner(history_owner_id(), history); }

std::unique_ptr<VexaApp> VexaApp::create_for_owner(OwnerResolution owner, HistoryFile history)
{
    // A failed resolution tests false and still carries its error, which the unreadable-owner
    // store keeps so the History page can show it.
    if (!owner) {
        // Whose history file is the user's cannot be told: any other owner would start a new
        // history, or take over the file of the owner the unreadable file holds.
        auto stand_in = fmt::format("user:{}", random_uuid_simple());
        auto store = history == HistoryFile::Open ? OwnerHistory::owner_unreadable(stand_in, std::move(owner.error().error))
                                                  : OwnerHistory::in_memory(stand_in);
        // The constructor is private, so `std::make_unique` cannot reach it and the object is
        // wrapped by hand.
        return std::unique_ptr<VexaApp>(new VexaApp(std::move(stand_in), std::move(store)));
    }
    auto owner_id = std::move(*owner);
    auto store = history == HistoryFile::Open ? OwnerHistory::open(owner_id) : OwnerHistory::in_memory(owner_id);
    return std::unique_ptr<VexaApp>(new VexaApp(std::move(owner_id), std::move(store)));
}

kaso::ui::image_store::SharedImageStore new_image_store()
{
    return std::make_shared<kaso::ui::image_store::ImageStore>(image_fetch_function());
}

VexaApp& VexaApp::finish_default()
{
    // Becoming live gives the state a new image store over the program's fetch function; a store
    // given earlier with `with_image_store` is handed over in its place.
    m_state.make_live(new_image_store());
    return *this;
}

VexaApp& VexaApp::start_device_sync()
{
    m_state.set_device_sync(start_live_device_sync("Kaso Vexa"));
    return *this;
}

VexaApp& VexaApp::show_empty_state()
{
    launch_state::show_empty(m_state);
    return *this;
}

VexaApp& VexaApp::show_loading_state()
{
    launch_state::show_loading(m_state);
    return *this;
}

VexaApp& VexaApp::show_device_sync()
{
    launch_state::show_device_sync(m_state);
    return *this;
}

VexaApp& VexaApp::open_palette(std::string query)
{
    launch_state::open_palette(m_state, std::move(query));
    return *this;
}

VexaApp& VexaApp::play_demo()
{
    launch_state::play_demo(m_state);
    return *this;
}

VexaApp& VexaApp::apply_launch_route(Route route)
{
    launch_state::apply_route(m_state, std::move(route));
    return *this;
}

VexaApp& VexaApp::with_model(VexaModel model)
{
    launch_state::use_model(m_state, std::move(model));
    return *this;
}

VexaApp& VexaApp::with_image_store(kaso::ui::image_store::SharedImageStore store)
{
    m_state.set_image_store(std::move(store));
    return *this;
}

VexaApp& VexaApp::with_fetch_worker(FetchWorker worker)
{
    m_state.set_fetch_worker(std::move(worker));
    return *this;
}

VexaApp& VexaApp::set_force_nav(ForceNav force)
{
    // The flag is set by hand after the layout change; `apply_layout` does the same only when the
    // viewport it measures differs.
    m_state.layout().set_force_nav(force);
    m_state.mark_dirty();
    return *this;
}

VexaApp& VexaApp::set_viewport(double width, double height)
{
    m_state.layout().set_viewport(width, height);
    m_state.mark_dirty();
    return *this;
}

std::string VexaApp::scroll_key(Route const& route) { return route_scroll_key(route); }

// The content pointer is passed even when no page tree is built yet, so the frame must accept
// null.
void VexaApp::sync(kaso::ui::SyncContext& context) { m_state.run_frame(context, m_content.get()); }

bool VexaApp::take_structure_dirty()
{
    // Both flags are taken on every call, because each take clears its flag.
    bool dirty = m_state.take_structure_dirty();
    if (m_content)
        dirty = m_content->take_structure_dirty() || dirty;
    return dirty;
}

bool VexaApp::needs_idle_sync() const
{
    // Worker results are polled by the frame, never signalled; so is a file's lock that
    // changes wait for.
    return m_state.has_fetch_worker() || m_state.images_pending() || m_state.has_pending_writes();
}

bool VexaApp::needs_redraw() const
{
    // With no page tree yet, a redraw is always asked for, so the first frame builds one.
    if (m_state.structure_dirty() || !m_content || m_state.images_pending())
        return true;
    return m_content->needs_redraw();
}

bool VexaApp::needs_animation_frame() const
{
    // Playback waiting on a stream, or images still loading, keeps frames coming even when the
    // page tree is still.
    if (m_state.playback().awaits_stream(m_state.model(), m_state.is_live()) || m_state.images_pending())
        return true;
    return m_content && m_content->needs_animation_frame();
}

void VexaApp::mark_drawn()
{
    if (m_content)
        m_content->mark_drawn();
}

void VexaApp::for_each_child(std::function<void(kaso::ui::Widget&)> const& visit)
{
    if (m_content)
        visit(*m_content);
}

std::optional<kaso::actions::ControlInvocation> VexaApp::take_control_invocation()
{
    // An invocation the state queued goes before any from the widget tree; only one is returned
    // per call.
    if (auto own = m_state.take_control_invocation())
        return own;
    return Widget::take_control_invocation();
}

void VexaApp::refresh_control_action_availability(kaso::actions::ActionAvailability const& available)
{
    // The Watch page's controls and the tree's controls both see the same availability.
    m_state.watch_controls().refresh_availability(available);
    Widget::refresh_control_action_availability(available);
}

std::vector<kaso::actions::Resource> VexaApp::action_resources() const
{
    return action_resource_trees(m_state.model(), m_state.device_sync().status());
}

kaso::ui::OperationOutcome VexaApp::execute_operation(uint8_t declared_type, kaso::actions::EncodedAction const& action)
{
    // A truthy outcome means the state handled the operation; otherwise the base `Widget` gets it.
    if (auto outcome = m_state.execute_operation(declared_type, action))
        return outcome;
    return Widget::execute_operation(declared_type, action);
}

void VexaApp::library_change_not_kept(kaso::actions::EncodedAction const& action, kaso::actions::ActionError const& error,
    kaso::actions::LibraryStore const& library)
{
    // Only actions of this program's kind are reported; any other kind is ignored.
    if (action.kind != vexa_action_kind)
        return;
    // A payload that fails to deserialize is dropped without a report.
    auto decoded = VexaAction::deserialize(action.payload_text());
    if (decoded)
        m_state.tell_unsaved_change(m_state.model().route, *decoded, LibraryDocument::unsaved_reason(error.code, &library), &library.document());
}

void VexaApp::library_change_kept(kaso::actions::EncodedAction const& action, kaso::actions::LibraryStore const& library)
{
    if (action.kind != vexa_action_kind)
        return;
    // As for a failure, only this program's decodable actions are passed on, here with the whole
    // library.
    if (auto decoded = VexaAction::deserialize(action.payload_text()))
        m_state.tell_kept_change(m_state.model().route, *decoded, library);
}

}
