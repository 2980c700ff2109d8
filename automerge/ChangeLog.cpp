/*
 * Keeps a document's changes in the order they are added. Each change's chunk bytes go into one
 * shared byte buffer and its dependency indices into one shared list, and its message or extra
 * bytes go into a side list only when it has either. A linear-probing table of change indices,
 * sized a power of two and kept at most half full, finds a change by its hash. Every append path
 * goes through add(), which indexes the new entry. open_body() must come before close_body() or
 * close_body_filling(), which read the start and header room it recorded.
 */
#include "automerge/ChangeLog.h"

#include "automerge/KeyedHash.h"
#include "automerge/storage/Chunk.h"

namespace automerge {

namespace {

// The table size is a power of two, so masking keeps the slot inside it; 16 slots give mask 15.
size_t slot_of(ChangeHash const& hash, size_t mask)
{
    return static_cast<size_t>(keyed_hash(hash.bytes)) & mask;
}

}

std::optional<uint32_t> ChangeLog::find(ChangeHash const& hash) const
{
    // With no table there is nothing to match, and the mask below would wrap around.
    if (m_slots.empty())
        return std::nullopt;
    size_t mask = m_slots.size() - 1;
    // Probing stops at the first empty slot, and the half-full rule means one always exists.
    for (size_t slot = slot_of(hash, mask);; slot = (slot + 1) & mask) {
        uint32_t change = m_slots[slot];
        if (change == empty_slot)
            return std::nullopt;
        if (m_entries[change].hash == hash)
            return change;
    }
}

void ChangeLog::reserve(size_t changes, size_t chunk_bytes)
{
    m_entries.reserve(m_entries.size() + changes);
    m_bytes.reserve(m_bytes.size() + chunk_bytes);
    // Twice the final count keeps the table at most half full; 10 changes plus 30 to come want 80
    // slots, so 128.
    size_t wanted = (m_entries.size() + changes) * 2;
    if (wanted > m_slots.size()) {
        size_t capacity = 16;
        while (capacity < wanted)
            capacity *= 2;
        // Slots depend on the mask, so every existing change is placed again.
        m_slots.assign(capacity, empty_slot);
        for (uint32_t change = 0; change < m_entries.size(); ++change)
            index(change);
    }
}

// At most half full, so a probe ends soon.
void ChangeLog::grow_index()
{
    // add() has already pushed the new entry, so this loop indexes it too.
    m_slots.assign(m_slots.empty() ? 16 : m_slots.size() * 2, empty_slot);
    for (uint32_t change = 0; change < m_entries.size(); ++change)
        index(change);
}

void ChangeLog::index(uint32_t change)
{
    size_t mask = m_slots.size() - 1;
    size_t slot = slot_of(m_entries[change].hash, mask);
    while (m_slots[slot] != empty_slot)
        slot = (slot + 1) & mask;
    m_slots[slot] = change;
}

uint32_t ChangeLog::add(Entry entry, std::span<const uint32_t> deps, Details details)
{
    auto change = static_cast<uint32_t>(m_entries.size());
    // An empty message counts as none, so a change with neither field keeps details at none.
    if (details.message && details.message->empty())
        details.message.reset();
    if (details.message || !details.extra.empty()) {
        entry.details = static_cast<uint32_t>(m_details.size());
        m_details.push_back(std::move(details));
    }
    entry.deps_begin = static_cast<uint32_t>(m_deps.size());
    entry.deps_count = static_cast<uint32_t>(deps.size());
    m_deps.insert(m_deps.end(), deps.begin(), deps.end());
    m_entries.push_back(std::move(entry));
    // The 9th entry in 16 slots makes 18 > 16, so the table doubles to 32.
    if ((m_entries.size()) * 2 > m_slots.size())
        grow_index();
    else
        index(change);
    return change;
}

uint32_t ChangeLog::append(Entry entry, std::span<const uint32_t> deps, std::span<const uint8_t> chunk, Details details)
{
    entry.bytes_begin = m_bytes.size();
    entry.bytes_size = static_cast<uint32_t>(chunk.size());
    m_bytes.insert(m_bytes.end(), chunk.begin(), chunk.end());
    return add(entry, deps, std::move(details));
}

std::vector<uint8_t>& ChangeLog::open_body(size_t expected_size)
{
    m_open_start = m_bytes.size();
    m_open_room = storage::chunk_header_size(expected_size);
    m_bytes.resize(m_open_start + m_open_room);
    return m_bytes;
}

ChangeHash ChangeLog::close_body(Entry entry, std::span<const uint32_t> deps, Details details)
{
    return add_open(entry, deps, std::move(details), storage::close_chunk(m_bytes, m_open_start, m_open_room, storage::ChunkType::Change));
}

ErrorOr<ChangeHash> ChangeLog::close_body_filling(Entry entry, std::span<const uint32_t> deps, Details details, size_t at, size_t size, storage::StreamedColumn const& source, size_t source_at)
{
    auto hash = TRY(storage::close_chunk_filling(m_bytes, m_open_start, m_open_room, storage::ChunkType::Change, at, size, source, source_at));
    return add_open(entry, deps, std::move(details), hash);
}

ChangeHash ChangeLog::add_open(Entry entry, std::span<const uint32_t> deps, Details details, ChangeHash hash)
{
    entry.hash = hash;
    entry.bytes_begin = m_open_start;
    // Measured after closing, so the size covers the header and body at wherever the body ended
    // up.
    entry.bytes_size = static_cast<uint32_t>(m_bytes.size() - m_open_start);
    add(entry, deps, std::move(details));
    return hash;
}

ChangeHash ChangeLog::append_body(Entry entry, std::span<const uint32_t> deps, std::span<const uint8_t> body, Details details)
{
    entry.bytes_begin = m_bytes.size();
    entry.hash = storage::append_chunk(m_bytes, storage::ChunkType::Change, body);
    // The header's length depends on the body's size, so the size is taken after the chunk is
    // written.
    entry.bytes_size = static_cast<uint32_t>(m_bytes.size() - entry.bytes_begin);
    add(entry, deps, std::move(details));
    return entry.hash;
}

}
