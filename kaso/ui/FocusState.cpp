#include "kaso/ui/FocusState.h"

namespace kaso::ui {

namespace {

// Carets of inputs that no longer exist are kept until this many pile up, then all are dropped
// but the focused one's.
constexpr std::size_t max_carets = 256;

}

FocusState& FocusState::current()
{
    thread_local FocusState state;
    return state;
}

void FocusState::set_focus(std::optional<Focus> focus)
{
    m_focus = std::move(focus);
    m_tab_anchor.reset();
    ++m_revision;
}

void FocusState::clear_focus(std::string_view id)
{
    if (is_focused(id)) {
        m_focus.reset();
        ++m_revision;
    }
}

void FocusState::set_tab_anchor(std::optional<Focus> anchor)
{
    m_tab_anchor = std::move(anchor);
    m_focus.reset();
    ++m_revision;
}

void FocusState::set_record(Record record)
{
    m_focus = std::move(record.focus);
    m_tab_anchor = m_focus ? std::nullopt : std::move(record.tab_anchor);
    ++m_revision;
}

void FocusState::content_replaced()
{
    if (m_activating)
        return;
    m_focus.reset();
    m_tab_anchor.reset();
    // Even with nothing recorded: a widget without an id may hold the focus in the tree.
    ++m_revision;
}

std::optional<FocusState::Caret> FocusState::caret(std::string_view id) const
{
    if (auto found = m_carets.find(id); found != m_carets.end())
        return found->second;
    return std::nullopt;
}

void FocusState::set_caret(std::string const& id, Caret caret)
{
    if (m_carets.size() >= max_carets && !m_carets.contains(id)) {
        std::optional<Caret> kept = m_focus ? this->caret(m_focus->id) : std::nullopt;
        m_carets.clear();
        if (kept)
            m_carets.emplace(m_focus->id, *kept);
    }
    m_carets.insert_or_assign(id, caret);
}

void FocusState::reset()
{
    m_focus.reset();
    m_tab_anchor.reset();
    m_activating = false;
    ++m_revision;
    m_carets.clear();
}

}
