#include "src/history/HistoryFold.h"

#include <map>
#include <optional>
#include <set>
#include <string>

#include "automerge/Document.h"
#include "src/history/HistoryEntryRecord.h"
#include "src/history/HistoryReaders.h"

namespace vexa {

namespace {

// A map named the same way in every copy of a document: the counter and the actor's bytes of
// the op that made it (an ObjId's actor is an index into one document's own table).
struct MapName {
    uint64_t counter { 0 };
    automerge::ActorId actor;
    bool operator==(MapName const&) const = default;
};

// The values at `key` of `parent`, each as the map it is (document order); none when a value is
// anything but a map, or cannot be read.
std::optional<std::vector<std::pair<MapName, automerge::ObjId>>> maps_at_key(automerge::Document const& document, automerge::ObjId parent,
    std::string_view key)
{
    auto values = document.get_all(parent, key);
    if (!values)
        return std::nullopt;
    std::vector<std::pair<MapName, automerge::ObjId>> out;
    for (auto const& value : *values) {
        if (!value.is_map())
            return std::nullopt;
        out.emplace_back(MapName { value.object.counter, document.store().actor(value.object.actor) }, value.object);
    }
    return out;
}

bool same_maps_at(automerge::Document const& ours, automerge::ObjId our_parent, automerge::Document const& theirs,
    automerge::ObjId their_parent, std::string_view key, std::span<std::string_view const> inside)
{
    auto our_maps = maps_at_key(ours, our_parent, key);
    auto their_maps = maps_at_key(theirs, their_parent, key);
    // A key one side never wrote takes the other's value whole.
    if ((our_maps && our_maps->empty()) || (their_maps && their_maps->empty()))
        return true;
    if (!our_maps || !their_maps || our_maps->size() != their_maps->size())
        return false;
    for (size_t i = 0; i < our_maps->size(); ++i) {
        if (!((*our_maps)[i].first == (*their_maps)[i].first))
            return false;
        for (auto child : inside) {
            if (!same_maps_at(ours, (*our_maps)[i].second, theirs, (*their_maps)[i].second, child, {}))
                return false;
        }
    }
    return true;
}

// The id of a clear key whose time is `at`, in key order.
std::optional<std::string> clear_id_at(automerge::Document const& document, uint64_t at)
{
    auto history = owner_history_map(document);
    auto clears = history ? map_at(document, *history, "clears") : std::nullopt;
    if (!clears)
        return std::nullopt;
    auto keys = document.keys(*clears);
    if (!keys)
        return std::nullopt;
    for (auto const& key : *keys) {
        if (clear_time(document, *clears, key) == at)
            return key;
    }
    return std::nullopt;
}

}

std::vector<ResolvedEntry> kept_by_compaction(std::span<ResolvedEntry const> newest_first, uint64_t cleared, FoldLimits limits)
{
    std::vector<ResolvedEntry> kept;
    size_t live = 0;
    for (auto const& entry : newest_first) {
        if (entry.record.present && entry.record.watched_at_ms > cleared && live < limits.live_entries) {
            kept.push_back(entry);
            ++live;
        }
    }
    // Removals stay so that a device sending a removed video again cannot bring it back.
    size_t removals = 0;
    for (auto const& entry : newest_first) {
        if (!entry.record.present && removals < limits.removals) {
            kept.push_back(entry);
            ++removals;
        }
    }
    return kept;
}

bool shares_history_maps(automerge::Document const& ours, automerge::Document const& theirs)
{
    static constexpr std::string_view inside[] = { "entries", "clears" };
    return same_maps_at(ours, automerge::ROOT, theirs, automerge::ROOT, "owner_history", inside);
}

std::vector<OwnerHistoryAction> fold_actions(automerge::Document const& ours, automerge::Document const& theirs, FoldLimits limits)
{
    auto our_history = owner_history_map(ours);
    auto their_history = owner_history_map(theirs);
    auto our_entries = resolved_entries(ours, our_history);
    std::map<std::string, HistoryEntryRecord> together;
    for (auto& entry : resolved_entries(theirs, their_history))
        together.emplace(std::move(entry.video_id), std::move(entry.record));
    auto const theirs_only = together; // what theirs reads, before ours joins it

    // Both read as one: per video the greater record, and the later clear.
    for (auto const& entry : our_entries) {
        auto [found, added] = together.emplace(entry.video_id, entry.record);
        if (!added && resolves_before(found->second, entry.record))
            found->second = entry.record;
    }
    uint64_t our_clear = latest_clear_ms(ours, our_history);
    uint64_t their_clear = latest_clear_ms(theirs, their_history);
    uint64_t cleared = std::max(our_clear, their_clear);

    // What compaction would keep of the two together.
    std::vector<ResolvedEntry> ordered;
    for (auto const& [video, record] : together)
        ordered.push_back(ResolvedEntry { video, record });
    sort_newest_first(ordered);
    std::set<std::string> kept;
    for (auto& entry : kept_by_compaction(ordered, cleared, limits))
        kept.insert(std::move(entry.video_id));

    std::vector<OwnerHistoryAction> out;
    for (auto const& entry : our_entries) {
        auto theirs_has = theirs_only.find(entry.video_id);
        bool greater = theirs_has == theirs_only.end() || resolves_before(theirs_has->second, entry.record);
        if (!greater || (theirs_has == theirs_only.end() && !kept.contains(entry.video_id)))
            continue;
        out.push_back(OwnerHistoryAction::SetEntry { .video_id = entry.video_id, .watched_at_ms = entry.record.watched_at_ms,
            .present = entry.record.present, .mutation_id = entry.record.mutation_id });
    }
    if (our_clear > their_clear) {
        if (auto id = clear_id_at(ours, our_clear))
            out.push_back(OwnerHistoryAction::Clear { our_clear, std::move(*id) });
    }
    if (read_legacy_migration_flag(ours) && !read_legacy_migration_flag(theirs))
        out.push_back(OwnerHistoryAction::LegacyMigrationComplete {});
    return out;
}

}
