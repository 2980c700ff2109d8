/*
 * Records a change's scalar puts and new maps as key paths from the root, and replays them in
 * another transaction so that each write lands in whatever map the target copy shows at those
 * keys. writes_since reads the ops gained after a given count and keeps only Set and MakeMap ops,
 * naming each op's map through path_of. replay_writes walks each path through map_at, which reuses
 * or creates maps, and then puts the value or makes the map.
 */
#include "kaso/actions/ChangeReplay.h"

#include <algorithm>

#include "automerge/Document.h"
#include "automerge/Transaction.h"

namespace kaso::actions {

namespace {

// The keys from the root to `object`, by the ops that made each map on the way.
std::vector<std::string> path_of(automerge::OpStore const& store, automerge::ObjId object)
{
    std::vector<std::string> path;
    // If the op that made a map is not in the store, the walk stops, and the path holds only the
    // keys found below that point.
    while (!object.is_root()) {
        auto const* made_by = store.find(automerge::OpId { object.counter, object.actor });
        if (!made_by)
            break;
        path.emplace_back(store.key(made_by->key));
        object = store.object_of(*made_by);
    }
    // Keys are gathered from the child upward, so root → "likes" → "vexa" is collected as [vexa,
    // likes] and reversed here.
    std::reverse(path.begin(), path.end());
    return path;
}

ErrorOr<automerge::ObjId> map_at(automerge::Transaction& transaction, automerge::ObjId parent, std::string_view key)
{
    auto existing = transaction.get(parent, key);
    if (!existing)
        return make_error(existing.error().message);
    // A map already at the key is reused; a scalar or an empty key gets a new map put in its
    // place.
    if (*existing && (*existing)->is_map())
        return (*existing)->object;
    auto made = transaction.put_object(parent, key, automerge::ObjType::Map);
    if (!made)
        return make_error(made.error().message);
    return *made;
}

}

std::vector<PathWrite> writes_since(automerge::Document const& document, size_t ops_before)
{
    auto const& store = document.store();
    auto const& ops = store.ops();
    std::vector<PathWrite> out;
    for (size_t i = ops_before; i < ops.size(); ++i) {
        auto const& op = ops[i];
        if (op.action != automerge::OpAction::Set && op.action != automerge::OpAction::MakeMap)
            continue;
        PathWrite write { path_of(store, store.object_of(op)), std::string(store.key(op.key)), std::nullopt };
        if (op.action == automerge::OpAction::Set)
            write.value = store.scalar(op);
        out.push_back(std::move(write));
    }
    return out;
}

ErrorOr<void> replay_writes(automerge::Transaction& transaction, std::span<PathWrite const> writes)
{
    for (auto const& write : writes) {
        auto object = automerge::ROOT;
        for (auto const& key : write.path)
            object = TRY(map_at(transaction, object, key));
        // A write with no value asks only that a map exist at its key.
        if (!write.value) {
            TRY(map_at(transaction, object, write.key));
            continue;
        }
        if (auto put = transaction.put(object, write.key, *write.value); !put)
            return make_error(put.error().message);
    }
    return {};
}

}
