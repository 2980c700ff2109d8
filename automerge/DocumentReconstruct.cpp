// Loading a document chunk. Its ops are decoded once into a flat list; then two halves that
// read only that list do the rest: the op store is built from it, and the changes are rebuilt
// from it (ChangeRebuild.cpp) so that their hashes can be checked against the chunk's heads. On
// a large document the rebuild runs on a helper thread beside the store's build.

#include "automerge/Document.h"

#include "automerge/ChangeRebuild.h"
#include "automerge/DecodedOps.h"
#include "automerge/storage/DocumentChunk.h"
#include "automerge/storage/HelperThreads.h"

#include <algorithm>

namespace automerge {

namespace {

// Below this many ops the rebuild runs after the store's build: a thread costs more than it
// saves.
constexpr size_t parallel_rebuild_min_ops = 4096;

// Decodes a document chunk's ops into a DecodedOps, checking what needs no store: their shape
// (map keys, kept actions), and their values.
class DecodeSink final : public storage::DocOpSink {
public:
    DecodeSink(OpStore& store, DecodedOps& decoded)
        : m_store(store)
        , m_decoded(decoded)
    {
    }

    ErrorOr<void> begin(storage::DocumentRecord const& record, uint64_t op_count) override
    {
        actor_map.reserve(record.actors.size());
        for (auto const& actor : record.actors)
            actor_map.push_back(m_store.ensure_actor(actor));
        m_decoded.keys = record.op_columns.get(storage::op_columns::key_string);
        m_decoded.values = record.op_columns.get(storage::op_columns::value_raw);
        m_decoded.ops.reserve(static_cast<size_t>(op_count));
        return {};
    }

    ErrorOr<void> op(storage::DocOp& op, std::span<const storage::OpRef> successors) override
    {
        auto index = static_cast<uint32_t>(m_decoded.ops.size());
        DecodedOp decoded;
        TRY(decode(op, successors, index, decoded, m_decoded.with_successors, m_decoded.successors, m_decoded.rewritten));
        m_decoded.ops.push_back(decoded);
        return {};
    }

    // Each part writes its rows in place and keeps its successors and rewritten numbers apart;
    // joining the parts puts those after each other and moves the offsets into them.
    bool take_parts(std::span<const uint64_t> first_rows, uint64_t rows) override
    {
        m_decoded.ops.resize(static_cast<size_t>(rows));
        m_parts.resize(first_rows.size());
        for (size_t k = 0; k < first_rows.size(); ++k)
            m_parts[k].next_row = static_cast<uint32_t>(first_rows[k]);
        return true;
    }

    ErrorOr<void> part_op(size_t part_index, storage::DocOp& op, std::span<const storage::OpRef> successors) override
    {
        auto& part = m_parts[part_index];
        uint32_t index = part.next_row++;
        auto& decoded = m_decoded.ops[index];
        TRY(decode(op, successors, index, decoded, part.with_successors, part.successors, part.rewritten));
        if (decoded.value_rewritten)
            part.rewritten_rows.push_back(index);
        return {};
    }

    void join_parts() override
    {
        for (auto& part : m_parts) {
            auto successors_base = static_cast<uint32_t>(m_decoded.successors.size());
            for (auto entry : part.with_successors) {
                entry.begin += successors_base;
                m_decoded.with_successors.push_back(entry);
            }
            m_decoded.successors.insert(m_decoded.successors.end(), part.successors.begin(), part.successors.end());
            auto rewritten_base = static_cast<uint32_t>(m_decoded.rewritten.size());
            for (auto row : part.rewritten_rows)
                m_decoded.ops[row].value_begin += rewritten_base;
            m_decoded.rewritten.insert(m_decoded.rewritten.end(), part.rewritten.begin(), part.rewritten.end());
        }
        m_parts.clear();
    }

    void abandon_parts() override
    {
        m_decoded.ops.clear();
        m_decoded.with_successors.clear();
        m_decoded.successors.clear();
        m_decoded.rewritten.clear();
        m_parts.clear();
    }

    std::vector<uint32_t> actor_map; // the chunk's actor indices to the store's

private:
    struct Part {
        uint32_t next_row { 0 };
        std::vector<DecodedOps::WithSuccessors> with_successors;
        std::vector<OpId> successors;
        std::vector<uint8_t> rewritten;
        std::vector<uint32_t> rewritten_rows; // ops whose value is in `rewritten`
    };

