#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kaso::ui {

// What must outlive a whole-tree rebuild of the widgets, keyed by element id: which element has
// the keyboard focus, or, with nothing focused, where the next Tab goes on from, and where each
// text input's caret and selection were. Widgets are rebuilt from scratch whenever the structure
// changes; a new widget with the same id picks its state up from here (the frame driver gives the
// focus back, see restore_focus). This is the one record of the focus: whatever moves the focus
// writes it here. One registry per UI thread.
class FocusState {
public:
    // An element of the focus chain, and which of the chain's widgets with its id it is, for the
    // ids that repeat in a tree: the same item listed twice on a page.
    struct Focus {
        std::string id;
        std::size_t index { 0 }; // its place among the chain's widgets with this id
        std::size_t count { 1 }; // how many of those there were
        bool operator==(Focus const&) const = default;
    };

    // Where the keyboard is: the focused element, or the Tab anchor; never both.
    struct Record {
        std::optional<Focus> focus;
        std::optional<Focus> tab_anchor;
        bool operator==(Record const&) const = default;
    };

    struct Caret {
        std::size_t caret { 0 };  // byte offset, on a code point boundary
        std::size_t anchor { 0 }; // the other end of the selection; equal to caret for none
        bool operator==(Caret const&) const = default;
    };

    static FocusState& current();

    std::optional<Focus> const& focus() const { return m_focus; }
    bool is_focused(std::string_view id) const { return m_focus && m_focus->id == id; }
    // The element with `id`, the only one in the tree with it. Setting a focus (or none) drops
    // the Tab anchor: Tab goes on from the focus, or starts from the first.
    void set_focused(std::string id) { set_focus(Focus { std::move(id) }); }
    void set_focus(std::optional<Focus> focus);
    // Forgets the focus when `id` holds it.
    void clear_focus(std::string_view id);

    // With nothing focused, the element the next Tab goes on from (Shift+Tab back from): the
    // control a press of the pointer last landed on, which takes no focus on a click. Setting
    // one forgets the focus.
    std::optional<Focus> const& tab_anchor() const { return m_tab_anchor; }
    void set_tab_anchor(std::optional<Focus> anchor);

    // The whole record, to be put back later as it was (a dialog that takes the focus while it
    // is open).
    Record record() const { return { m_focus, m_tab_anchor }; }
    void set_record(Record record);

    // The window shows other content now (another page): the record is forgotten, unless the
    // element whose activation made the change is the one it names (see activating); that one
    // keeps the focus for as long as the new tree still shows it.
    void content_replaced();

    // Raised by every write of the record (content_replaced too, which may find it empty while a
    // widget without an id has the focus), so the frame driver can tell whether something other
    // than its own moves of the focus wrote it while an event was handled.
    uint64_t revision() const { return m_revision; }

    // Whether the frame driver is handling an event that activates what the user chose (Enter or
    // Space on the focused element, or the release of a click), with the control invocations it
    // left.
    bool activating() const { return m_activating; }
    void set_activating(bool activating) { m_activating = activating; }

    std::optional<Caret> caret(std::string_view id) const;
    void set_caret(std::string const& id, Caret caret);

    // Forgets everything (a new window, or a test starting afresh).
    void reset();

private:
    std::optional<Focus> m_focus;
    std::optional<Focus> m_tab_anchor;
    uint64_t m_revision { 0 };
    bool m_activating { false };
    std::map<std::string, Caret, std::less<>> m_carets;
};

}
