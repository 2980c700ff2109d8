// Document::save: the op store and change history adapted to a document chunk.

#include "automerge/Document.h"

#include "automerge/storage/Chunk.h"
#include "automerge/storage/DocumentChunk.h"
#include "automerge/storage/HelperThreads.h"
#include "automerge/storage/columns/RawColumns.h"

#include <algorithm>

namespace automerge {

std::vector<uint8_t> Document::save() const
{
    // The cached bytes are reused only while the change log holds as many changes as when they
    // were saved; any other count encodes the document again and replaces the cache entry.
    if (auto cached = m_save_cache.get(); cached && cached->change_count == m_changes.size())
        return cached->bytes;
    auto entry = std::make_shared<SaveCache::Entry>();
    entry->change_count = m_changes.size();
    entry->bytes = save_with(storage::deflate_min_size);
    m_save_cache.set(entry);
    return entry->bytes;
}

std::vector<uint8_t> Document::save_uncompressed() const
{
    // Bypasses the save cache and passes a deflate threshold of 0 to the encoder.
    return save_with(0);
}

std::vector<uint8_t> Document::save_with(size_t deflate_threshold) const
{
    // Ops of an open transaction are not part of any change yet.
    std::optional<OpId> pending_from;
    // Only the transaction's first op matters: is_pending treats every op by that op's actor with
    // a counter at or above its counter as uncommitted. For example, if the first pending op is
    // counter 10 of actor 3, then op 12 of actor 3 is skipped, while op 12 of actor 1 is kept.
    if (m_transaction && !m_transaction->ops.empty())
        pending_from = m_store.ops()[m_transaction->ops.front().index].id;
    auto is_pending = [&](OpId id) {
        return pending_from && id.actor == pending_from->actor && id.counter >= pending_from->counter;
    };

    // Actors: the authors of changes, sorted by their bytes.
    std::vector<uint32_t> authors;
    {
        std::vector<bool> seen(m_store.actor_count(), false);
        // Each author is listed once, in the order of first appearance. Actors that wrote no
        // change get no place in the chunk's actor table.
        for (auto const& change : m_changes) {
            if (!seen[change.actor]) {
                seen[change.actor] = true;
                authors.push_back(change.actor);
            }
        }
    }
    std::ranges::sort(authors, [&](uint32_t a, uint32_t b) { return m_store.actor(a) < m_store.actor(b); });
    // This maps a store actor index to its rank among the sorted authors. For example, if the
    // authors are store actors 5 and 2, and actor 2's bytes sort first, then doc_index[2]=0 and
    // doc_index[5]=1. Every other entry stays 0.
    std::vector<uint32_t> doc_index(m_store.actor_count(), 0);
    std::vector<ActorId> actors;
    for (size_t i = 0; i < authors.size(); ++i) {
        doc_index[authors[i]] = static_cast<uint32_t>(i);
        actors.push_back(m_store.actor(authors[i]));
    }

    // The encoder borrows the messages until finish; m_changes outlives it.
    storage::DocumentEncoder encoder;
    auto add_changes = [&] {
        for (auto const& change : m_changes) {
            storage::DocChangeView view;
            view.actor = doc_index[change.actor];
            view.seq = change.seq;
            view.max_op = change.max_op;
            view.time = change.time;
            view.message = m_changes.message(change);
            view.deps = m_changes.deps(change);
            view.extra = m_changes.extra(change);
            encoder.add_change(view);
        }
    };
    std::vector<uint64_t> head_indices;
    // Dereferencing the lookup assumes that every head is a change in m_changes.
    for (auto const& head : m_heads)
        head_indices.push_back(*m_changes.find(head));

    // Objects: the root first, then by op id.
    std::vector<ObjId> objects;
    objects.reserve(m_store.objects().size());
    for (auto const& [id, object] : m_store.objects()) {
        // Objects created by a pending op are left out, along with their ops. The root has no
        // creating op and is always kept.
        if (!id.is_root() && is_pending(OpId { id.counter, id.actor }))
            continue;
        objects.push_back(id);
    }
    std::ranges::sort(objects, [&](ObjId a, ObjId b) {
        // Returns true only when a sorts as root and b does not. This puts the root first and
        // keeps the comparison a strict ordering when both are root.
        if (a.is_root() || b.is_root())
            return a.is_root() && !b.is_root();
        return m_store.less(OpId { a.counter, a.actor }, OpId { b.counter, b.actor });
    });

    auto to_ref = [&](OpId id) { return storage::OpRef { id.counter, doc_index[id.actor] }; };
    auto const& ops = m_store.ops();
    std::vector<OpId> succ;
    std::vector<storage::OpRef> succ_refs;
    auto add_ops = [&] {
        for (auto obj : objects) {
            auto const& object = *m_store.object(obj);
            storage::OpRef obj_ref {};
            if (!obj.is_root())
                obj_ref = to_ref(OpId { obj.counter, obj.actor });
            storage::OpRef const* obj_at = obj.is_root() ? nullptr : &obj_ref;
            // Ops go out object by object, then key slot by slot in the map's key order, then in
            // each slot's stored order.
            for (auto slot : object.keys) {
                auto key = m_store.key(slot);
                for (auto index : m_store.ops_at_slot(slot)) {
                    auto const& op = ops[index];
                    if (is_pending(op.id))
                        continue;
                    std::span<const storage::OpRef> successors;
                    // Pending successors are dropped, and the rest are sorted by op id before
                    // being renumbered to chunk actors. succ_refs is reused for every op, so the
                    // span stays valid only until add_map_op returns.
                    if (auto listed = m_store.successors(op); !listed.empty()) {
                        succ.clear();
                        for (auto const& id : listed) {
                            if (!is_pending(id))
                                succ.push_back(id);
                        }
                        if (succ.size() > 1)
                            std::ranges::sort(succ, [&](OpId a, OpId b) { return m_store.less(a, b); });
                        succ_refs.clear();
                        for (auto const& id : succ)
                            succ_refs.push_back(to_ref(id));
                        successors = succ_refs;
                    }
                    encoder.add_map_op(obj_at, key, to_ref(op.id), static_cast<uint64_t>(op.action), m_store.raw_value(op), successors);
                }
            }
        }
    };

    // The changes and the ops fill separate columns. A large document's two walks (tens of
    // milliseconds, mostly waiting on memory) run side by side, one of them on a helper thread;
    // a small one's stay on this thread, where a wake-up would cost more than they do.
    constexpr size_t walks_side_by_side_from = 65536;
    // A document counts as large when its change count plus its op count reaches the threshold.
    if (m_changes.size() + ops.size() >= walks_side_by_side_from) {
        auto walk = [&](size_t index) {
            if (index == 0)
                add_ops();
            else
                add_changes();
        };
        storage::run_on_helpers(2, walk);
    } else {
        add_changes();
        add_ops();
    }

    // The encoder receives the sorted author table, the heads and each head's change index. The
    // body is then wrapped as a document chunk.
    auto body = encoder.finish(actors, m_heads, head_indices, deflate_threshold);
    return storage::write_chunk(storage::ChunkType::Document, body);
}

}