    // Checks op `index` and decodes it into `decoded`, its successors and a rewritten number
    // going to the buffers given.
    ErrorOr<void> decode(storage::DocOp& op, std::span<const storage::OpRef> successors, uint32_t index, DecodedOp& decoded,
        std::vector<DecodedOps::WithSuccessors>& with_successors, std::vector<OpId>& successor_ids, std::vector<uint8_t>& rewritten) const
    {
        if (op.action == static_cast<uint64_t>(storage::Action::Delete))
            return make_error(ErrorCode::Corrupt, "document: a delete op is stored");
        auto action = TRY(check_op_shape(op.action, op.map_key.has_value(), op.insert));
        // The value would be dropped by the store and not be part of the rebuilt change that
        // the heads vouch for.
        if (action == OpAction::MakeMap && op.value.type != static_cast<uint8_t>(storage::ValueType::Null))
            return make_error(ErrorCode::Corrupt, "document: a make-map op carrying a value");
        if (action == OpAction::Increment && op.value.type != static_cast<uint8_t>(storage::ValueType::Sleb) && op.value.type != static_cast<uint8_t>(storage::ValueType::Uleb))
            return make_error(ErrorCode::Corrupt, "document: increment without a number");

        decoded = DecodedOp {};
        decoded.counter = op.id.counter;
        decoded.actor = actor_map[op.id.actor];
        if (op.obj) {
            decoded.obj_counter = op.obj->counter;
            decoded.obj_actor = actor_map[op.obj->actor];
        }
        // The key and value borrow the columns; a rewritten number borrows the parser's scratch.
        auto const& keys = m_decoded.keys;
        decoded.key_begin = static_cast<uint32_t>(reinterpret_cast<uint8_t const*>(op.map_key->data()) - keys.data());
        decoded.key_length = static_cast<uint32_t>(op.map_key->size());
        decoded.value_type = op.value.type;
        decoded.value_length = static_cast<uint32_t>(op.value.bytes.size());
        auto const& values = m_decoded.values;
        auto const* bytes = op.value.bytes.data();
        if (op.value.bytes.empty() || (bytes >= values.data() && bytes < values.data() + values.size())) {
            decoded.value_begin = op.value.bytes.empty() ? 0 : static_cast<uint32_t>(bytes - values.data());
        } else {
            decoded.value_begin = static_cast<uint32_t>(rewritten.size());
            decoded.value_rewritten = true;
            rewritten.insert(rewritten.end(), op.value.bytes.begin(), op.value.bytes.end());
        }
        decoded.action = action;
        if (!successors.empty()) {
            with_successors.push_back({ index, static_cast<uint32_t>(successor_ids.size()), static_cast<uint32_t>(successors.size()) });
            for (auto const& successor : successors)
                successor_ids.push_back(OpId { successor.counter, actor_map[successor.actor] });
        }
        return {};
    }

