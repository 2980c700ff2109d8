#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "automerge/ScalarValue.h"
#include "kaso/platform/Error.h"

namespace automerge {
class Document;
class Transaction;
}

namespace kaso::actions {

// A change made again on another copy of its document.
//
// A change names the maps it writes into by the ops that made them, so merged into a copy that
// made a map of its own at the same key (the first "likes" of two instances, say), it would
// write into a map that readers no longer see. Named instead by the path of keys from the root,
// and made again the way an action finds its maps (the map a key holds, or a new one put there
// when it holds anything else), it lands in the map the copy shows. Documents of maps and
// scalars only, as actions write them: puts and new maps, no deletes.

// One write of a change: a scalar put, or a new map, at `key` of the map at `path`.
struct PathWrite {
    std::vector<std::string> path; // keys from the root to the map written into
    std::string key;
    std::optional<automerge::ScalarValue> value; // none: a map is made at the key
    bool operator==(PathWrite const&) const = default;
};

// The writes of the ops `document` gained since it held `ops_before` ops, in their order.
std::vector<PathWrite> writes_since(automerge::Document const& document, size_t ops_before);

// Makes the writes inside the transaction. A map a write asks for (on its path, or made at its
// key) is the one the key holds when it holds a map, else a new one put in its place.
ErrorOr<void> replay_writes(automerge::Transaction& transaction, std::span<PathWrite const> writes);

}
