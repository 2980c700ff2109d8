#pragma once

#include "automerge/ActorId.h"
#include "automerge/KeyOrder.h"
#include "automerge/KeyedHash.h"
#include "automerge/ScalarValue.h"
#include "automerge/Value.h"
#include "automerge/storage/ValueForm.h"

#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace automerge {

// An op id inside the store: a counter and an index into the store's actor table, which only
// grows, so ids stay valid for the store's life.
struct OpId {
    uint64_t counter { 0 };
    uint32_t actor { 0 };
    bool operator==(OpId const&) const = default;
};

// Under the process's secret-keyed hash, as ObjIdHasher: the counters are a file's.
struct OpIdHasher {
    size_t operator()(OpId const& id) const { return keyed_hash(id.counter, id.actor); }
};

enum class OpAction : uint8_t { MakeMap = 0, Set = 1, Delete = 3, Increment = 5 };

// The op set of map documents: objects, their keys, and at each key the ops in op id order. It
// knows nothing of chunks or columns. Every change it makes is logged so that `rollback_to` can
// undo a failed or abandoned transaction exactly.
//
// Values are kept in the form the value columns store them (a type code and raw bytes), so
// loading and saving copy them as they are; a value is turned into a ScalarValue only when read.
// Keys and long values live in two byte buffers of the store, so an op owns no memory of its
// own unless it has successors.
class OpStore {
public:
    struct StoredValue {
        uint8_t type { 0 };   // the value metadata's type code
        uint32_t length { 0 }; // raw bytes
        uint64_t data { 0 };   // up to 8 raw bytes in place, else their offset in the value buffer
    };

    static constexpr uint32_t none = UINT32_MAX;

    // 48 bytes: a document of 50,000 ops holds 2.4 MB of them. Its object is its key slot's,
    // and what few ops have (successors, increments) is kept beside the table.
    struct Op {
        OpId id;
        StoredValue value;
        uint32_t key { 0 };               // key slot: one per (object, key), see key() and ops_at_slot()
        uint32_t hiding_successors { 0 }; // successors that are not increments
        uint32_t successors { none };     // its list of successors, if it has any
        OpAction action { OpAction::Set };
        bool visible() const { return hiding_successors == 0 && action != OpAction::Increment && action != OpAction::Delete; }
    };

    // Op indices at one key, in op id order. Most keys hold one or two ops, kept inline; a
    // key written more often moves its indices to the heap.
    class IndexList {
    public:
        IndexList() = default;
        IndexList(IndexList const& other) { assign(other); }
        IndexList(IndexList&& other) noexcept { take(other); }
        IndexList& operator=(IndexList const& other)
        {
            if (this != &other) {
                release();
                assign(other);
            }
            return *this;
        }
        IndexList& operator=(IndexList&& other) noexcept
        {
            if (this != &other) {
                release();
                take(other);
            }
            return *this;
        }
        ~IndexList() { release(); }

        uint32_t const* data() const { return on_heap() ? m_heap : m_inline; }
        uint32_t* data() { return on_heap() ? m_heap : m_inline; }
        uint32_t const* begin() const { return data(); }
        uint32_t const* end() const { return data() + m_size; }
        uint32_t* begin() { return data(); }
        uint32_t* end() { return data() + m_size; }
        std::reverse_iterator<uint32_t const*> rbegin() const { return std::reverse_iterator(end()); }
        std::reverse_iterator<uint32_t const*> rend() const { return std::reverse_iterator(begin()); }
        size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }

        void insert(uint32_t const* position, uint32_t value);
        void erase(uint32_t const* position);

    private:
        static constexpr uint32_t inline_capacity = 2;
        bool on_heap() const { return m_capacity > inline_capacity; }
        void assign(IndexList const& other);
        void take(IndexList& other);
        void release();