    OpStore& m_store;
    DecodedOps& m_decoded;
    std::vector<Part> m_parts;
};

}

// Builds the op store of a load from the decoded ops: each op under its object, then each op's
// successors (later ops at its key, and deletes, which are not stored).
ErrorOr<void> Document::build_loaded_store(DecodedOps const& decoded)
{
    auto const& ops = decoded.ops;
    m_store.reserve(ops.size(), decoded.keys.size(), decoded.values.size());
    ObjId last_obj = ROOT;
    OpStore::MapObject const* object = m_store.object(ROOT);
    for (auto const& op : ops) {
        auto obj = op.obj();
        if (!(obj == last_obj)) {
            object = m_store.object(obj);
            last_obj = obj;
        }
        if (!object)
            return make_error(ErrorCode::Corrupt, "document: op on an unknown object");
        if (op.action == OpAction::MakeMap && object->depth + 1 > m_max_depth)
            return make_error(ErrorCode::TooLarge, "document: maps nested deeper than " + std::to_string(m_max_depth) + " levels");
        // An object stays where it is while others are added (the object table is node-based).
        (void)m_store.insert(op.id(), obj, decoded.key(op), op.action, decoded.value(op));
    }

    // The store was empty, so decoded op i is the store's op i.
    auto const& stored = m_store.ops();
    auto less_id = [&](OpId a, OpId b) { return m_store.less(a, b); };
    for (auto const& entry : decoded.with_successors) {
        uint32_t index = entry.op;
        auto const& at_key = m_store.ops_at_slot(stored[index].key);
        for (auto succ : decoded.successors_of(entry)) {
            auto position = std::ranges::lower_bound(at_key, succ, less_id, [&](uint32_t at) { return stored[at].id; });
            if (position != at_key.end() && stored[*position].id == succ) {
                auto const& succ_op = stored[*position];
                int64_t increment = 0;
                if (succ_op.action == OpAction::Increment) {
                    auto number = m_store.scalar(succ_op);
                    increment = number.as_int() ? *number.as_int() : static_cast<int64_t>(number.as_uint().value_or(0));
                }
                m_store.add_successor(index, succ, succ_op.action, increment);
                continue;
            }
            // A delete, which is not stored (the rebuild checks that its ops share a key).
            m_store.add_successor(index, succ, OpAction::Delete);
        }
    }
    return {};
}

// Loads into a document that holds no changes yet (a new one, or one whose first chunk this is).
ErrorOr<void> Document::load_document_chunk(std::span<const uint8_t> body, LoadOptions const& options, size_t& budget)
{
    if (!m_changes.empty() || !m_store.ops().empty())
        return make_error(ErrorCode::InvalidArgument, "document: a document chunk loads only into a document without changes");
    storage::DocumentLimits limits { options.max_ops, options.max_changes };

    // Nothing of a failed load survives, so there is nothing to undo.
    m_store.set_undo_logging(false);
    struct LoggingBack {
        OpStore& store;
        ~LoggingBack() { store.set_undo_logging(true); }
    } logging_back { m_store };

    size_t const budget_before = budget;
    // A large value column may be inflated beside the rest of the load. Should anything fail
    // once it was taken aside, the load starts again without that, to find the fault as a load
    // that reads in order finds it.
    for (bool may_stream : { true, false }) {
        budget = budget_before;
        storage::ValueStreaming streaming;
        DecodedOps decoded;
        DecodeSink sink(m_store, decoded);
        auto parsed = storage::parse_document_body(body, limits, budget, sink, may_stream ? &streaming : nullptr);
        if (!parsed) {
            if (streaming.kept)
                continue;
            return Unexpected(std::move(parsed.error()));
        }
        auto& record = *parsed;
        // The rebuilt changes hold about what the document's columns hold, inflated, and each
        // its own header: actor, dependency hashes, numbers and column headers.
        size_t const bytes_hint = body.size() + (budget_before - budget) + record.changes.size() * 128;

        // The rebuild reads its own copy of the actor table, which the store's build leaves alone.
        std::vector<ActorId> actors;
        for (size_t actor = 0; actor < m_store.actor_count(); ++actor)
            actors.push_back(m_store.actor(static_cast<uint32_t>(actor)));
        std::optional<ErrorOr<RebuiltChanges>> rebuilt;
        auto rebuild = [&] { rebuilt.emplace(rebuild_changes(record, decoded, actors, sink.actor_map, bytes_hint)); };
        std::optional<ErrorOr<void>> built;
        if (record.streamed_values) {
            // This thread inflates the values while the rebuild hashes them as they come; the
            // store takes them once they are all in place and checked.
            auto half = [&](size_t index) {
                if (index == 0)
                    record.streamed_values->inflate();
                else
                    rebuild();
            };
            storage::run_on_helpers(2, half);
            if (!record.streamed_values->complete() || !storage::check_streamed_values(record, decoded.ops.size()))
                continue;
            built.emplace(build_loaded_store(decoded));
        } else if (decoded.ops.size() >= parallel_rebuild_min_ops) {
            auto half = [&](size_t index) {
                if (index == 0)
                    built.emplace(build_loaded_store(decoded));
                else
                    rebuild();
            };
            storage::run_on_helpers(2, half);
        } else {
            built.emplace(build_loaded_store(decoded));
        }
        // The store's faults come first, as they would one after the other.
        TRY(std::move(*built));
        m_store.clear_undo();
        if (!rebuilt)
            rebuild();
        auto changes = TRY(std::move(*rebuilt));

        m_changes = std::move(changes.log);
        m_heads = std::move(changes.heads);
        for (uint32_t actor = 0; actor < changes.last_seq.size(); ++actor) {
            if (changes.last_seq[actor] != 0)
                m_last_seq[actor] = changes.last_seq[actor];
        }
        m_max_op = changes.max_op;
        return {};
    }
    // The second pass never streams, so it has returned.
    return make_error(ErrorCode::Corrupt, "document: could not be read");
}

}
