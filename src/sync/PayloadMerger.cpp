/*
 * Merges pulled payloads into m_merged, keeping each list apart with its own Seen set and byte
 * total, and reports whether the bound dropped anything.
 */
#include "src/sync/PayloadMerger.h"

namespace vexa::sync {

bool PayloadMerger::add(SyncPayload const& pulled)
{
    // Both lists go into separate locals so the history is merged even when the subscriptions were
    // cut.
    bool const subscriptions_kept = add_subscriptions(pulled.subscriptions);
    bool const history_kept = add_history(pulled.history);
    return subscriptions_kept && history_kept;
}

bool PayloadMerger::add_subscriptions(std::span<std::string const> addresses)
{
    return add_to(m_merged.subscriptions, m_seen_subscriptions, addresses);
}

bool PayloadMerger::add_history(std::span<std::string const> addresses)
{
    return add_to(m_merged.history, m_seen_history, addresses);
}

bool PayloadMerger::add_to(std::vector<std::string>& list, Seen& seen, std::span<std::string const> addresses)
{
    bool kept_all = true;
    for (auto const& address : addresses) {
        if (seen.addresses.contains(address))
            continue;
        // Subtracting from the bound avoids overflow when it is the default maximum. A dropped
        // address is not marked as seen, so a later copy of it is tested against the bound again.
        if (list.size() >= m_bound.addresses || address.size() > m_bound.text_bytes - seen.text_bytes) {
            kept_all = false;
            continue;
        }
        seen.addresses.insert(address);
        seen.text_bytes += address.size();
        list.push_back(address);
    }
    return kept_all;
}

}
