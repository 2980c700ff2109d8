#pragma once

#include "automerge/ChangeHash.h"
#include "automerge/Error.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <vector>

namespace automerge::storage {
class StreamedColumn;
}

namespace automerge {

// The changes a document holds, in the order they were applied, with a lookup by hash.
//
// A document loaded from a file holds thousands of small changes, so nothing here is allocated
// per change: each change's chunk bytes live in one shared byte buffer and its dependencies in
// one shared index list, and the hash lookup is a single open-addressed table.
class ChangeLog {
public:
    static constexpr uint32_t none = UINT32_MAX;

    // 96 bytes; the message and extra bytes that few changes carry are kept beside.
    struct Entry {
        ChangeHash hash;
        uint64_t seq { 0 };
        uint64_t start_op { 0 };
        uint64_t max_op { 0 };
        int64_t time { 0 };
        uint64_t bytes_begin { 0 }; // the uncompressed change chunk, in the shared byte buffer
        uint32_t bytes_size { 0 };
        uint32_t actor { 0 };      // store actor index
        uint32_t deps_begin { 0 }; // into the shared dependency list
        uint32_t deps_count { 0 };
        uint32_t details { none }; // its message and extra bytes, when it has either
    };

    struct Details {
        std::optional<std::string> message; // never empty: an empty message is none
        std::vector<uint8_t> extra;
    };

    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    Entry const& operator[](size_t index) const { return m_entries[index]; }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

    // Indices of the changes `entry` depends on, in the change's own order.
    std::span<const uint32_t> deps(Entry const& entry) const { return std::span(m_deps).subspan(entry.deps_begin, entry.deps_count); }
    std::span<const uint8_t> bytes(Entry const& entry) const { return std::span(m_bytes).subspan(static_cast<size_t>(entry.bytes_begin), entry.bytes_size); }
    std::optional<std::string_view> message(Entry const& entry) const
    {
        if (entry.details == none || !m_details[entry.details].message)
            return std::nullopt;
        return *m_details[entry.details].message;
    }
    std::span<const uint8_t> extra(Entry const& entry) const
    {
        if (entry.details == none)
            return {};
        return m_details[entry.details].extra;
    }

    std::optional<uint32_t> find(ChangeHash const& hash) const;
    bool contains(ChangeHash const& hash) const { return find(hash).has_value(); }

    void reserve(size_t changes, size_t chunk_bytes);

    // Appends a change whose chunk is `chunk`; the entry's deps and bytes fields are set here.
    // Its hash must not be in the log yet.
    uint32_t append(Entry entry, std::span<const uint32_t> deps, std::span<const uint8_t> chunk, Details details = {});
    // Appends a change whose chunk is made here around `body` (which must not point into the
    // log); returns its hash, which the entry takes.
    ChangeHash append_body(Entry entry, std::span<const uint32_t> deps, std::span<const uint8_t> body, Details details = {});
    // A change's chunk written in place: open_body() gives the buffer to append its body to,
    // close_body() puts the chunk header before it and adds the change, returning its hash
    // (which the entry takes). The header's room is made for a body of about `expected_size`
    // bytes; one whose length takes another size is moved once its header is known.
    std::vector<uint8_t>& open_body(size_t expected_size = 0);
    ChangeHash close_body(Entry entry, std::span<const uint32_t> deps, Details details = {});
    // The same for a body with `size` bytes at `at` in the buffer still to come from `source`
    // (see close_chunk_filling).
    ErrorOr<ChangeHash> close_body_filling(Entry entry, std::span<const uint32_t> deps, Details details, size_t at, size_t size, storage::StreamedColumn const& source, size_t source_at);

private:
    uint32_t add(Entry entry, std::span<const uint32_t> deps, Details details);
    // Adds the change whose chunk open_body() began and was just closed with `hash`.
    ChangeHash add_open(Entry entry, std::span<const uint32_t> deps, Details details, ChangeHash hash);
    void index(uint32_t change);
    void grow_index();

    std::vector<Entry> m_entries;
    std::vector<uint32_t> m_deps;
    std::vector<Details> m_details;
    std::vector<uint8_t> m_bytes;
    size_t m_open_start { 0 }; // where the chunk open_body() began starts
    size_t m_open_room { 0 };  // the room it left for the chunk's header
    // Open addressing with linear probing over change indices (empty slots hold `empty_slot`).
    // The slot is chosen by the keyed hash of the change hash: SHA-256 spreads honest changes
    // evenly, but a file's writer can search for changes whose hashes share their first bytes.
    static constexpr uint32_t empty_slot = UINT32_MAX;
    std::vector<uint32_t> m_slots;
};

}
