// Loading a document chunk: its ops go straight into the op store, and its changes are rebuilt
// from the ops (a delete exists only as a successor id, so delete ops are synthesized) and
// encoded canonically. The rebuilt changes must hash to the heads the chunk stores.

#include "automerge/Document.h"

#include "automerge/storage/Change.h"
#include "automerge/storage/Chunk.h"
#include "automerge/storage/DocumentChunk.h"

#include <algorithm>
#include <unordered_map>

namespace automerge {

namespace {

// An op of a rebuilt change: a stored op, or a synthesized delete. Sixteen bytes, since a load
// sorts one per op.
struct ChangeSlot {
    uint64_t counter;
    uint32_t op;     // an op index in the store, or delete_bit and an index into the deletes
    uint32_t object; // its object, an index into the load's list of objects
};

constexpr uint32_t delete_bit = 1u << 31;
constexpr uint32_t no_list = UINT32_MAX;

// One actor's slots, put in counter order as they are added. Where its counters are dense
// (changes following each other) each slot goes straight to its counter's place, and the places
// no op took are dropped at the end; sparse counters are sorted. A counter is never 0 (a load
// refuses such ids), so 0 marks a place not taken. Two ops with one id are refused.
class ActorSlots {
public:
    void count(uint64_t counter)
    {
        ++m_count;
        m_low = std::min(m_low, counter);
        m_high = std::max(m_high, counter);
    }

    void prepare()
    {
        m_dense = m_count > 0 && m_high - m_low < 2 * m_count + 64;
        if (m_dense)
            m_slots.assign(static_cast<size_t>(m_high - m_low) + 1, ChangeSlot { 0, 0, 0 });
        else
            m_slots.reserve(m_count);
    }

    ErrorOr<void> add(ChangeSlot slot)
    {
        if (!m_dense) {
            m_slots.push_back(slot);
            return {};
        }
        auto& place = m_slots[static_cast<size_t>(slot.counter - m_low)];
        if (place.counter != 0)
            return make_error(ErrorCode::Corrupt, "document: two ops with one id");
        place = slot;
        return {};
    }

