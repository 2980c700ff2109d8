/*
 * Implements the document's reads and writes on top of the op store. Reads find the map through
 * map_object and choose among the visible ops at a key. Puts work out which visible ops they
 * supersede, then go through write_op into the open transaction, or into a one-op transaction that
 * is committed at once. The store's undo mark, taken in begin, lets rollback drop uncommitted ops.
 * commit encodes the transaction's ops as one change chunk, and record_change is where the heads,
 * per-actor sequence numbers and max op advance, for both local commits and loaded changes.
 */
#include "automerge/Document.h"

#include "automerge/storage/Change.h"
#include "automerge/storage/Chunk.h"
#include "automerge/storage/Reader.h"

#include <algorithm>
#include <ctime>

namespace automerge {

Document::Document()
    : Document(ActorId::random())
{
}

Document::Document(ActorId actor)
    : m_actor(std::move(actor))
{
}

// Ops already written in the open transaction carry the old actor's index, while commit takes the
// author from m_actor, so changing the actor mid-transaction would give the change an author other
// than its ops'.
ErrorOr<void> Document::set_actor_id(ActorId actor)
{
    if (m_transaction)
        return make_error(ErrorCode::InvalidArgument, "document: cannot change the actor inside a transaction");
    m_actor = std::move(actor);
    return {};
}

ErrorOr<OpStore::MapObject const*> Document::map_object(ObjId obj) const
{
    auto const* object = m_store.object(obj);
    if (!object)
        return make_error(ErrorCode::InvalidArgument, "document: unknown object");
    return object;
}

ErrorOr<std::optional<Value>> Document::get(ObjId obj, std::string_view key) const
{
    auto const* object = TRY(map_object(obj));
    auto at_key = m_store.ops_at(*object, key);
    auto const& ops = m_store.ops();
    // Walks the key's ops from the last one backward, so the last visible op in the store's order
    // is the value returned; no visible op gives an empty optional rather than an error.
    for (auto index = at_key.rbegin(); index != at_key.rend(); ++index) {
        if (ops[*index].visible())
            return std::optional<Value> { m_store.value_of(*index) };
    }
    return std::optional<Value> {};
}

ErrorOr<std::vector<Value>> Document::get_all(ObjId obj, std::string_view key) const
{
    auto const* object = TRY(map_object(obj));
    std::vector<Value> values;
    m_store.visible_at(*object, key, values);
    return values;
}

ErrorOr<std::vector<std::string>> Document::keys(ObjId obj) const
{
    auto const* object = TRY(map_object(obj));
    std::vector<std::string> keys;
    auto const& ops = m_store.ops();
    // A key is listed only while at least one op at its slot is still visible; slots whose ops are
    // all superseded are skipped.
    for (auto slot : object->keys) {
        if (std::ranges::any_of(m_store.ops_at_slot(slot), [&](uint32_t index) { return ops[index].visible(); }))
            keys.emplace_back(m_store.key(slot));
    }
    return keys;
}

ErrorOr<ObjType> Document::object_type(ObjId obj) const
{
    (void)TRY(map_object(obj));
    // Only maps are ever created, so every object map_object finds is a map; the lookup runs only
    // to report an unknown object.
    return ObjType::Map;
}

ErrorOr<void> Document::begin()
{
    if (m_transaction)
        return make_error(ErrorCode::InvalidArgument, "document: a transaction is already open");
    // The author is registered before any op needs its index, and start_op is one past the highest
    // committed counter, e.g. with m_max_op 7 the transaction's ops get counters 8, 9, 10 and so
    // on.
    m_store.ensure_actor(m_actor);
    m_transaction = Transaction { m_store.mark(), m_max_op + 1, {} };
    return {};
}

ErrorOr<OpId> Document::write_op(ObjId obj, std::string_view key, OpAction action, ScalarValue value, std::span<const uint32_t> visible)
{
    bool auto_commit = !m_transaction;
    if (auto_commit)
        TRY(begin());
    auto& transaction = *m_transaction;
    // The counter is start_op plus the ops already pending, so ids in one change are consecutive
    // and never collide with each other.
    OpId id { transaction.start_op + transaction.ops.size(), m_store.ensure_actor(m_actor) };
    std::vector<OpId> pred;
    pred.reserve(visible.size());
    // Preds are captured from the visible ops before the insert, then each of those ops gets the
    // new id as a successor, which hides it.
    for (auto index : visible)
        pred.push_back(m_store.ops()[index].id);
    auto index = m_store.insert(id, obj, key, action, std::move(value));
    for (auto pred_index : visible)
        m_store.add_successor(pred_index, id, action);
    transaction.ops.push_back(PendingOp { index, std::move(pred) });
    // An auto-committed op becomes its own change with default commit options.
    if (auto_commit)
        commit();
    return id;
}

namespace {

bool is_utf8(std::string_view text) { return storage::is_valid_utf8(std::span(reinterpret_cast<uint8_t const*>(text.data()), text.size())); }

// A key or a string that is not UTF-8 would be saved, and the saved file then refused at load:
// it is refused here instead, before anything is written.
ErrorOr<void> check_utf8_key(std::string_view key)
{
    if (!is_utf8(key))
        return make_error(ErrorCode::InvalidArgument, "document: a key is not valid UTF-8");
    return {};
}

}

ErrorOr<void> Document::put(ObjId obj, std::string_view key, ScalarValue value)
{
    TRY(check_utf8_key(key));
    if (auto const* text = value.as_str(); text && !is_utf8(*text))
        return make_error(ErrorCode::InvalidArgument, "document: a string value is not valid UTF-8");
    auto const* object = TRY(map_object(obj));
    std::vector<uint32_t> visible;
    m_store.visible_ops_at(*object, key, visible);
    // Only a single visible op can count as what the key shows; with none, or with two or more in
    // conflict, the put always writes, which also resolves the conflict.
    if (visible.size() == 1) {
        // Putting what the key already shows records nothing. A counter shows its current value,
        // increments included: a fresh counter op of that value would only hide the old one
        // from increments still on their way from other devices.
        auto const& op = m_store.ops()[visible[0]];
        if (op.action == OpAction::Set) {
            uint8_t scratch[10];
            auto current = m_store.raw_value(op);
            auto given = storage::raw_value(value, scratch);
            bool same = false;
            // Different raw types never count as equal, so putting an int 1 over a uint 1 still
            // writes an op.
            if (current.type != given.type)
                same = false;
            else if (current.type == static_cast<uint8_t>(storage::ValueType::Counter))
                same = value.as_counter() == m_store.value_of(visible[0]).scalar.as_counter();
            else if (current.type == static_cast<uint8_t>(storage::ValueType::Float))
                same = m_store.scalar(op) == value; // 0.0 equals -0.0, NaN equals nothing
            else
                same = std::ranges::equal(current.bytes, given.bytes); // numbers in their shortest form
            if (same)
                return {};
        }
    }
    TRY(write_op(obj, key, OpAction::Set, std::move(value), visible));
    return {};
}

ErrorOr<ObjId> Document::put_object(ObjId obj, std::string_view key, ObjType type)
{
    if (type != ObjType::Map)
        return make_error(ErrorCode::Unsupported, "unsupported document: only map objects can be created");
    TRY(check_utf8_key(key));
    auto const* object = TRY(map_object(obj));
    // A new map is one level below its parent, so with m_max_depth 64 a parent already at depth 64
    // is refused.
    if (object->depth + 1 > m_max_depth)
        return make_error(ErrorCode::TooLarge, "document: maps nested deeper than " + std::to_string(m_max_depth) + " levels");
    std::vector<uint32_t> visible;
    m_store.visible_ops_at(*object, key, visible);
    // Unlike put, this always writes, because every call makes a new object whose id is the id of
    // the op that created it.
    auto id = TRY(write_op(obj, key, OpAction::MakeMap, ScalarValue::null(), visible));
    return ObjId { id.counter, id.actor };
}

void Document::rollback()
{
    if (!m_transaction)
        return;
    // The open transaction never touched the heads, the change log or m_max_op, so restoring the
    // store to the mark is all that is needed.
    m_store.rollback_to(m_transaction->undo_mark);
    m_transaction.reset();
}

uint64_t Document::next_seq(uint32_t actor) const
{
    auto it = m_last_seq.find(actor);
    // An actor with no recorded change starts at 1; otherwise the next is one past its last, e.g.
    // last seq 4 gives 5.
    return it == m_last_seq.end() ? 1 : it->second + 1;
}

void Document::record_change(ChangeEntry entry, std::span<const uint32_t> deps, std::span<const uint8_t> chunk, ChangeLog::Details details)
{
    // Deps are indices into m_changes; each dependency that is currently a head stops being one,
    // found by binary search because m_heads is kept sorted.
    for (auto dep : deps) {
        auto const& hash = m_changes[dep].hash;
        auto it = std::ranges::lower_bound(m_heads, hash);
        if (it != m_heads.end() && *it == hash)
            m_heads.erase(it);
    }
    // Inserted at its sorted position, so heads() stays sorted without re-sorting.
    m_heads.insert(std::ranges::upper_bound(m_heads, entry.hash), entry.hash);
    // Both values only grow, so changes applied in any valid order leave the same maximums.
    m_last_seq[entry.actor] = std::max(m_last_seq[entry.actor], entry.seq);
    m_max_op = std::max(m_max_op, entry.max_op);
    m_changes.append(entry, deps, chunk, std::move(details));
}

std::optional<ChangeHash> Document::commit(CommitOptions const& options)
{
    if (!m_transaction)
        return std::nullopt;
    // The transaction is taken out and the undo state cleared before the empty check, so even an
    // empty transaction ends here and cannot be rolled back afterwards.
    auto transaction = std::move(*m_transaction);
    m_transaction.reset();
    m_store.clear_undo();
    if (transaction.ops.empty())
        return std::nullopt;

    // Inside the change, actor 0 is the author and the others are numbered from 1 in byte order;
    // e.g. if objects and preds name actors whose bytes sort B then C, B becomes 1 and C becomes
    // 2.
    uint32_t author = m_store.ensure_actor(m_actor);
    // Other actors referenced by objects and preds, sorted by their bytes.
    std::vector<uint32_t> others;
    auto note = [&](uint32_t actor) {
        if (actor != author && std::ranges::find(others, actor) == others.end())
            others.push_back(actor);
    };
    auto const& ops = m_store.ops();
    for (auto const& pending : transaction.ops) {
        auto const& op = ops[pending.index];
        auto obj = m_store.object_of(op);
        if (!obj.is_root())
            note(obj.actor);
        for (auto const& pred : pending.pred)
            note(pred.actor);
    }
    std::ranges::sort(others, [&](uint32_t a, uint32_t b) { return m_store.actor(a) < m_store.actor(b); });
    auto local_index = [&](uint32_t actor) -> uint32_t {
        if (actor == author)
            return 0;
        return static_cast<uint32_t>(std::ranges::find(others, actor) - others.begin()) + 1;
    };

    storage::ChangeRecord change;
    // The change depends on every current head, and so on every committed change.
    change.deps = m_heads;
    change.actor = m_actor;
    change.seq = next_seq(author);
    change.start_op = transaction.start_op;
    change.time = options.time.value_or(static_cast<int64_t>(std::time(nullptr)));
    // An empty message is stored as none.
    if (options.message && !options.message->empty())
        change.message = options.message;
    for (auto actor : others)
        change.other_actors.push_back(m_store.actor(actor));
    change.ops.reserve(transaction.ops.size());
    for (auto const& pending : transaction.ops) {
        auto const& op = ops[pending.index];
        storage::ChangeOp change_op;
        if (auto obj = m_store.object_of(op); !obj.is_root())
            change_op.obj = storage::OpRef { obj.counter, local_index(obj.actor) };
        change_op.key.map_key = m_store.key(op.key);
        change_op.action = static_cast<uint64_t>(op.action);
        change_op.value = m_store.scalar(op);
        for (auto const& pred : pending.pred)
            change_op.pred.push_back(storage::OpRef { pred.counter, local_index(pred.actor) });
        change.ops.push_back(std::move(change_op));
    }
    auto body = storage::encode_change_body(change);
    ChangeHash hash;
    // The body is wrapped as an uncompressed change chunk, and write_chunk also fills `hash`.
    auto bytes = storage::write_chunk(storage::ChunkType::Change, body, &hash);

    ChangeEntry entry;
    entry.hash = hash;
    entry.actor = author;
    entry.seq = change.seq;
    entry.start_op = change.start_op;
    entry.max_op = change.max_op();
    entry.time = change.time;
    std::vector<uint32_t> deps;
    deps.reserve(change.deps.size());
    // Every dep was a head, so it is in the change log and the dereference finds it.
    for (auto const& dep : change.deps)
        deps.push_back(*m_changes.find(dep));
    record_change(entry, deps, bytes, ChangeLog::Details { change.message, {} });
    return hash;
}

std::vector<std::vector<uint8_t>> Document::changes() const
{
    // Copies each stored chunk in the log's order.
    std::vector<std::vector<uint8_t>> out;
    out.reserve(m_changes.size());
    for (auto const& change : m_changes) {
        auto bytes = m_changes.bytes(change);
        out.emplace_back(bytes.begin(), bytes.end());
    }
    return out;
}

}
