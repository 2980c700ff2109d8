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
    auto current = std::ranges::find_if(chain, [](Widget* widget) { return widget->is_focused(); });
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
    auto& state = FocusState::current();
    auto chain = focus_chain(root);
    auto focused = std::ranges::find_if(chain, [](Widget* widget) { return widget->is_focused(); });
    auto id = focused == chain.end() ? std::nullopt : (*focused)->widget_id();
    if (!id) {
        state.set_focus(std::nullopt);
        return;
    }
    FocusState::Focus focus { *id, 0, 0 };
    for (auto* widget : chain) {
        if (widget->widget_id() != id)
            continue;
        if (widget == *focused)
            focus.index = focus.count;
        ++focus.count;
    }
    state.set_focus(std::move(focus));
}

Widget* restore_focus(Widget& root)
{
    auto& state = FocusState::current();
    auto focus = state.focus();
    Widget* target = nullptr;
    if (focus) {
        std::vector<Widget*> sharing;
        for (auto* widget : focus_chain(root))
            if (widget->widget_id() == focus->id)
                sharing.push_back(widget);
        if (sharing.size() >= focus->count && focus->index < sharing.size())
            target = sharing[focus->index];
    }
    // By the widget itself, which also takes the focus from the others with its id. A text field
    // told it lost the focus forgets it in the registry: the record is written back after.
    move_focus(root, FocusRequest { std::nullopt, target });
    state.set_focus(target ? focus : std::nullopt);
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
