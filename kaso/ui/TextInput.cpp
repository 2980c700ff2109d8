/*
 * Runs a one-line text field: a TextEditor holds the text, caret and selection, and a shared text
 * cell is kept in step with it by generation numbers, published to after each edit that changes
 * the text and read back when its generation moves. sync, build_layout and handle_event first
 * restore focus and caret from the FocusState registry (once per object), then pull from the cell,
 * so whichever runs first sees current state. Drawing scrolls horizontally to keep the caret
 * visible, using prefix widths cached for the current text. Pointer presses place the caret
 * through a binary search over those widths; key presses go to handle_key and text events insert.
 */
#include "kaso/ui/TextInput.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "kaso/ui/Clipboard.h"
#include "kaso/ui/FocusState.h"
#include "kaso/ui/LocalTextCell.h"
#include "kaso/ui/Scene.h"
#include "kaso/ui/SdlInput.h"
#include "kaso/ui/TextMeasureCache.h"
#include "kaso/ui/TextRenderer.h"
#include "kaso/ui/Theme.h"

namespace kaso::ui::widget {

namespace {

// Fixed width used when the field does not fill its parent.
constexpr float default_width = 200;
// Added above and below the line height, so the measured height is line height plus 8.
constexpr double vertical_padding = 4;
// Drawn width of the caret, also reserved in the measured width and in the scroll room so a caret
// after the last letter stays visible.
constexpr double caret_width = 1.5;

Extend extend_of(Modifiers modifiers) { return modifiers.shift ? Extend::Yes : Extend::No; }

}

TextInput TextInput::local()
{
    TextInput input;
    input.bind(LocalTextCell::create());
    return input;
}

TextInput TextInput::from_state(TextCellHandle cell)
{
    TextInput input;
    // A null handle falls back to a local cell, so the field always has a cell.
    input.bind(cell ? std::move(cell) : LocalTextCell::create());
    return input;
}

void TextInput::bind(TextCellHandle cell)
{
    // A null cell is ignored and the current binding is kept.
    if (!cell)
        return;
    m_cell = std::move(cell);
    // Recording the generation now stops pull_from_cell from reloading the same text.
    m_seen_generation = m_cell->generation();
    m_editor.set_text(m_cell->text());
    m_editor.move_end(Extend::No);
    m_dirty = true;
}

void TextInput::pull_from_cell()
{
    // An unchanged generation means the cell holds what this field last saw or published.
    if (!m_cell || m_cell->generation() == m_seen_generation)
        return;
    m_seen_generation = m_cell->generation();
    m_editor.set_text(m_cell->text());
    // Stores the editor's caret after the replacement, so the registry matches the new text.
    remember_caret();
    m_dirty = true;
}

void TextInput::publish()
{
    if (!m_cell)
        return;
    // A refused publication keeps what was typed here; the cell keeps its own text.
    m_cell->publish(m_editor.text());
    // Taking the generation after publishing keeps this field's own publication from coming back
    // as an outside change.
    m_seen_generation = m_cell->generation();
}

void TextInput::restore_from_registry()
{
    // Runs once per object: later, the field's own state wins over the registry.
    if (m_restored)
        return;
    m_restored = true;
    auto& state = FocusState::current();
    if (auto caret = state.caret(id()))
        m_editor.set_selection(caret->anchor, caret->caret);
    // Sets only the flag; the registry already records this focus.
    if (state.is_focused(id()))
        m_focused = true;
}

void TextInput::remember_caret()
{
    FocusState::current().set_caret(id(), { m_editor.caret(), m_editor.anchor() });
}

void TextInput::edited(bool changed)
{
    // Only a change is published; the caret is recorded and a redraw requested either way.
    if (changed)
        publish();
    remember_caret();
    m_dirty = true;
}

void TextInput::sync(SyncContext&)
{
    restore_from_registry();
    pull_from_cell();
}

layout::Style TextInput::layout_style() const
{
    layout::Style style;
    if (m_fill_width) {
        // Percent 1.0 is the parent's whole width; min width 0 and shrink 1 let it narrow below
        // its text.
        style.size.width = layout::Dimension::percent(1.0f);
        style.min_size.width = layout::Dimension::px(0);
        style.flex_shrink = 1;
    } else {
        style.size.width = layout::Dimension::px(default_width);
        style.flex_shrink = 0;
    }
    return style;
}

layout::NodeId TextInput::build_layout(layout::Tree& tree, BuildContext& context, NodeMap& nodes)
{
    restore_from_registry();
    pull_from_cell();
    m_renderer = &context.text;
    m_theme_size = context.theme.body_size;
    // The measure closure keeps this pointer, so it reads the editor's text at measure time.
    auto node = tree.new_leaf_with_measure(layout_style(), [this](auto known, auto available) {
        // Without a renderer at size 14: 14 × 1.2 = 16.8, plus 2 × 4 padding gives 24.8.
        double height = line_height() + 2 * vertical_padding;
        float width = 0;
        // A known width wins; min-content measuring leaves 0 so the field can shrink away;
        // otherwise the text, or the placeholder when empty, plus the caret, capped at a definite
        // available width.
        if (known.width)
            width = *known.width;
        else if (!available.width.is_min_content() && m_renderer) {
            auto const& shown = m_editor.text().empty() ? m_placeholder : m_editor.text();
            width = float(TextMeasureCache::current().measure(*m_renderer, shown, text_style(m_theme_size), 0).width + caret_width);
            if (available.width.is_definite())
                width = std::min(width, available.width.value());
        }
        return layout::Size<float> { width, float(height) };
    });
    nodes[this] = node;
    return node;
}

TextStyle TextInput::text_style(float fallback_size) const
{
    TextStyle style;
    float size = m_font_size.value_or(fallback_size);
    // Non-finite, zero or negative sizes fall back to 14.
    style.size = std::isfinite(size) && size > 0 ? size : 14.0f;
    return style;
}

double TextInput::line_height()
{
    if (!m_renderer)
        return text_style(m_theme_size).size * 1.2;
    // The height of a measured sample line in the field's style.
    return TextMeasureCache::current().measure(*m_renderer, "Ag", text_style(m_theme_size), 0).height;
}

double TextInput::prefix_width(std::size_t offset)
{
    // Offset 0 is always 0 wide; with no renderer every offset measures 0.
    if (offset == 0 || !m_renderer)
        return 0;
    auto const& text = m_editor.text();
    // Widths are valid only for the text they were measured on, so any edit clears them.
    if (m_measured_text != text) {
        m_measured_text = text;
        m_prefix_widths.clear();
    }
    if (auto found = m_prefix_widths.find(offset); found != m_prefix_widths.end())
        return found->second;
    // The offset is a byte offset into the UTF-8 text.
    double width = m_renderer->measure_style(std::string_view(text).substr(0, offset), text_style(m_theme_size)).width;
    m_prefix_widths.emplace(offset, width);
    return width;
}

std::size_t TextInput::offset_at(double x)
{
    // Widths of prefixes grow with their length: search the boundaries for the nearest one.
    auto const& text = m_editor.text();
    // Into text coordinates: with x 130, left edge 100 and scroll 20, the target is 50.
    double target = x - m_rect.x0 + m_scroll_x;
    if (target <= 0 || text.empty())
        return 0;
    std::size_t low = 0;
    std::size_t high = text.size();
    // A point past the whole text's width puts the caret at the end.
    if (prefix_width(high) <= target)
        return high;
    // Keeps prefix_width(low) ≤ target < prefix_width(high) and stops when high is the boundary
    // right after low; middle is snapped to a boundary and pushed past low so each step narrows
    // the range.
    while (TextEditor::next_boundary(text, low) < high) {
        std::size_t middle = TextEditor::floor_boundary(text, low + (high - low) / 2);
        if (middle <= low)
            middle = TextEditor::next_boundary(text, low);
        if (prefix_width(middle) <= target)
            low = middle;
        else
            high = middle;
    }
    // The nearer boundary wins, ties going to low: widths 40 and 48 with target 45 give 5 against
    // 3, so high.
    return target - prefix_width(low) <= prefix_width(high) - target ? low : high;
}

void TextInput::keep_caret_visible()
{
    double room = std::max(0.0, m_rect.width() - caret_width);
    double caret_x = prefix_width(m_editor.caret());
    double full = prefix_width(m_editor.text().size());
    // Caret past the right edge: with room 100 and caret at 150, scroll becomes 50.
    if (caret_x - m_scroll_x > room)
        m_scroll_x = caret_x - room;
    if (caret_x < m_scroll_x)
        m_scroll_x = caret_x;
    // No empty space after the text while some of it is scrolled away.
    m_scroll_x = std::clamp(m_scroll_x, 0.0, std::max(0.0, full - room));
}

void TextInput::draw(Scene& scene, DrawContext& context)
{
    m_renderer = &context.text;
    m_theme_size = context.theme.body_size;
    // Renderer and theme size are still taken above, so later measurements work even when nothing
    // is drawn.
    if (m_rect.is_empty())
        return;
    keep_caret_visible();
    TextStyle style = text_style(m_theme_size);
    double height = line_height();
    // Centres the line vertically in the field.
    double top = m_rect.y0 + (m_rect.height() - height) / 2;
    double left = m_rect.x0 - m_scroll_x;
    scene.push_clip(m_rect);
    // The selection is shown only while focused.
    if (m_focused && m_editor.has_selection()) {
        auto [first, last] = m_editor.selection();
        double x0 = left + prefix_width(first);
        double x1 = left + prefix_width(last);
        scene.fill_rect({ x0, top, x1, top + height }, context.theme.accent.with_alpha(0.35f));
    }
    if (m_editor.text().empty()) {
        if (!m_placeholder.empty()) {
            style.color = context.theme.text_muted;
            // The placeholder ignores scroll and starts at the left edge.
            scene.draw_text(m_placeholder, style, { m_rect.x0, top });
        }
    } else {
        style.color = context.theme.text;
        scene.draw_text(m_editor.text(), style, { left, top });
    }
    if (m_focused) {
        double x = left + prefix_width(m_editor.caret());
        scene.fill_rect({ x, top, x + caret_width, top + height }, context.theme.text);
    }
    scene.pop_clip();
}

bool TextInput::handle_key(KeyDown const& key, Modifiers modifiers)
{
    Extend extend = extend_of(modifiers);
    bool command = modifiers.control && !modifiers.alt;
    // Alt with a key is a window shortcut (Alt+Left goes back), never an edit.
    if (modifiers.alt)
        return false;
    switch (key.key) {
    case Key::ArrowLeft: m_editor.move_left(extend); break;
    case Key::ArrowRight: m_editor.move_right(extend); break;
    case Key::Home: m_editor.move_home(extend); break;
    case Key::End: m_editor.move_end(extend); break;
    // edited already records the caret and marks the field dirty, so these return at once.
    case Key::Backspace: edited(m_editor.backspace()); return true;
    case Key::Delete: edited(m_editor.delete_forward()); return true;
    // Ctrl+Space is not consumed and goes to the widgets around it.
    case Key::Space: return !command; // the text arrives as a text event
    case Key::Character: {
        if (!command)
            return true; // the text arrives as a text event
        // Only a single-byte key text counts; longer texts give 0 and end as not handled.
        char letter = key.text.size() == 1 ? char(std::tolower(static_cast<unsigned char>(key.text[0]))) : 0;
        if (letter == 'a') {
            m_editor.select_all();
        } else if (letter == 'c') {
            if (m_editor.has_selection())
                (void)Clipboard::set_text(m_editor.selected_text());
        } else if (letter == 'x') {
            // A cut the clipboard did not take keeps the text, so nothing is lost.
            if (m_editor.has_selection() && Clipboard::set_text(m_editor.selected_text()))
                edited(m_editor.delete_selection());
        } else if (letter == 'v') {
            // Pasted text goes through insert and is published only if it changed the text.
            edited(m_editor.insert(Clipboard::text()));
        } else {
            return false;
        }
        break;
    }
    default: return false;
    }
    // Moves, select-all and copy all end here: caret recorded, redraw requested.
    remember_caret();
    m_dirty = true;
    return true;
}

void TextInput::handle_event(EventContext& context)
{
    restore_from_registry();
    pull_from_cell();
    auto position = context.logical_position();
    if (auto const* down = std::get_if<PointerDown>(&context.event)) {
        // A pointer event without a position counts as outside.
        bool inside = position && m_rect.contains(*position);
        if (!inside) {
            // A press anywhere else ends the editing, whoever takes the press.
            if (m_focused)
                set_focus(false);
            return;
        }
        // Inside but not a primary press, or already taken: the field is left as it is.
        if (down->button != PointerButton::Primary || context.handled)
            return;
        context.focus_request = FocusRequest::element(id());
        set_focus(true);
        // Shift-click extends the selection from the existing anchor.
        m_editor.set_caret(offset_at(position->x), context.modifiers.shift ? Extend::Yes : Extend::No);
        // Dragging lasts until pointer up or leave, or loss of focus.
        m_dragging = true;
        remember_caret();
        m_dirty = true;
        context.handled = true;
    } else if (std::holds_alternative<PointerMove>(context.event)) {
        if (m_dragging && position) {
            m_editor.set_caret(offset_at(position->x), Extend::Yes);
            remember_caret();
            m_dirty = true;
        }
    } else if (std::holds_alternative<PointerUp>(context.event) || std::holds_alternative<PointerLeave>(context.event)) {
        m_dragging = false;
    } else if (auto const* key = std::get_if<KeyDown>(&context.event)) {
        if (m_focused && !context.handled && handle_key(*key, context.modifiers))
            context.handled = true;
    } else if (auto const* typed = std::get_if<ui::TextInput>(&context.event)) {
        if (m_focused && !context.handled) {
            edited(m_editor.insert(typed->text));
            context.handled = true;
        }
    }
}

std::optional<AccessNode> TextInput::accessibility() const
{
    AccessNode node;
    node.role = m_kind == TextInputKind::Search ? AccessRole::SearchField : AccessRole::TextField;
    // Named by the description, else the placeholder; the current text goes in the node's
    // description.
    node.name = m_description.empty() ? m_placeholder : m_description;
    node.description = m_editor.text();
    node.bounds = m_rect;
    node.focused = m_focused;
    return node;
}

CursorShape TextInput::cursor_shape(Point point) const { return m_rect.contains(point) ? CursorShape::Text : CursorShape::Default; }

void TextInput::set_focus(bool focused)
{
    // Restoring first makes the comparison see focus taken from the registry.
    restore_from_registry();
    // Setting the same focus again writes nothing to the registry.
    if (focused == m_focused)
        return;
    m_focused = focused;
    m_dirty = true;
    auto& state = FocusState::current();
    if (focused) {
        state.set_focused(id());
        remember_caret();
        // Typed text arrives as text events only while the input method is on.
        start_text_input();
    } else {
        state.clear_focus(id());
        // Losing focus also ends a drag under way.
        m_dragging = false;
    }
}

}