        uint32_t m_size { 0 };
        uint32_t m_capacity { inline_capacity };
        union {
            uint32_t m_inline[inline_capacity];
            uint32_t* m_heap;
        };
    };

    struct MapObject {
        uint32_t depth { 0 }; // 0 for the root
        KeyOrder keys;        // the object's key slots in key order
    };

    OpStore();

    // Room for this many more ops, keys and value bytes (loading knows the counts up front).
    // The id index is then left to be built on first use.
    void reserve(size_t ops, size_t key_bytes = 0, size_t value_bytes = 0);

    uint32_t ensure_actor(ActorId const& actor);
    ActorId const& actor(uint32_t index) const { return m_actors[index]; }
    size_t actor_count() const { return m_actors.size(); }
    // Lamport order: counter, then actor bytes.
    bool less(OpId a, OpId b) const;

    // A key slot's key; it stays valid until the next insert.
    std::string_view key(uint32_t slot) const { return std::string_view(m_key_bytes.data() + m_slots[slot].key_begin, m_slots[slot].key_length); }
    // The object an op (or a key slot) belongs to.
    ObjId object_of_slot(uint32_t slot) const { return m_slots[slot].object; }
    ObjId object_of(Op const& op) const { return m_slots[op.key].object; }
    // An op's successors, in the order they arrived.
    std::span<const OpId> successors(Op const& op) const
    {
        if (op.successors == none)
            return {};
        return m_successors[op.successors];
    }
    // The sum of the increments an op (a counter) received.
    int64_t increments(uint32_t index) const;
    // The op indices at a key slot, in op id order.
    IndexList const& ops_at_slot(uint32_t slot) const { return m_slots[slot].ops; }
    // The op indices at `key` in `object`, empty when the key holds none.
    std::span<const uint32_t> ops_at(MapObject const& object, std::string_view key) const;
    MapObject const* object(ObjId id) const;
    std::unordered_map<ObjId, MapObject, ObjIdHasher> const& objects() const { return m_objects; }
    std::vector<Op> const& ops() const { return m_ops; }
    Op const* find(OpId id) const;
    std::optional<uint32_t> find_index(OpId id) const;

    // An op's value in its stored form; the bytes stay valid until the next insert.
    storage::RawValue raw_value(Op const& op) const;
    // An op's value as a scalar (without the increments a counter received).
    ScalarValue scalar(Op const& op) const { return storage::scalar_of(raw_value(op)); }

    // The visible values at a key, in op id order (the winner last).
    void visible_at(MapObject const& object, std::string_view key, std::vector<Value>& out) const;
    void visible_ops_at(MapObject const& object, std::string_view key, std::vector<uint32_t>& out) const;
    Value value_of(uint32_t index) const;

    // Adds an op (not a delete) at the end of the op table and at its key. The object must exist.
    // A MakeMap op creates the object it names. Returns the op's index. A value in its stored
    // form must be checked and its numbers in their shortest form (as checked_raw_value gives).
    uint32_t insert(OpId id, ObjId obj, std::string_view key, OpAction action, storage::RawValue value);
    uint32_t insert(OpId id, ObjId obj, std::string_view key, OpAction action, ScalarValue const& value);
    // Records `successor` (of the given kind) as a successor of the op at `index`.
    void add_successor(uint32_t index, OpId successor, OpAction successor_action, int64_t increment = 0);

    // Undo log. Loading a document chunk turns it off: a load that fails discards the whole
    // store, so nothing is ever rolled back.
    size_t mark() const { return m_undo.size(); }
    void set_undo_logging(bool on) { m_log_undo = on; }
    void rollback_to(size_t mark);
    void clear_undo() { m_undo.clear(); }

private:
    struct Undo {
        enum class Kind : uint8_t { Insert, Successor } kind;
        uint32_t index;
        OpAction successor_action { OpAction::Set };
        int64_t increment { 0 };
    };

    // The slot of `key` in `object`, created when the key holds no ops yet.
    uint32_t key_slot(ObjId id, MapObject& object, std::string_view key);
    void ensure_op_index() const;
    void add_increment(uint32_t index, int64_t increment);

    struct KeySlot {
        ObjId object;
        uint32_t key_begin { 0 }; // in m_key_bytes
        uint32_t key_length { 0 };
        IndexList ops;
    };

    auto key_of() const
    {
        return [this](uint32_t slot) { return key(slot); };
    }

    std::vector<ActorId> m_actors;
    KeyedTextMap<uint32_t> m_actor_index; // by the actor's bytes, which a file names
    std::vector<KeySlot> m_slots;
    std::string m_key_bytes;
    std::vector<uint8_t> m_value_bytes;
    std::unordered_map<ObjId, MapObject, ObjIdHasher> m_objects;
    std::vector<Op> m_ops;
    std::vector<std::vector<OpId>> m_successors; // lists of the ops that have successors
    std::unordered_map<uint32_t, int64_t> m_increments; // op index -> sum of its increments, when not 0
    // Built on the first lookup by id: loading a document whose ops nothing overwrites never
    // needs it.
    mutable std::unordered_map<OpId, uint32_t, OpIdHasher> m_op_index;
    mutable bool m_op_index_built { true };
    std::vector<Undo> m_undo;
    bool m_log_undo { true };
};

}
