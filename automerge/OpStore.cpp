/*
 * Stores the ops of map documents in one table and files each op's index under a key slot per
 * (object, key). Within a slot, indices are kept in Lamport order. Insertion goes through
 * key_slot, which finds or creates the slot, places the index in its ordered list, keeps the value
 * in place or in the value buffer, and appends the op. Successors and counter increments sit in
 * side tables beside the op table. Every insert and successor is logged so that rollback_to can
 * replay the log backwards. Each step of that replay relies on the undone item being the newest in
 * its table. IndexList is a small vector that holds up to two indices inline before it moves to
 * the heap.
 */
#include "automerge/OpStore.h"

#include <algorithm>
#include <cstring>

namespace automerge {

// This must only be called on a list that owns no heap memory: either a fresh list or one just
// released. Capacity is fitted to the source's size rather than its capacity. For example, a
// source with 5 items and capacity 8 gives a heap list of capacity 5, while a source with 1 item
// stays inline.
void OpStore::IndexList::assign(IndexList const& other)
{
    m_size = other.m_size;
    m_capacity = std::max(other.m_size, inline_capacity);
    if (m_capacity > inline_capacity)
        m_heap = new uint32_t[m_capacity];
    std::copy(other.begin(), other.end(), data());
}

// A heap array is stolen, not copied. The source is left as an empty inline list, so its
// destructor frees nothing.
void OpStore::IndexList::take(IndexList& other)
{
    m_size = other.m_size;
    m_capacity = other.m_capacity;
    if (other.on_heap())
        m_heap = other.m_heap;
    else
        std::copy(other.m_inline, other.m_inline + other.m_size, m_inline);
    other.m_size = 0;
    other.m_capacity = inline_capacity;
}

// The heap pointer is not cleared, but the capacity reset makes on_heap() false, so the stale
// pointer is never read.
void OpStore::IndexList::release()
{
    if (on_heap())
        delete[] m_heap;
    m_size = 0;
    m_capacity = inline_capacity;
}

// The position is turned into an offset before any growth, because growing frees or abandons the
// storage it points into.
void OpStore::IndexList::insert(uint32_t const* position, uint32_t value)
{
    auto at = static_cast<size_t>(position - data());
    if (m_size == m_capacity) {
        // Capacity doubles, so it goes 2, then 4, then 8. A full inline list moves its two items
        // to a heap array of 4.
        uint32_t capacity = m_capacity * 2;
        auto* grown = new uint32_t[capacity];
        std::copy(begin(), end(), grown);
        if (on_heap())
            delete[] m_heap;
        m_heap = grown;
        m_capacity = capacity;
    }
    uint32_t* items = data();
    // The tail is shifted up one place from its end, so that items overlapping their own
    // destination are not overwritten.
    std::copy_backward(items + at, items + m_size, items + m_size + 1);
    items[at] = value;
    ++m_size;
}

// Erasing never shrinks the list or moves a heap list back inline.
void OpStore::IndexList::erase(uint32_t const* position)
{
    auto at = static_cast<size_t>(position - data());
    uint32_t* items = data();
    std::copy(items + at + 1, items + m_size, items + at);
    --m_size;
}

// The root map exists from the start at depth 0, so inserts at ROOT need no setup.
OpStore::OpStore()
{
    m_objects.emplace(ROOT, MapObject {});
}

// The map is searched by a view of the actor's bytes; emplace then stores its own string copy as
// the key. Indices are given in order of first appearance, starting at 0.
uint32_t OpStore::ensure_actor(ActorId const& actor)
{
    std::string_view key(reinterpret_cast<char const*>(actor.bytes().data()), actor.bytes().size());
    auto it = m_actor_index.find(key);
    if (it != m_actor_index.end())
        return it->second;
    auto index = static_cast<uint32_t>(m_actors.size());
    m_actors.push_back(actor);
    m_actor_index.emplace(key, index);
    return index;
}

// Counters decide first. Equal indices mean the same actor, so the ids are equal and neither is
// less. Otherwise the two ActorIds themselves are compared.
bool OpStore::less(OpId a, OpId b) const
{
    if (a.counter != b.counter)
        return a.counter < b.counter;
    if (a.actor == b.actor)
        return false;
    return m_actors[a.actor] < m_actors[b.actor];
}

// When the store holds no ops, the id index is dropped and marked unbuilt. The bulk inserts of a
// load then skip it, and ensure_op_index builds it in one pass if a lookup ever needs it.
void OpStore::reserve(size_t ops, size_t key_bytes, size_t value_bytes)
{
    m_ops.reserve(m_ops.size() + ops);
    m_slots.reserve(m_slots.size() + ops); // at most one new key per op
    m_key_bytes.reserve(m_key_bytes.size() + key_bytes);
    m_value_bytes.reserve(m_value_bytes.size() + value_bytes);
    if (m_ops.empty()) {
        m_op_index.clear();
        m_op_index_built = false;
    }
}

// This is const because the index is mutable. If an id repeats, emplace keeps the first op's
// index.
void OpStore::ensure_op_index() const
{
    if (m_op_index_built)
        return;
    m_op_index.reserve(m_ops.size());
    for (uint32_t index = 0; index < m_ops.size(); ++index)
        m_op_index.emplace(m_ops[index].id, index);
    m_op_index_built = true;
}

// Example: with keys "a" and "c", the key "c" returns the last slot and "d" is appended after it.
// The key "b" compares below "c", is not found by search, and is inserted in order.
uint32_t OpStore::key_slot(ObjId id, MapObject& object, std::string_view key)
{
    // A document chunk lists each object's keys in ascending order, so while loading the key is
    // the last one or a new last one; check that before searching.
    bool after_all = true;
    if (auto last = object.keys.last()) {
        int order = this->key(*last).compare(key);
        if (order == 0)
            return *last;
        if (order > 0) {
            if (auto found = object.keys.find(key, key_of()))
                return *found;
            after_all = false;
        }
    }
    // The key may be a view of this store's own key bytes, which the append would move.
    std::string copy;
    // The view is detected by its address falling inside the key buffer, and only then is it
    // copied.
    if (key.data() >= m_key_bytes.data() && key.data() < m_key_bytes.data() + m_key_bytes.size())
        key = copy = std::string(key);
    auto slot = static_cast<uint32_t>(m_slots.size());
    m_slots.push_back(KeySlot { id, static_cast<uint32_t>(m_key_bytes.size()), static_cast<uint32_t>(key.size()), {} });
    m_key_bytes.append(key);
    if (after_all)
        object.keys.append(slot);
    else
        object.keys.insert(slot, key_of());
    return slot;
}

OpStore::MapObject const* OpStore::object(ObjId id) const
{
    auto it = m_objects.find(id);
    return it == m_objects.end() ? nullptr : &it->second;
}

OpStore::Op const* OpStore::find(OpId id) const
{
    auto index = find_index(id);
    return index ? &m_ops[*index] : nullptr;
}

// The first lookup by id builds the whole index.
std::optional<uint32_t> OpStore::find_index(OpId id) const
{
    ensure_op_index();
    auto it = m_op_index.find(id);
    if (it == m_op_index.end())
        return std::nullopt;
    return it->second;
}

// Values up to 8 bytes are read straight from the op's data field, so the span points into m_ops
// and moves with it.
storage::RawValue OpStore::raw_value(Op const& op) const
{
    auto const& value = op.value;
    if (value.length <= sizeof value.data)
        return { value.type, std::span(reinterpret_cast<uint8_t const*>(&value.data), value.length) };
    return { value.type, std::span(m_value_bytes).subspan(static_cast<size_t>(value.data), value.length) };
}

// A MakeMap op names the object whose ObjId shares its counter and actor. A counter adds its
// increments in unsigned arithmetic, so an overflow wraps instead of being undefined. For example,
// a counter of 5 with increments summing to -2 reads as 3.
Value OpStore::value_of(uint32_t index) const
{
    auto const& op = m_ops[index];
    if (op.action == OpAction::MakeMap)
        return Value::of_object(ObjId { op.id.counter, op.id.actor }, ObjType::Map);
    auto scalar = this->scalar(op);
    if (auto counter = scalar.as_counter())
        return Value::of(ScalarValue::counter(static_cast<int64_t>(static_cast<uint64_t>(*counter) + static_cast<uint64_t>(increments(index)))));
    return Value::of(std::move(scalar));
}

std::span<const uint32_t> OpStore::ops_at(MapObject const& object, std::string_view key) const
{
    auto slot = object.keys.find(key, key_of());
    if (!slot)
        return {};
    return m_slots[*slot].ops;
}

// Kept in op id order, so the last index is the winner.
void OpStore::visible_ops_at(MapObject const& object, std::string_view key, std::vector<uint32_t>& out) const
{
    out.clear();
    for (auto index : ops_at(object, key)) {
        if (m_ops[index].visible())
            out.push_back(index);
    }
}

void OpStore::visible_at(MapObject const& object, std::string_view key, std::vector<Value>& out) const
{
    out.clear();
    for (auto index : ops_at(object, key)) {
        if (m_ops[index].visible())
            out.push_back(value_of(index));
    }
}

// Scratch holds a number's encoded bytes. The inner insert copies them into the op or the value
// buffer before this frame returns.
uint32_t OpStore::insert(OpId id, ObjId obj, std::string_view key, OpAction action, ScalarValue const& value)
{
    uint8_t scratch[10];
    return insert(id, obj, key, action, storage::raw_value(value, scratch));
}

uint32_t OpStore::insert(OpId id, ObjId obj, std::string_view key, OpAction action, storage::RawValue value)
{
    auto index = static_cast<uint32_t>(m_ops.size());
    auto& object = m_objects.at(obj);
    uint32_t depth = object.depth;
    auto slot = key_slot(obj, object, key);
    auto& at_key = m_slots[slot].ops;
    // Ops usually arrive in op id order; search from the back.
    auto position = at_key.end();
    // Example: a slot holds (1,A) and (3,A). The new id (2,B) steps back past (3,A), stops at
    // (1,A), and goes between them.
    while (position != at_key.begin() && less(id, m_ops[*(position - 1)].id))
        --position;
    at_key.insert(position, index);

    StoredValue stored { value.type, static_cast<uint32_t>(value.bytes.size()), 0 };
    if (value.bytes.size() <= sizeof stored.data) {
        if (!value.bytes.empty())
            std::memcpy(&stored.data, value.bytes.data(), value.bytes.size());
    } else {
        stored.data = m_value_bytes.size();
        // The bytes may be a view of this store's own value bytes, which the append would move.
        auto const* bytes = value.bytes.data();
        // After resize, the source is re-addressed by its offset, because resize may reallocate
        // the buffer the old pointer pointed into.
        if (bytes >= m_value_bytes.data() && bytes < m_value_bytes.data() + m_value_bytes.size()) {
            auto offset = static_cast<size_t>(bytes - m_value_bytes.data());
            m_value_bytes.resize(m_value_bytes.size() + value.bytes.size());
            std::memmove(m_value_bytes.data() + stored.data, m_value_bytes.data() + offset, value.bytes.size());
        } else {
            m_value_bytes.insert(m_value_bytes.end(), value.bytes.begin(), value.bytes.end());
        }
    }
    m_ops.push_back(Op { .id = id, .value = stored, .key = slot, .hiding_successors = 0, .successors = none, .action = action });
    // Once built, the index is kept current on every insert; while unbuilt, it is left for
    // ensure_op_index.
    if (m_op_index_built)
        m_op_index.emplace(id, index);
    // The new object sits one level below its parent, using the depth read before key_slot.
    if (action == OpAction::MakeMap)
        m_objects.emplace(ObjId { id.counter, id.actor }, MapObject { depth + 1, {} });
    if (m_log_undo)
        m_undo.push_back(Undo { Undo::Kind::Insert, index });
    return index;
}

void OpStore::add_successor(uint32_t index, OpId successor, OpAction successor_action, int64_t increment)
{
    auto& op = m_ops[index];
    // The first successor creates a new list at the end of m_successors. rollback_to relies on
    // that order.
    if (op.successors == none) {
        op.successors = static_cast<uint32_t>(m_successors.size());
        m_successors.emplace_back();
    }
    m_successors[op.successors].push_back(successor);
    // An increment only adds to the counter's sum. Any other successor hides the op, since
    // visible() needs hiding_successors to be 0.
    if (successor_action == OpAction::Increment)
        add_increment(index, increment);
    else
        ++op.hiding_successors;
    if (m_log_undo)
        m_undo.push_back(Undo { Undo::Kind::Successor, index, successor_action, increment });
}

int64_t OpStore::increments(uint32_t index) const
{
    auto it = m_increments.find(index);
    return it == m_increments.end() ? 0 : it->second;
}

// The addition wraps in unsigned arithmetic. A sum that reaches 0 is erased, so the map only holds
// ops with a nonzero sum, and increments() reads 0 for any op that is absent. For example, +3 then
// -3 leaves no entry.
void OpStore::add_increment(uint32_t index, int64_t increment)
{
    auto& sum = m_increments[index];
    sum = static_cast<int64_t>(static_cast<uint64_t>(sum) + static_cast<uint64_t>(increment));
    if (sum == 0)
        m_increments.erase(index);
}

// Undo entries are replayed newest first until the log is back to `mark`. A mark at or above the
// log's size changes nothing.
void OpStore::rollback_to(size_t mark)
{
    while (m_undo.size() > mark) {
        auto undo = m_undo.back();
        m_undo.pop_back();
        auto& op = m_ops[undo.index];
        if (undo.kind == Undo::Kind::Successor) {
            // Successor lists are undone in reverse too: an emptied list is the last one.
            auto& list = m_successors[op.successors];
            list.pop_back();
            if (list.empty()) {
                m_successors.pop_back();
                op.successors = none;
            }
            if (undo.successor_action == OpAction::Increment)
                add_increment(undo.index, static_cast<int64_t>(uint64_t(0) - static_cast<uint64_t>(undo.increment)));
            else
                --op.hiding_successors;
            continue;
        }
        // Inserts are undone in reverse, so this op is the last in the table, and its value
        // bytes (if not in place) the last of the value bytes.
        if (op.action == OpAction::MakeMap)
            m_objects.erase(ObjId { op.id.counter, op.id.actor });
        if (op.value.length > sizeof op.value.data)
            m_value_bytes.resize(static_cast<size_t>(op.value.data));
        auto& at_key = m_slots[op.key].ops;
        // The op's index must be in its slot's list, since its insert put it there.
        at_key.erase(std::find(at_key.begin(), at_key.end(), undo.index));
        if (at_key.empty()) {
            // The key was made by this insert, after every slot still in use: it is the last.
            m_objects.at(m_slots[op.key].object).keys.erase(op.key, key_of());
            // A slot is only empty here if this insert created it, so it is the last slot, and its
            // key bytes end the key buffer.
            m_key_bytes.resize(m_slots.back().key_begin);
            m_slots.pop_back();
        }
        if (m_op_index_built)
            m_op_index.erase(op.id);
        m_ops.pop_back();
    }
}

}
