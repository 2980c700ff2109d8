#include "kaso/ui/KeyboardFocus.h"

#include <algorithm>
#include <functional>

#include "kaso/ui/Event.h"
#include "kaso/ui/FocusState.h"
#include "kaso/ui/Interaction.h"
#include "kaso/ui/Scene.h"
#include "kaso/ui/Scrollable.h"
#include "kaso/ui/Theme.h"
#include "kaso/ui/Widget.h"

namespace kaso::ui {

namespace {

constexpr double ring_width = 2;

// Appends the chain of `widget`'s subtree; answers whether it holds a focusable widget.
bool collect_chain(Widget& widget, std::vector<Widget*>& chain)
{
    bool holds_focusable = false;
    widget.for_each_keyboard_child([&](Widget& child) { holds_focusable = collect_chain(child, chain) || holds_focusable; });
    if (!widget.is_focusable())
        return holds_focusable;
    // Placed on screen, and holding nothing the keyboard could reach instead (so its subtree
    // added nothing, and it comes last of it).
    if (!holds_focusable && !widget.layout_rect().is_empty())
        chain.push_back(&widget);
    return true;
}

// The record of `widget`'s place in the chain: its id and its place among the chain's widgets
// with that id; none for a widget without an id.
std::optional<FocusState::Focus> place_in(std::vector<Widget*> const& chain, Widget const& widget)
{
    auto id = widget.widget_id();
    if (!id)
        return std::nullopt;
    FocusState::Focus place { *id, 0, 0 };
    for (auto* other : chain) {
        if (other->widget_id() != id)
            continue;
        if (other == &widget)
            place.index = place.count;
        ++place.count;
    }
    return place;
}

// The chain's widget a record names: the one with its id at its place among those with it, when
// at least as many share the id as when it was taken; none.
Widget* widget_at(std::vector<Widget*> const& chain, FocusState::Focus const& place)
{
    std::vector<Widget*> sharing;
    for (auto* widget : chain)
        if (widget->widget_id() == place.id)
            sharing.push_back(widget);
    if (sharing.size() >= place.count && place.index < sharing.size())
        return sharing[place.index];
    return nullptr;
}

// The widgets from `root` down to `target`, both included; empty when it is not in the tree.
std::vector<Widget*> path_to(Widget& root, Widget const& target)
{
    std::vector<Widget*> path;
    std::function<bool(Widget&)> visit = [&](Widget& widget) {
        path.push_back(&widget);
        if (&widget == &target)
            return true;
        bool found = false;
        widget.for_each_child([&](Widget& child) { found = found || visit(child); });
        if (!found)
            path.pop_back();
        return found;
    };
    visit(root);
    return path;
}

// Brings the widget into view in every scroll view around it, the innermost first.
void reveal(Widget& root, Widget& widget)
{
    auto path = path_to(root, widget);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        if (auto* view = dynamic_cast<Scrollable*>(*it); view && *it != &widget)
            view->reveal(widget.layout_rect());
    }
}

}

std::vector<Widget*> focus_chain(Widget& root)
{
    std::vector<Widget*> chain;
    collect_chain(root, chain);
    return chain;
}

Widget* keyboard_focused(Widget& root)
{
    auto chain = focus_chain(root);
    auto found = std::ranges::find_if(chain, [](Widget* widget) { return widget->is_focused(); });
    return found == chain.end() ? nullptr : *found;
}

Widget* step_focus(Widget& root, FocusStep step)
{
    auto chain = focus_chain(root);
    if (chain.empty())
        return nullptr;
    // From the focused widget; with none, from the Tab anchor; with neither, from the ends.
    auto current = std::ranges::find_if(chain, [](Widget* widget) { return widget->is_focused(); });
    if (current == chain.end()) {
        if (auto const& anchor = FocusState::current().tab_anchor())
            current = std::ranges::find(chain, widget_at(chain, *anchor));
    }
    std::size_t next = 0;
    if (current == chain.end())
        next = step == FocusStep::Forward ? 0 : chain.size() - 1;
    else if (step == FocusStep::Forward)
        next = (std::size_t(current - chain.begin()) + 1) % chain.size();
    else
        next = (std::size_t(current - chain.begin()) + chain.size() - 1) % chain.size();
    auto* target = chain[next];
    // By the widget itself: an id need not be unique in a tree.
    move_focus(root, FocusRequest { std::nullopt, target });
    reveal(root, *target);
    return target;
}

void remember_focus(Widget& root)
{
    auto chain = focus_chain(root);
    auto focused = std::ranges::find_if(chain, [](Widget* widget) { return widget->is_focused(); });
    FocusState::current().set_focus(focused == chain.end() ? std::nullopt : place_in(chain, **focused));
}

void unfocus_after_press(Widget& root)
{
    auto chain = focus_chain(root);
    auto pressed = std::ranges::find_if(chain, [](Widget* widget) { return widget->holds_press(); });
    move_focus(root, FocusRequest {});
    FocusState::current().set_tab_anchor(pressed == chain.end() ? std::nullopt : place_in(chain, **pressed));
}

void follow_focus_record(Widget& root)
{
    auto chain = focus_chain(root);
    auto const& focus = FocusState::current().focus();
    auto* target = focus ? widget_at(chain, *focus) : nullptr;
    if (keyboard_focused(root) == target)
        return;
    // A text field told it lost the focus would forget it in the registry, which must stay as
    // it is: the record is written back after.
    auto record = FocusState::current().record();
    move_focus(root, FocusRequest { std::nullopt, target });
    FocusState::current().set_record(std::move(record));
}

Widget* restore_focus(Widget& root)
{
    auto& state = FocusState::current();
    auto chain = focus_chain(root);
    auto focus = state.focus();
    auto anchor = state.tab_anchor();
    Widget* target = focus ? widget_at(chain, *focus) : nullptr;
    // By the widget itself, which also takes the focus from the others with its id. A text field
    // told it lost the focus forgets it in the registry: the record is written back after.
    move_focus(root, FocusRequest { std::nullopt, target });
    if (focus)
        state.set_focus(target ? focus : std::nullopt);
    else if (anchor && !widget_at(chain, *anchor))
        state.set_tab_anchor(std::nullopt);
    return target;
}

bool is_activation_key(KeyDown const& key, Modifiers const& modifiers)
{
    bool held = modifiers.shift || modifiers.control || modifiers.alt || modifiers.super;
    return (key.key == Key::Enter || key.key == Key::Space) && !held;
}

bool activate_focused(Widget& root)
{
    auto* focused = keyboard_focused(root);
    return focused && focused->perform_action(ActionRequest { ActionRequestKind::Default, {} });
}

void paint_focus_ring(Scene& scene, Rect const& frame, double corner_radius, Theme const& theme)
{
    double inset = ring_width / 2;
    Rect ring { frame.x0 + inset, frame.y0 + inset, frame.x1 - inset, frame.y1 - inset };
    if (ring.is_empty())
        return;
    scene.stroke_rect(ring, theme.accent, ring_width, std::max(0.0, corner_radius - inset));
}

}
