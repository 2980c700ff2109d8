#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "src/history/HistoryReaders.h"
#include "src/history/OwnerHistoryAction.h"

namespace automerge {
class Document;
}

namespace vexa {

// Taking in a history file another instance wrote.
//
// Two copies of one history merge as Automerge documents only while they hold the same maps:
// the "owner_history" map and its "entries" and "clears" maps, made once by the change that
// first wrote each. A compaction starts a new document, whose maps are new ones; merged with a
// copy from before it, each key would hold two maps at once, and readers see only one of them,
// so every entry of the other one would vanish. Such a copy is folded in instead: its entries
// and its latest clear are written anew into the other document, as far as they change what
// that one reads.

// Whether merging `theirs` into `ours` keeps everything readable: at "owner_history", and at
// "entries" and "clears" inside it, the two hold the same maps wherever both hold anything.
bool shares_history_maps(automerge::Document const& ours, automerge::Document const& theirs);

// What compaction keeps of live entries and of removals.
struct FoldLimits {
    size_t live_entries { 50 };
    size_t removals { 1000 };
};

// The entries compaction keeps of `newest_first` (sorted by `sort_newest_first`): the newest live
// ones watched after `cleared`, then the newest removals, each group newest first.
std::vector<ResolvedEntry> kept_by_compaction(std::span<ResolvedEntry const> newest_first, uint64_t cleared, FoldLimits limits);

// The actions that make `theirs` read as both documents together, by the read rules: an entry
// of ours whose record is greater than theirs, the latest clear when ours is later, and the
// migration flag when only ours has it. An entry that theirs does not hold at all is written
// only when compaction would keep it from the two together (a live entry among the newest, a
// removal among the newest removals): `theirs` may be a compaction that dropped it, and
// bringing back what it dropped would undo it.
std::vector<OwnerHistoryAction> fold_actions(automerge::Document const& ours, automerge::Document const& theirs, FoldLimits limits = {});

}
