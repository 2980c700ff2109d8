/*
 * Decides before each layout whether the split is built wide or narrow, builds a row of two nodes
 * (a rail slot and a content column), then places both parts from the solved boxes. The form is
 * chosen from a width given with known_width or, failing that, the width this split's key had when
 * last placed, kept in a thread-local map. apply_layout records the placed width, and a form that
 * no longer matches it sets the structure dirty flag that take_structure_dirty hands up so the
 * next frame rebuilds. Pointer events go to the rail or the content by where they land, and the
 * part the pointer left gets a PointerLeave.
 */
#include "kaso/ui/NavSplit.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "kaso/ui/ContainerState.h"
#include "kaso/ui/Scene.h"

namespace kaso::ui {

namespace {

// The width each split had when last placed, by element id.
std::map<std::string, double>& remembered_widths()
{
    // Keyed by memory_key, so every split without an id shares one entry; thread_local keeps each
    // thread's splits apart.
    thread_local std::map<std::string, double> widths;
    return widths;
}

// NaN, infinities and negatives fall back; e.g. sane(-5, 0) is 0 and sane(120, 0) is 120.
float sane(float value, float fallback) { return std::isfinite(value) && value >= 0 ? value : fallback; }

}

NavSplit::NavSplit(WidgetBox rail, WidgetBox content)
    : m_rail(std::move(rail))
    , m_content(std::move(content))
{
}

NavSplit&& NavSplit::narrow_threshold(float width) &&
{
    m_threshold = sane(width, 0);
    return std::move(*this);
}

NavSplit&& NavSplit::rail_width(float width) &&
{
    m_rail_width = sane(width, 0);
    return std::move(*this);
}

NavSplit&& NavSplit::shown(bool shown) &&
{
    m_shown = shown;
    return std::move(*this);
}

NavSplit&& NavSplit::open_fraction(float fraction) &&
{
    // A NaN or infinite fraction closes the rail; 1.5 becomes 1 and -0.2 becomes 0.
    m_fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
    return std::move(*this);
}

NavSplit&& NavSplit::known_width(double width) &&
{
    // A non-finite width is ignored and leaves any earlier known width in place.
    if (std::isfinite(width))
        m_known_width = width;
    return std::move(*this);
}

NavSplit&& NavSplit::with_id(std::string id) &&
{
    m_id = std::move(id);
    return std::move(*this);
}

void NavSplit::forget_widths() { remembered_widths().clear(); }

double NavSplit::slot_width() const
{
    // Narrow, the rail floats over the content and takes no room in the row, so its slot width is
    // 0; e.g. wide with rail 86 at fraction 0.5 the slot is 43.
    if (m_built_narrow || !m_shown)
        return 0;
    return double(m_rail_width) * m_fraction;
}

bool NavSplit::rail_visible() const
{
    // Narrow, the slot is 0 wide, so visibility comes from the rail's own state rather than from
    // slot_width.
    if (m_built_narrow)
        return m_shown && m_fraction > 0 && m_rail_width > 0;
    return slot_width() > 0;
}

Rect NavSplit::rail_area() const
{
    if (!rail_visible())
        return {};
    // The part of the rail that lies inside its clip, so a rail half slid out is hit-tested only
    // where it shows.
    return m_rail->layout_rect().intersected(m_built_narrow ? m_rect : m_slot);
}

layout::NodeId NavSplit::build_layout(layout::Tree& tree, BuildContext& context, NodeMap& nodes)
{
    std::optional<double> width = m_known_width;
    if (!width) {
        auto const& widths = remembered_widths();
        // A width from an earlier frame under the same key decides the form when none was given.
        if (auto found = widths.find(memory_key()); found != widths.end())
            width = found->second;
    }
    // Without any width to go by, build the wide form.
    m_built_narrow = width && is_narrow_at(*width);
    // The flag is cleared here because this build already follows the current width; apply_layout
    // sets it again only on a mismatch.
    m_structure_dirty = false;

    m_rail_node = m_rail->build_layout(tree, context, nodes);
    m_content_node = m_content->build_layout(tree, context, nodes);

    // A block slot keeps the rail at its own width even while the slot is narrower.
    layout::Style slot;
    slot.display = layout::Display::Block;
    slot.overflow = { layout::Overflow::Hidden, layout::Overflow::Hidden };
    slot.flex_shrink = 0;
    if (m_built_narrow) {
        // Narrow, the slot is taken out of the row's flow and pinned over the content's left edge
        // at the rail's full width.
        slot.position = layout::Position::Absolute;
        slot.inset.left = layout::Dimension::px(0);
        slot.inset.top = layout::Dimension::px(0);
        slot.inset.bottom = layout::Dimension::px(0);
        slot.size.width = layout::Dimension::px(m_rail_width);
    } else {
        slot.size.width = layout::Dimension::px(float(slot_width()));
    }
    auto slot_node = tree.new_with_children(slot, { m_rail_node });

    layout::Style column;
    column.flex_direction = layout::FlexDirection::Column;
    column.flex_grow = 1;
    column.flex_shrink = 1;
    // A zero basis and zero minimum let the column shrink to whatever the slot leaves instead of
    // growing to fit its content.
    column.flex_basis = layout::Dimension::px(0);
    column.min_size.width = layout::Dimension::px(0);
    column.min_size.height = layout::Dimension::px(0);
    auto column_node = tree.new_with_children(column, { m_content_node });

    layout::Style split;
    split.flex_direction = layout::FlexDirection::Row;
    split.overflow = { layout::Overflow::Hidden, layout::Overflow::Hidden };
    split.size.width = layout::Dimension::percent(1.0f);
    split.min_size.width = layout::Dimension::px(0);
    split.min_size.height = layout::Dimension::px(0);
    split.flex_grow = 1;
    split.flex_shrink = 1;
    split.flex_basis = layout::Dimension::px(0);
    auto node = tree.new_with_children(split, { slot_node, column_node });
    // Recorded under this widget so the layout pass can look up the node for it.
    nodes[this] = node;
    return node;
}

void NavSplit::apply_layout(layout::Tree const& tree, layout::NodeId node, double x, double y)
{
    auto const& box = tree.layout(node);
    m_rect = Rect::from_origin_size(x + box.x, y + box.y, box.width, box.height);
    auto children = tree.children(node);
    // Places the parts only when the node has the slot and column this build gave it.
    if (children.size() == 2) {
        auto const& slot = tree.layout(children[0]);
        auto const& column = tree.layout(children[1]);
        m_slot = Rect::from_origin_size(m_rect.x0 + slot.x, m_rect.y0 + slot.y, slot.width, slot.height);
        // The rail slides: wide, its right edge follows the slot's; narrow, it moves in from
        // beyond the left edge as the open fraction grows.
        double slide = m_built_narrow ? -(1.0 - m_fraction) * m_rail_width : slot.width - m_rail_width;
        m_rail->apply_layout(tree, m_rail_node, m_slot.x0 + slide, m_slot.y0);
        m_content->apply_layout(tree, m_content_node, m_rect.x0 + column.x, m_rect.y0 + column.y);
    }
    remembered_widths()[memory_key()] = box.width;
    // A width fixed with known_width never triggers a rebuild, since the build always follows it.
    if (!m_known_width && is_narrow_at(box.width) != m_built_narrow)
        m_structure_dirty = true;
}

void NavSplit::draw(Scene& scene, DrawContext& context)
{
    // The content is drawn first so the rail, drawn after it, covers it in the narrow form.
    m_content->draw_with_presence(scene, context);
    if (!rail_visible())
        return;
    scene.push_clip(m_built_narrow ? m_rect : m_slot);
    m_rail->draw_with_presence(scene, context);
    scene.pop_clip();
}

void NavSplit::handle_event(EventContext& context)
{
    auto position = context.logical_position();
    if (!position) {
        if (std::holds_alternative<PointerLeave>(context.event))
            m_under = Under::Nothing;
        // Events without a position go to the rail first when it shows, then to the content only
        // if the rail left them unhandled.
        if (rail_visible())
            deliver_event(*m_rail, context, context.event);
        if (!context.handled)
            deliver_event(*m_content, context, context.event);
        return;
    }
    Under under = Under::Nothing;
    if (m_rect.contains(*position))
        under = rail_area().contains(*position) ? Under::Rail : Under::Content;
    // Whatever the pointer left is told so; it never sees positions outside its own part.
    bool was_handled = context.handled;
    // A PointerUp also sends PointerLeave to each part the pointer is not over, ending a press
    // that began in the other part.
    if (m_under != under || std::holds_alternative<PointerUp>(context.event)) {
        if (under != Under::Rail && (m_under == Under::Rail || std::holds_alternative<PointerUp>(context.event)))
            deliver_event(*m_rail, context, PointerLeave {});
        if (under != Under::Content && (m_under == Under::Content || std::holds_alternative<PointerUp>(context.event)))
            deliver_event(*m_content, context, PointerLeave {});
    }
    m_under = under;
    // The synthetic leaves must not mark the real event handled, so the flag is restored before
    // delivering it.
    context.handled = was_handled;
    if (under == Under::Rail)
        deliver_event(*m_rail, context, context.event);
    else if (under == Under::Content)
        deliver_event(*m_content, context, context.event);
}

void NavSplit::for_each_child(std::function<void(Widget&)> const& visit)
{
    visit(*m_rail);
    visit(*m_content);
}

void NavSplit::for_each_keyboard_child(std::function<void(Widget&)> const& visit)
{
    // The rail gets keyboard traversal only while visible; for_each_child visits it either way.
    if (rail_visible())
        visit(*m_rail);
    visit(*m_content);
}

bool NavSplit::take_structure_dirty()
{
    bool own = std::exchange(m_structure_dirty, false);
    // Children are asked first so their flags are taken even when this split's own flag is set.
    return children_take_structure_dirty(*this) || own;
}

bool NavSplit::needs_redraw() const { return children_need_redraw(*this); }

bool NavSplit::is_layout_dirty() const { return children_layout_dirty(*this); }

}
