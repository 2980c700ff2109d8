// The history store's changes that wait for the lock: made while another instance holds the
// history file's lock, shown at once, written in order once the lock is free, given up after
// 10 s, and written (or logged) when the store goes.

#include "src/history/HistoryStore.h"

#include <cerrno>
#include <memory>

#include "kaso/platform/Clock.h"
#include "kaso/platform/Log.h"
#include "src/history/HistoryReaders.h"

namespace vexa {

namespace {

auto logger() { return kaso::log::target("vexa::history_store"); }

std::string field(std::string_view text) { return kaso::debug_text(text); }

// Joins each action's debug text with ", " between them, so two actions give "a, b" and an empty
// span gives an empty string.
std::string describe(std::span<OwnerHistoryAction const> actions)
{
    std::string out;
    for (auto const& action : actions)
        out += (out.empty() ? "" : ", ") + action.debug_text();
    return out;
}

}

// The pending changes are written within exit_lock_wait (2000 ms) if the lock comes free, and
// otherwise given up. Any unsaved changes are then logged, including those given up earlier that
// take_unsaved never collected.
HistoryStore::~HistoryStore() { finish_pending(exit_lock_wait); }

// Self-assignment is skipped, because destroying this store would also destroy `other`. Destroying
// runs finish_pending, so assigning may wait up to 2 s for the lock.
HistoryStore& HistoryStore::operator=(HistoryStore&& other) noexcept
{
    // What this store has pending is written first, as when it is destroyed; a store moved from
    // has nothing pending.
    if (this != &other) {
        std::destroy_at(this);
        std::construct_at(this, std::move(other));
    }
    return *this;
}

uint64_t HistoryStore::monotonic_ms() const { return m_monotonic_clock ? m_monotonic_clock() : kaso::platform::monotonic_ms(); }

bool HistoryStore::hold_pending(std::span<OwnerHistoryAction const> actions)
{
    // If the first action is refused, the document is unchanged. If a later one is refused, the
    // batch's earlier actions are already in the document, and rebuild_with_pending goes back to
    // m_saved plus the batches that were pending before this one.
    for (size_t i = 0; i < actions.size(); ++i) {
        auto outcome = dispatch_history_action_with_context(m_document, actions[i], actions[i].dispatch_context());
        if (!outcome) {
            fail("refused owner-local Vexa history action", kaso::Error { outcome.error().message });
            if (i > 0)
                rebuild_with_pending();
            return false;
        }
    }
    // The batch's deadline is the monotonic time plus 10000 ms, so a batch held at 5000 ms may
    // wait until 15000 ms.
    m_pending.push_back(PendingWrite { std::vector<OwnerHistoryAction>(actions.begin(), actions.end()), monotonic_ms() + pending_limit_ms });
    logger()->info("owner-local Vexa history change pending: the history file is locked by another instance pending={}", m_pending.size());
    return true;
}

void HistoryStore::write_pending()
{
    if (m_pending.empty())
        return;
    // The look yields either the lock, under which every batch is written in order, or a count of
    // the oldest batches to give up, together with their reason.
    auto look = kaso::platform::look_for_pending(*m_path, m_pending, monotonic_ms(), "the history file stayed locked by another instance for 10 s");
    if (look.lock)
        write_pending_locked();
    else if (look.give_up > 0)
        give_up_pending(look.give_up, look.reason);
}

bool HistoryStore::write_pending_locked()
{
    // Made again on what the file holds now, as changes made under the lock are.
    restore_saved(m_saved);
    // The pending actions are already in the document from hold_pending. Resetting to m_saved
    // first keeps them from being dispatched a second time on top of their first copies.
    auto written = [&]() -> kaso::ErrorOr<void> {
        TRY(take_in_file());
        for (auto const& batch : m_pending) {
            for (auto const& action : batch.actions) {
                if (auto outcome = dispatch_history_action_with_context(m_document, action, action.dispatch_context()); !outcome)
                    return kaso::make_error(outcome.error().message);
            }
        }
        auto bytes = TRY(save_compacted());
        TRY(write_saved(bytes));
        m_saved = std::move(bytes);
        return {};
    }();
    // Any failure gives up every batch. m_saved is replaced only after the write succeeds, so the
    // rebuild starts from the bytes last read or written.
    if (!written) {
        give_up_pending(m_pending.size(), written.error());
        return false;
    }
    m_pending.clear();
    return true;
}

void HistoryStore::give_up_pending(size_t count, kaso::Error const& reason)
{
    logger()->warn("could not persist owner-local Vexa history error={} changes={}", field(reason.message), count);
    m_failure_code = reason.code;
    // The actions of the `count` oldest batches move to m_unsaved, oldest first. The remaining
    // batches stay pending and are dispatched again by the rebuild.
    for (size_t i = 0; i < count; ++i)
        m_unsaved.insert(m_unsaved.end(), m_pending[i].actions.begin(), m_pending[i].actions.end());
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<ptrdiff_t>(count));
    rebuild_with_pending();
}

void HistoryStore::rebuild_with_pending()
{
    restore_saved(m_saved);
    for (auto const& batch : m_pending) {
        for (auto const& action : batch.actions)
            (void)dispatch_history_action_with_context(m_document, action, action.dispatch_context());
    }
}

std::vector<OwnerHistoryAction> HistoryStore::take_unsaved()
{
    std::vector<OwnerHistoryAction> out = std::move(m_unsaved);
    // A moved-from vector is only guaranteed valid, so it is cleared to make sure the next call
    // starts empty.
    m_unsaved.clear();
    return out;
}

void HistoryStore::finish_pending(std::chrono::milliseconds wait)
{
    if (!m_pending.empty() && m_path) {
        auto lock = take_lock(wait);
        // A lock error gives up the batches with that error. A lock that is still held elsewhere
        // after the wait gives them up with ETIMEDOUT, the code failure_code reports for this
        // case.
        if (lock && *lock)
            write_pending_locked();
        else
            give_up_pending(m_pending.size(), lock ? kaso::Error { "the history file stayed locked by another instance", ETIMEDOUT } : lock.error());
    }
    if (!m_unsaved.empty()) {
        logger()->warn("owner-local Vexa history changes were not written changes={}", field(describe(m_unsaved)));
        m_unsaved.clear();
    }
}

}
