#pragma once

#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "automerge/KeyedHash.h"
#include "src/sync/SyncPayload.h"

namespace vexa::sync {

// Gathers lists of addresses, the subscriptions and the history apart: each address once, first
// occurrence kept, in arrival order. Hash sets keep this linear even when lists come at their
// full bounds; the addresses are a device's, which may have chosen them to share a hash, so the
// sets hash them under the process's secret key. A merger made with a bound keeps at most that
// many addresses, and that many bytes of them, in each list and drops the rest.
class PayloadMerger {
public:
    struct Bound {
        std::size_t addresses { std::numeric_limits<std::size_t>::max() };
        std::size_t text_bytes { std::numeric_limits<std::size_t>::max() };
    };

    PayloadMerger() = default;
    explicit PayloadMerger(Bound bound)
        : m_bound(bound)
    {
    }

    // Each is false when the bound dropped some of what was given.
    bool add(SyncPayload const& pulled);
    bool add_subscriptions(std::span<std::string const> addresses);
    bool add_history(std::span<std::string const> addresses);

    SyncPayload const& merged() const { return m_merged; }
    SyncPayload take() { return std::move(m_merged); }

private:
    struct Seen {
        automerge::KeyedTextSet addresses;
        std::size_t text_bytes { 0 };
    };
    bool add_to(std::vector<std::string>& list, Seen& seen, std::span<std::string const> addresses);

    Bound m_bound;
    SyncPayload m_merged;
    Seen m_seen_subscriptions;
    Seen m_seen_history;
};

}
