// The library store's changes that wait for the lock: made while another instance holds the
// library file's lock, shown at once, written in order once the lock is free, given up after
// 10 s, and written (or logged) when the store goes.

#include "kaso/actions/LibraryStore.h"

#include <cerrno>
#include <memory>

#include "automerge/Transaction.h"
#include "kaso/platform/Clock.h"
#include "kaso/platform/Log.h"

namespace kaso::actions {

namespace {

auto logger() { return kaso::log::target("kaso::library"); }

}

LibraryStore::~LibraryStore()
{
    if (!m_pending.empty()) {
        auto lock = platform::FileLock::take_within(*m_path, exit_lock_wait);
        if (lock && *lock)
            write_pending_locked();
        else
            give_up_pending(m_pending.size(), lock ? Error { "the library file stayed locked by another instance", ETIMEDOUT } : lock.error());
    }
    if (m_unsaved.empty())
        return;
    std::string labels;
    for (auto const& change : m_unsaved)
        labels += (labels.empty() ? "" : ", ") + change.label;
    logger()->warn("library changes were not written changes={}", kaso::debug_text(labels));
}

LibraryStore& LibraryStore::operator=(LibraryStore&& other) noexcept
{
    // What this store has pending is written first, as when it is destroyed; a store moved from
    // has nothing pending.
    if (this != &other) {
        std::destroy_at(this);
        std::construct_at(this, std::move(other));
    }
    return *this;
}

uint64_t LibraryStore::monotonic_ms() const { return m_monotonic_clock ? m_monotonic_clock() : platform::monotonic_ms(); }

base::ErrorOr<executor::DispatchOutcome, ActionError> LibraryStore::dispatch_pending(DocumentAction const& action,
    EncodedAction const& encoded, ActionContext const& context)
{
    // The restore point stays the document as last loaded, merged or written: the pending
    // changes are made again on it when they are written, or when one is given up.
    ensure_restore_point();
    auto ops_before = m_document.store().ops().size();
    auto outcome = executor::dispatch_by_with_context(m_document, action, encoded, {}, context);
    if (!outcome || !outcome->change)
        return outcome;
    m_pending.push_back(PendingChange { writes_since(m_document, ops_before), encoded,
        context.label.empty() ? action.debug_text() : context.label, monotonic_ms() + pending_limit_ms });
    outcome->pending = true;
    logger()->info("library change pending: the library file is locked by another instance pending={}", m_pending.size());
    return outcome;
}

void LibraryStore::write_pending()
{
    if (m_pending.empty())
        return;
    auto look = platform::look_for_pending(*m_path, m_pending, monotonic_ms(), "the library file stayed locked by another instance for 10 s");
    if (look.lock)
        write_pending_locked();
    else if (look.give_up > 0)
        give_up_pending(look.give_up, look.reason);
}

ErrorOr<void> LibraryStore::replay_pending()
{
    for (auto const& change : m_pending) {
        auto transaction = automerge::Transaction::open(m_document);
        if (!transaction)
            return make_error(transaction.error().message);
        TRY(replay_writes(*transaction, change.writes));
        transaction->commit(automerge::CommitOptions { .message = change.action.kind, .time = std::nullopt });
    }
    return {};
}

bool LibraryStore::write_pending_locked()
{
    // Made again on what the file holds now, as changes made under the lock are.
    sweep_temporaries();
    restore();
    auto written = [&]() -> ErrorOr<void> {
        TRY(merge_from_file());
        ensure_restore_point();
        TRY(replay_pending());
        return write_file();
    }();
    if (!written) {
        restore();
        give_up_pending(m_pending.size(), written.error());
        return false;
    }
    m_pending.clear();
    return true;
}

void LibraryStore::give_up_pending(size_t count, Error const& reason)
{
    logger()->warn("library changes were not saved error={} changes={}", kaso::debug_text(reason.message), count);
    for (size_t i = 0; i < count; ++i)
        m_unsaved.push_back(UnsavedChange { m_pending[i].label, reason.message, m_pending[i].action, reason.code });
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<ptrdiff_t>(count));
    restore();
    if (auto replayed = replay_pending(); !replayed)
        logger()->error("library changes pending could not be made again error={}", kaso::debug_text(replayed.error().message));
}

}
