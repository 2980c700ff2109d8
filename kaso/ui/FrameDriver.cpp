#include "kaso/ui/FrameDriver.h"

#include <cmath>

#include "kaso/actions/LibraryStore.h"
#include "kaso/ui/FocusState.h"
#include "kaso/ui/KeyboardFocus.h"

namespace kaso::ui {

FrameDriver::FrameDriver(WidgetBox root, Theme theme)
    : m_root(std::move(root))
    , m_theme(std::move(theme))
    , m_text(m_theme.font_family)
{
}

void FrameDriver::set_viewport(double width, double height, float scale)
{
    if (!std::isfinite(width) || width < 1)
        width = 1;
    if (!std::isfinite(height) || height < 1)
        height = 1;
    if (!std::isfinite(scale) || scale <= 0)
        scale = 1;
    if (width == m_width && height == m_height && scale == m_scale)
        return;
    m_width = width;
    m_height = height;
    m_scale = scale;
    m_viewport_changed = true;
}

void FrameDriver::frame(uint64_t now_ms)
{
    SyncContext sync_context { m_library ? &m_library->document() : nullptr, now_ms, m_library };
    m_root->sync(sync_context);
    bool structure_dirty = m_root->take_structure_dirty();
    if (structure_dirty || m_viewport_changed || !m_root_node.is_valid()) {
        rebuild_layout();
    } else if (m_root->layout_needs_measure()) {
        // Same tree, new content sizes: solve again without rebuilding the widgets' nodes.
        for (auto const& [widget, node] : m_nodes)
            if (widget->is_layout_dirty())
                m_tree.mark_dirty(node);
        solve_layout();
    }
    m_scene.clear();
    DrawContext draw_context { m_text, m_theme, Rect { 0, 0, m_width, m_height }, now_ms, m_scale, m_keyboard_focus };
    m_root->draw(m_scene, draw_context);
    m_root->draw_overlay(m_scene, draw_context);
    m_root->mark_drawn();
}

namespace {

// Where a press is held: the widget's id and its rectangle.
struct HeldPress {
    std::optional<std::string> id;
    Rect rect;
};

void collect_held_presses(Widget& widget, std::vector<HeldPress>& held)
{
    if (widget.holds_press())
        held.push_back({ widget.widget_id(), widget.layout_rect() });
    widget.for_each_child([&](Widget& child) { collect_held_presses(child, held); });
}

// Hands each held press to the widget now in its place. A widget that moved, or whose id
// changed, is not the one that was pressed, and its release will be no click.
void take_over_held_presses(Widget& widget, std::vector<HeldPress> const& held)
{
    if (!widget.holds_press()) {
        auto rect = widget.layout_rect();
        for (auto const& press : held) {
            if (press.rect == rect && press.id == widget.widget_id()) {
                widget.take_over_press();
                break;
            }
        }
    }
    widget.for_each_child([&](Widget& child) { take_over_held_presses(child, held); });
}

}

void FrameDriver::rebuild_layout()
{
    // The root may build its widgets anew: a press held on one of them would be lost, and the
    // click with it.
    std::vector<HeldPress> held;
    if (m_primary_held)
        collect_held_presses(*m_root, held);
    m_tree.clear();
    m_nodes.clear();
    BuildContext context { m_theme, m_scale, m_text };
    m_root_node = m_root->build_layout(m_tree, context, m_nodes);
    auto style = m_tree.style(m_root_node);
    style.size.width = layout::Dimension::px(float(m_width));
    style.size.height = layout::Dimension::px(float(m_height));
    m_tree.set_style(m_root_node, style);
    solve_layout();
    // The new widgets know nothing of the focus; the registry does.
    restore_focus(*m_root);
    if (!held.empty())
        take_over_held_presses(*m_root, held);
    m_viewport_changed = false;
    ++m_layout_builds;
    m_actions.refresh_availability(*m_root);
    if (m_pointer)
        dispatch(PointerMove { m_pointer->x, m_pointer->y }, {});
}

void FrameDriver::solve_layout()
{
    m_tree.compute_layout(m_root_node, layout::AvailableSpace::definite(float(m_width)), layout::AvailableSpace::definite(float(m_height)));
    m_root->apply_layout(m_tree, m_root_node, 0, 0);
}

namespace {

// Marks the registry while an event activates what the user chose, until it and the control
// invocations it left are carried out.
class ActivationScope {
public:
    explicit ActivationScope(bool activating)
        : m_was(FocusState::current().activating())
    {
        FocusState::current().set_activating(activating || m_was);
    }
    ~ActivationScope() { FocusState::current().set_activating(m_was); }
    ActivationScope(ActivationScope const&) = delete;
    ActivationScope& operator=(ActivationScope const&) = delete;

private:
    bool m_was;
};

}

void FrameDriver::dispatch(Event const& event, Modifiers modifiers)
{
    bool primary_press = false;
    bool click = false;
    if (auto const* resized = std::get_if<Resized>(&event))
        set_viewport(resized->width, resized->height, float(resized->scale));
    if (auto const* move = std::get_if<PointerMove>(&event))
        m_pointer = Point { move->x, move->y };
    else if (auto const* down = std::get_if<PointerDown>(&event)) {
        m_pointer = Point { down->x, down->y };
        if (down->button == PointerButton::Primary) {
            m_primary_held = true;
            primary_press = true;
            // The pointer takes over from the keyboard: no ring until Tab is pressed again.
            m_keyboard_focus = false;
        }
    } else if (auto const* up = std::get_if<PointerUp>(&event); up && up->button == PointerButton::Primary) {
        m_primary_held = false;
        click = true;
    } else if (std::holds_alternative<PointerLeave>(event))
        m_pointer.reset();
    auto const* key = std::get_if<KeyDown>(&event);
    ActivationScope activation(click || (key && is_activation_key(*key, modifiers)));
    // Whether the record was changed by something other than the moves of the focus below (the
    // widgets, or what the root carried out: another page shown, a dialog closed).
    auto& focus = FocusState::current();
    auto revision = focus.revision();
    EventContext context { .event = event, .modifiers = modifiers, .scale = m_scale, .library_store = m_library };
    m_root->handle_event(context);
    bool changed_by_root = focus.revision() != revision;
    if (context.focus_request) {
        move_focus(*m_root, *context.focus_request);
        remember_focus(*m_root);
    } else if (primary_press) {
        // Only what takes the focus on a click keeps it through a press: Space and Enter must not
        // act on a control the user pointed away from.
        unfocus_after_press(*m_root);
    }
    if (!context.handled)
        handle_focus_keys(event, modifiers);
    revision = focus.revision();
    m_actions.drain(*m_root);
    changed_by_root = changed_by_root || focus.revision() != revision;
    // Such a change shows in the tree at once: a key that comes before the next frame acts on
    // what the record names, not on the widget that had the focus on the page left behind.
    if (changed_by_root)
        follow_focus_record(*m_root);
    // Scrolling moves the content under a still pointer: hover follows what is now beneath it.
    if (auto const* scroll = std::get_if<Scroll>(&event))
        dispatch(PointerMove { scroll->x, scroll->y }, modifiers);
}

void FrameDriver::handle_focus_keys(Event const& event, Modifiers modifiers)
{
    auto const* key = std::get_if<KeyDown>(&event);
    if (!key)
        return;
    if (key->key == Key::Tab && !modifiers.control && !modifiers.alt && !modifiers.super) {
        if (step_focus(*m_root, modifiers.shift ? FocusStep::Backward : FocusStep::Forward)) {
            m_keyboard_focus = true;
            remember_focus(*m_root);
        }
    } else if (is_activation_key(*key, modifiers)) {
        activate_focused(*m_root);
    }
}

bool FrameDriver::wants_frame() const { return m_root->needs_idle_sync() || m_root->needs_animation_frame(); }

std::optional<uint64_t> FrameDriver::next_wake_deadline() const { return m_root->next_wake_deadline(); }

}