    // The slots in counter order.
    ErrorOr<std::vector<ChangeSlot>> finish()
    {
        if (m_dense) {
            std::erase_if(m_slots, [](ChangeSlot const& slot) { return slot.counter == 0; });
        } else {
            std::ranges::sort(m_slots, {}, &ChangeSlot::counter);
            for (size_t k = 1; k < m_slots.size(); ++k) {
                if (m_slots[k].counter == m_slots[k - 1].counter)
                    return make_error(ErrorCode::Corrupt, "document: two ops with one id");
            }
        }
        return std::move(m_slots);
    }

private:
    std::vector<ChangeSlot> m_slots;
    size_t m_count { 0 };
    uint64_t m_low { UINT64_MAX };
    uint64_t m_high { 0 };
    bool m_dense { false };
};

struct SynthesizedDelete {
    OpId id;
    uint32_t key; // its key slot, which names its object too
    std::vector<OpId> pred;
};

}

// Loads into a document that holds no changes yet (a new one, or one whose first chunk this is).
ErrorOr<void> Document::load_document_chunk(std::span<const uint8_t> body, LoadOptions const& options, size_t& budget)
{
    if (!m_changes.empty())
        return make_error(ErrorCode::InvalidArgument, "document: a document chunk loads only into a document without changes");
    storage::DocumentLimits limits { options.max_ops, options.max_changes };

    // An op loaded with successors: its index in the store and its successors, kept flat.
    struct LoadedOp {
        uint32_t index;
        uint32_t succ_begin;
        uint32_t succ_count;
    };

    // Ops go into the store as the columns are decoded.
    class StoreSink final : public storage::DocOpSink {
    public:
        explicit StoreSink(Document& document)
            : m_document(document)
        {
        }

        ErrorOr<void> begin(storage::DocumentRecord const& record, uint64_t op_count) override
        {
            actor_map.reserve(record.actors.size());
            for (auto const& actor : record.actors)
                actor_map.push_back(m_document.m_store.ensure_actor(actor));
            // Keys and values take at most what their columns hold.
            auto const& columns = record.op_columns;
            m_document.m_store.reserve(static_cast<size_t>(op_count), columns.get(storage::op_columns::key_string).size(), columns.get(storage::op_columns::value_raw).size());
            return {};
        }

        ErrorOr<void> op(storage::DocOp& op, std::span<const storage::OpRef> successors) override
        {
            auto& store = m_document.m_store;
            if (op.action == static_cast<uint64_t>(storage::Action::Delete))
                return make_error(ErrorCode::Corrupt, "document: a delete op is stored");
            auto action = TRY(check_op_shape(op.action, op.map_key.has_value(), op.insert));
            // The value would be dropped here and not be part of the rebuilt change that the
            // heads vouch for.
            if (action == OpAction::MakeMap && op.value.type != static_cast<uint8_t>(storage::ValueType::Null))
                return make_error(ErrorCode::Corrupt, "document: a make-map op carrying a value");
            ObjId obj = op.obj ? ObjId { op.obj->counter, actor_map[op.obj->actor] } : ROOT;
            auto const* object = store.object(obj);
            if (!object)
                return make_error(ErrorCode::Corrupt, "document: op on an unknown object");
            if (action == OpAction::MakeMap && object->depth + 1 > m_document.m_max_depth)
                return make_error(ErrorCode::TooLarge, "document: maps nested deeper than " + std::to_string(m_document.m_max_depth) + " levels");
            // Duplicate ids are caught later: each change's ops must have consecutive counters.
            OpId id { op.id.counter, actor_map[op.id.actor] };
            if (action == OpAction::Increment && op.value.type != static_cast<uint8_t>(storage::ValueType::Sleb) && op.value.type != static_cast<uint8_t>(storage::ValueType::Uleb))
                return make_error(ErrorCode::Corrupt, "document: increment without a number");
            auto index = store.insert(id, obj, *op.map_key, action, op.value);
            if (!successors.empty()) {
                loaded.push_back(LoadedOp { index, static_cast<uint32_t>(succ.size()), static_cast<uint32_t>(successors.size()) });
                succ.insert(succ.end(), successors.begin(), successors.end());
            }
            return {};
        }

        std::vector<uint32_t> actor_map;
        std::vector<LoadedOp> loaded;
        std::vector<storage::OpRef> succ;

    private:
        Document& m_document;
    };

    // Nothing of a failed load survives, so there is nothing to undo.
    m_store.set_undo_logging(false);
    struct LoggingBack {
        OpStore& store;
        ~LoggingBack() { store.set_undo_logging(true); }
    } logging_back { m_store };

    StoreSink sink(*this);
    size_t const budget_before = budget;
    auto record = TRY(storage::parse_document_body(body, limits, budget, sink));
    size_t const inflated = budget_before - budget;
    auto const& actor_map = sink.actor_map;
    auto to_id = [&](storage::OpRef ref) { return OpId { ref.counter, actor_map[ref.actor] }; };

    // Successors, preds and synthesized deletes.
    auto const& ops = m_store.ops();
    auto less_id = [&](OpId a, OpId b) { return m_store.less(a, b); };
    // Most ops have no preds; those that do have a list of their own.
    std::vector<uint32_t> pred_list_of(ops.size(), no_list);
    std::vector<std::vector<OpId>> pred_lists;
    std::vector<SynthesizedDelete> deletes;
    std::unordered_map<OpId, uint32_t, OpIdHasher> delete_index;
    for (auto const& loaded : sink.loaded) {
        uint32_t index = loaded.index;
        // A successor is a later op at the same key, or else a delete (which is not stored).
        auto const& at_key = m_store.ops_at_slot(ops[index].key);
        for (uint32_t s = 0; s < loaded.succ_count; ++s) {
            auto succ = to_id(sink.succ[loaded.succ_begin + s]);
            auto position = std::ranges::lower_bound(at_key, succ, less_id, [&](uint32_t at) { return ops[at].id; });
            std::optional<uint32_t> found;
            if (position != at_key.end() && ops[*position].id == succ)
                found = *position;
            if (found) {
                auto const& succ_op = ops[*found];
                int64_t increment = 0;
                if (succ_op.action == OpAction::Increment) {
                    auto number = m_store.scalar(succ_op);
                    increment = number.as_int() ? *number.as_int() : static_cast<int64_t>(number.as_uint().value_or(0));
                }
                m_store.add_successor(index, succ, succ_op.action, increment);
                auto& list = pred_list_of[*found];
                if (list == no_list) {
                    list = static_cast<uint32_t>(pred_lists.size());
                    pred_lists.emplace_back();
                }
                pred_lists[list].push_back(ops[index].id);
            } else {
                m_store.add_successor(index, succ, OpAction::Delete);
                auto [it, inserted] = delete_index.emplace(succ, static_cast<uint32_t>(deletes.size()));
                if (inserted)
                    deletes.push_back(SynthesizedDelete { succ, ops[index].key, {} });
                auto& deleted = deletes[it->second];
                if (deleted.key != ops[index].key)
                    return make_error(ErrorCode::Corrupt, "document: a delete of ops at different keys");
                deleted.pred.push_back(ops[index].id);
            }
        }
    }
    m_store.clear_undo();

    // Ops of each actor in counter order.
    if (ops.size() >= delete_bit || deletes.size() >= delete_bit)
        return make_error(ErrorCode::TooLarge, "document: more ops than a load can index");
    std::vector<ActorSlots> actor_slots(m_store.actor_count());
    for (auto const& op : ops)
        actor_slots[op.id.actor].count(op.id.counter);
    for (auto const& deleted : deletes)
        actor_slots[deleted.id.actor].count(deleted.id.counter);
    for (auto& slots : actor_slots)
        slots.prepare();
    // The objects the ops belong to, listed as they come (ops come grouped by object, so an
    // object is listed once a run): the changes take their ops in counter order, and reading
    // each op's object from its key slot there would cost a cache miss.
    std::vector<ObjId> objects;
    auto object_index = [&](uint32_t key_slot) {
        auto obj = m_store.object_of_slot(key_slot);
        if (objects.empty() || !(objects.back() == obj))
            objects.push_back(obj);
        return static_cast<uint32_t>(objects.size() - 1);
    };
    for (uint32_t index = 0; index < ops.size(); ++index)
        TRY(actor_slots[ops[index].id.actor].add(ChangeSlot { ops[index].id.counter, index, object_index(ops[index].key) }));
    for (uint32_t index = 0; index < deletes.size(); ++index)
        TRY(actor_slots[deletes[index].id.actor].add(ChangeSlot { deletes[index].id.counter, delete_bit | index, object_index(deletes[index].key) }));
    std::vector<std::vector<ChangeSlot>> by_actor;
    by_actor.reserve(actor_slots.size());
    for (auto& slots : actor_slots)
        by_actor.push_back(TRY(slots.finish()));

    // What a change's encoding reads of a slot's op.
    struct SlotOp {
        ObjId obj;
        uint32_t key;
        storage::RawValue value; // a null for a delete
        std::vector<OpId>* pred;
        OpAction action;
    };
    std::vector<OpId> no_preds;
    auto op_of = [&](ChangeSlot slot) {
        if (slot.op & delete_bit) {
            auto& deleted = deletes[slot.op & ~delete_bit];
            return SlotOp { objects[slot.object], deleted.key, {}, &deleted.pred, OpAction::Delete };
        }
        auto const& op = ops[slot.op];
        auto list = pred_list_of[slot.op];
        return SlotOp { objects[slot.object], op.key, m_store.raw_value(op), list == no_list ? &no_preds : &pred_lists[list], op.action };
    };
    std::vector<size_t> cursor(m_store.actor_count(), 0);
    std::vector<uint64_t> last_seq(m_store.actor_count(), 0);
    uint64_t max_op = 0;

    auto less = [&](OpId a, OpId b) { return m_store.less(a, b); };
    // The document holds no changes before this load: change c of the chunk is change c here.
    std::vector<bool> has_dependents(record.changes.size(), false);
    // The rebuilt changes hold about what the document's columns hold, inflated, and each its
    // own header: actor, dependency hashes, numbers and column headers.
    m_changes.reserve(record.changes.size(), body.size() + inflated + record.changes.size() * 128);
    std::vector<ChangeHash> dep_hashes;
    std::vector<ActorId> other_actors;
    std::vector<storage::OpRef> pred_refs;
    storage::ChangeEncoder encoder;
    for (size_t c = 0; c < record.changes.size(); ++c) {
        // Its message and extra bytes move into the change log.
        auto& doc_change = record.changes[c];
        uint32_t author = actor_map[doc_change.actor];
        if (doc_change.seq != last_seq[author] + 1)
            return make_error(ErrorCode::Corrupt, "document: change sequence numbers out of order");
        last_seq[author] = doc_change.seq;

        auto& slots = by_actor[author];
        size_t begin = cursor[author];
        size_t end = begin;
        while (end < slots.size() && slots[end].counter <= doc_change.max_op)
            ++end;
        cursor[author] = end;
        uint64_t count = end - begin;
        if (count > doc_change.max_op)
            return make_error(ErrorCode::Corrupt, "document: change max op below its op count");
        uint64_t start_op = doc_change.max_op - count + 1;
        for (size_t k = begin; k < end; ++k) {
            if (slots[k].counter != start_op + (k - begin))
                return make_error(ErrorCode::Corrupt, "document: ops of a change are not contiguous");
        }

        dep_hashes.clear();
        auto deps = record.deps_of(doc_change);
        for (auto dep : deps) {
            if (dep >= c)
                return make_error(ErrorCode::Corrupt, "document: change depends on a change not before it");
            dep_hashes.push_back(m_changes[dep].hash);
            has_dependents[dep] = true;
        }

        // Other actors: those the ops reference, sorted by bytes.
        std::vector<uint32_t> others;
        auto note = [&](uint32_t actor) {
            if (actor != author && std::ranges::find(others, actor) == others.end())
                others.push_back(actor);
        };
        for (size_t k = begin; k < end; ++k) {
            auto op = op_of(slots[k]);
            if (!op.obj.is_root())
                note(op.obj.actor);
            for (auto const& id : *op.pred)
                note(id.actor);
        }
        std::ranges::sort(others, [&](uint32_t a, uint32_t b) { return m_store.actor(a) < m_store.actor(b); });
        other_actors.clear();
        for (auto actor : others)
            other_actors.push_back(m_store.actor(actor));
        auto local = [&](uint32_t actor) -> uint32_t {
            if (actor == author)
                return 0;
            return static_cast<uint32_t>(std::ranges::find(others, actor) - others.begin()) + 1;
        };

        std::optional<storage::ChangeOpView> single_op;
        for (size_t k = begin; k < end; ++k) {
            auto slot = op_of(slots[k]);
            storage::ChangeOpView op;
            op.key = m_store.key(slot.key);
            op.action = static_cast<uint64_t>(slot.action);
            op.value = slot.value;
            if (!slot.obj.is_root())
                op.obj = storage::OpRef { slot.obj.counter, local(slot.obj.actor) };
            auto* pred = slot.pred;
            if (pred->size() > 1)
                std::ranges::sort(*pred, less);
            pred_refs.clear();
            for (auto const& id : *pred)
                pred_refs.push_back(storage::OpRef { id.counter, local(id.actor) });
            op.pred = pred_refs;
            if (count == 1)
                single_op = op;
            else
                encoder.add(op);
        }
        std::optional<std::string> message = std::move(doc_change.message);
        if (message && message->empty())
            message.reset();
        storage::ChangeHeader header;
        header.deps = dep_hashes;
        header.actor = m_store.actor(author).bytes();
        header.seq = doc_change.seq;
        header.start_op = start_op;
        header.time = doc_change.time;
        if (message)
            header.message = *message;
        header.other_actors = other_actors;
        header.extra = doc_change.extra;
        auto& chunk = m_changes.open_body();
        if (single_op)
            encoder.encode_single_into(header, *single_op, chunk);
        else
            encoder.finish_into(header, chunk);

        ChangeEntry entry;
        entry.actor = author;
        entry.seq = doc_change.seq;
        entry.start_op = start_op;
        entry.max_op = doc_change.max_op;
        entry.time = doc_change.time;
        // Straight into the document: a load whose heads do not match discards it whole. The
        // heads, last sequence numbers and max op are set once all changes are in.
        max_op = std::max(max_op, entry.max_op);
        m_changes.close_body(entry, deps, ChangeLog::Details { std::move(message), std::move(doc_change.extra) });
    }
    for (size_t actor = 0; actor < by_actor.size(); ++actor) {
        if (cursor[actor] != by_actor[actor].size())
            return make_error(ErrorCode::Corrupt, "document: ops that belong to no change");
    }

    std::vector<ChangeHash> heads;
    for (size_t c = 0; c < m_changes.size(); ++c) {
        if (!has_dependents[c])
            heads.push_back(m_changes[c].hash);
    }
    std::ranges::sort(heads);
    auto stored_heads = record.heads;
    std::ranges::sort(stored_heads);
    if (heads != stored_heads)
        return make_error(ErrorCode::MismatchingHeads, "document: mismatching heads");
    m_heads = std::move(heads);
    for (uint32_t actor = 0; actor < last_seq.size(); ++actor) {
        if (last_seq[actor] != 0)
            m_last_seq[actor] = last_seq[actor];
    }
    m_max_op = max_op;

    return {};
}

}
