// Taking in a history file that another instance compacted: when two copies still share their
// maps, and what a copy with no history in common is folded in as.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <functional>
#include <map>

#include "automerge/Document.h"
#include "automerge/Transaction.h"
#include "src/history/HistoryFold.h"
#include "src/history/HistoryReaders.h"
#include "src/history/HistoryStore.h"
#include "tests/history/Support.h"

using automerge::Document;
using vexa::OwnerHistoryAction;

namespace {

constexpr std::string_view owner = "user:5eed5eed5eed5eed5eed5eed5eed5eed";

void apply(Document& document, std::vector<OwnerHistoryAction> const& actions)
{
    for (auto const& action : actions)
        ASSERT_TRUE(vexa::dispatch_history_action_with_context(document, action, action.dispatch_context()));
}

Document with(std::vector<OwnerHistoryAction> const& actions)
{
    Document document;
    apply(document, actions);
    return document;
}

Document copy_of(Document const& document) { return *Document::load(document.save()); }

std::string describe(std::vector<OwnerHistoryAction> const& actions)
{
    std::string out;
    for (auto const& action : actions)
        out += action.debug_text() + "\n";
    return out;
}

}

TEST(HistoryFold, CopiesShareTheirMapsUntilOneStartsAnew)
{
    auto base = with({ OwnerHistoryAction::watch(owner, "a", 10), OwnerHistoryAction::clear_all(owner, 5) });
    struct Case {
        char const* name;
        std::function<Document()> ours;
        std::function<Document()> theirs;
        bool shared;
    };
    Case const cases[] = {
        { "one copy changed since", [&] { return copy_of(base); },
            [&] {
                auto later = copy_of(base);
                apply(later, { OwnerHistoryAction::watch(owner, "b", 20) });
                return later;
            },
            true },
        { "both changed since", [&] {
             auto ours = copy_of(base);
             apply(ours, { OwnerHistoryAction::remove(owner, "a", 30) });
             return ours;
         },
            [&] {
                auto theirs = copy_of(base);
                apply(theirs, { OwnerHistoryAction::watch(owner, "b", 20) });
                return theirs;
            },
            true },
        { "ours still empty", [] { return Document(); }, [&] { return copy_of(base); }, true },
        { "theirs empty", [&] { return copy_of(base); }, [] { return Document(); }, true },
        // The same values, written by another document: new maps.
        { "written anew", [&] { return copy_of(base); },
            [] { return with({ OwnerHistoryAction::watch(owner, "a", 10), OwnerHistoryAction::clear_all(owner, 5) }); }, false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(vexa::shares_history_maps(c.ours(), c.theirs()), c.shared) << c.name;

    // Each side clears first after a shared watch: two "clears" maps under one key.
    auto shared = with({ OwnerHistoryAction::watch(owner, "a", 10) });
    auto ours = copy_of(shared);
    auto theirs = copy_of(shared);
    apply(ours, { OwnerHistoryAction::clear_all(owner, 11) });
    apply(theirs, { OwnerHistoryAction::clear_all(owner, 12) });
    EXPECT_FALSE(vexa::shares_history_maps(ours, theirs));
}

TEST(HistoryFold, WritesWhatChangesTheReadingAndWhatCompactionWouldKeep)
{
    // Theirs is a compaction: three live entries, one removal, a clear at 100.
    auto theirs = with({
        OwnerHistoryAction::watch(owner, "kept", 300),
        OwnerHistoryAction::watch(owner, "older-there", 250),
        OwnerHistoryAction::watch(owner, "newer-there", 260),
        OwnerHistoryAction::remove(owner, "removed-there", 240),
        OwnerHistoryAction::clear_all(owner, 100),
    });
    auto ours = with({
        OwnerHistoryAction::watch(owner, "kept", 300),          // the same record: nothing
        OwnerHistoryAction::watch(owner, "older-there", 270),   // later here: written
        OwnerHistoryAction::watch(owner, "newer-there", 200),   // older here: nothing
        OwnerHistoryAction::watch(owner, "removed-there", 230), // older than the removal: nothing
        OwnerHistoryAction::remove(owner, "gone-here", 280),    // a removal theirs lacks: kept
        OwnerHistoryAction::watch(owner, "only-here", 290),     // live, among the newest: kept
        OwnerHistoryAction::watch(owner, "hidden", 90),         // under the clear: dropped
        OwnerHistoryAction::clear_all(owner, 50),               // earlier than theirs: nothing
        OwnerHistoryAction::LegacyMigrationComplete {},
    });
    auto folded = vexa::fold_actions(ours, theirs);
    std::vector<OwnerHistoryAction> expected = {
        OwnerHistoryAction::remove(owner, "gone-here", 280),
        OwnerHistoryAction::watch(owner, "older-there", 270),
        OwnerHistoryAction::watch(owner, "only-here", 290),
        OwnerHistoryAction::LegacyMigrationComplete {},
    };
    EXPECT_EQ(folded, expected) << describe(folded);

    // A later clear of ours is written with its own id; theirs' entries it hides stay hidden.
    apply(ours, { OwnerHistoryAction::clear_all(owner, 255) });
    folded = vexa::fold_actions(ours, theirs);
    ASSERT_FALSE(folded.empty());
    EXPECT_EQ(folded[folded.size() - 2], OwnerHistoryAction::clear_all(owner, 255)) << describe(folded);
}

TEST(HistoryFold, OnlyTheNewestEntriesAndRemovalsTheyLackComeBack)
{
    // Ours holds 60 live entries and 5 removals; theirs, a compaction, holds none of them.
    std::vector<OwnerHistoryAction> ours_actions;
    for (int i = 0; i < 60; ++i)
        ours_actions.push_back(OwnerHistoryAction::watch(owner, fmt::format("v{:02}", i), 1000u + i));
    for (int i = 0; i < 5; ++i)
        ours_actions.push_back(OwnerHistoryAction::remove(owner, fmt::format("r{}", i), 500u + i));
    auto ours = with(ours_actions);
    auto theirs = with({ OwnerHistoryAction::watch(owner, "theirs", 2000) });
    auto folded = vexa::fold_actions(ours, theirs, vexa::FoldLimits { .live_entries = 50, .removals = 3 });
    size_t live = 0, removals = 0;
    for (auto const& action : folded) {
        auto const* entry = action.set_entry();
        ASSERT_TRUE(entry);
        if (entry->present) {
            ++live;
            EXPECT_GE(entry->watched_at_ms, 1011u) << entry->video_id; // theirs' one and our 49 newest
        } else {
            ++removals;
            EXPECT_GE(entry->watched_at_ms, 502u) << entry->video_id;
        }
    }
    EXPECT_EQ(live, 49u);
    EXPECT_EQ(removals, 3u);
}

TEST(HistoryFold, CompactionInOneInstanceKeepsEveryChangeOfTheOther)
{
    // Two stores on one file take turns, both compacting every few dozen changes; after every
    // change the file reads as all changes made so far.
    vexa::testing::ScratchDirectory scratch("vexa-history-fold");
    auto one = vexa::HistoryStore::open_in(std::string(owner), scratch.path());
    auto two = vexa::HistoryStore::open_in(std::string(owner), scratch.path());
    one.set_compaction_threshold(1000);
    two.set_compaction_threshold(1000);
    std::map<std::string, std::pair<uint64_t, bool>> expected; // video -> time, present
    uint64_t cleared = 0;
    auto actor_one = one.document().actor_id();
    size_t compactions = 0;
    for (int i = 0; i < 150; ++i) {
        auto& store = i % 3 == 0 ? two : one;
        auto video = fmt::format("{}{:02}", i % 3 == 0 ? "two-" : "one-", (i * 7) % 20);
        uint64_t at = 1000u + static_cast<uint64_t>(i);
        auto action = i % 11 == 5 ? OwnerHistoryAction::remove(owner, video, at)
            : i % 37 == 20        ? OwnerHistoryAction::clear_all(owner, at)
                                  : OwnerHistoryAction::watch(owner, video, at);
        ASSERT_TRUE(store.apply_action(action)) << i;
        if (auto const* entry = action.set_entry())
            expected[video] = { at, entry->present };
        else
            cleared = at;
        if (one.document().actor_id() != actor_one) {
            actor_one = one.document().actor_id();
            ++compactions;
        }

        std::vector<vexa::HistoryListEntry> wanted;
        for (auto const& [id, state] : expected)
            if (state.second && state.first > cleared)
                wanted.push_back(vexa::HistoryListEntry { id, state.first });
        std::sort(wanted.begin(), wanted.end(), [](auto const& a, auto const& b) { return a.watched_at_ms > b.watched_at_ms; });
        auto reopened = vexa::HistoryStore::open_in(std::string(owner), scratch.path());
        ASSERT_EQ(reopened.history_list(), wanted) << "after change " << i;
    }
    EXPECT_GT(compactions, 3u);
}
