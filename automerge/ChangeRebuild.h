#pragma once

#include "automerge/ActorId.h"
#include "automerge/ChangeHash.h"
#include "automerge/ChangeLog.h"
#include "automerge/DecodedOps.h"
#include "automerge/Error.h"
#include "automerge/storage/DocumentChunk.h"

#include <cstdint>
#include <vector>

namespace automerge {

// The changes of a document chunk, rebuilt from its decoded ops and encoded canonically: what a
// load checks against the chunk's heads, and what the document then holds as its changes.
struct RebuiltChanges {
    ChangeLog log;
    std::vector<uint64_t> last_seq; // by store actor; 0 for an actor without changes
    uint64_t max_op { 0 };
    std::vector<ChangeHash> heads; // sorted, equal to the chunk's
};

// Rebuilds every change of `record` (taking their messages and extra bytes) from `decoded`,
// whose actor indices refer to `actors`; `actor_map` maps the chunk's actor indices to them.
// A delete exists in a chunk only as a successor id, so delete ops are synthesized. Reads
// nothing but its arguments, so it may run on a thread beside the op store's build. Fails with
// MismatchingHeads when the rebuilt changes do not hash to the chunk's heads.
ErrorOr<RebuiltChanges> rebuild_changes(storage::DocumentRecord& record, DecodedOps const& decoded, std::vector<ActorId> const& actors, std::vector<uint32_t> const& actor_map, size_t bytes_hint);

}
