// The history file across processes: a writer killed at any moment leaves a file that loads and
// holds everything it reported, and two instances writing at once keep each other's watches and
// removals, clears included, whichever of them compacts the file meanwhile.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "src/history/HistoryEntryRecord.h"
#include "src/history/HistoryReaders.h"
#include "src/history/HistoryStore.h"
#include "tests/history/Support.h"

namespace fs = std::filesystem;
using vexa::HistoryStore;
using vexa::OwnerHistoryAction;

namespace {

constexpr std::string_view owner = "user:feedfacefeedfacefeedfacefeedface";

size_t entry_count(HistoryStore const& store, std::string_view prefix)
{
    size_t count = 0;
    for (auto const& entry : vexa::resolved_entries(store.document(), vexa::owner_history_map(store.document())))
        count += entry.video_id.starts_with(prefix) && entry.record.present;
    return count;
}

std::vector<std::string> temporaries(fs::path const& directory)
{
    std::vector<std::string> out;
    for (auto const& entry : fs::directory_iterator(directory))
        if (entry.path().filename().string().ends_with(".tmp"))
            out.push_back(entry.path().filename().string());
    return out;
}

// Applies the action and, when it waits for the lock another instance holds, writes it once
// the lock is free: whether it was saved.
bool apply_and_save(HistoryStore& store, OwnerHistoryAction const& action)
{
    if (!store.apply_action(action))
        return false;
    while (store.has_pending()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        store.write_pending();
    }
    return store.take_unsaved().empty();
}

// Reads every index the child reported; the last one, or -1 when none came.
int drain_reports(int fd)
{
    int last = -1;
    int32_t value = 0;
    while (::read(fd, &value, sizeof value) == sizeof value)
        last = value;
    return last;
}


// What the history must read after a set of changes, by the read rules: per video the greatest
// record by (time, mutation id), one latest clear, the live entries newest first. Compaction
// may drop entries beyond the fifty newest, which later removals would bring back into view
// here: where that can happen, `agrees_with` compares only the entries that cannot have been
// dropped.
class ExpectedHistory {
public:
    void apply(OwnerHistoryAction const& action)
    {
        if (auto const* entry = action.set_entry()) {
            vexa::HistoryEntryRecord record { entry->present, entry->watched_at_ms, entry->mutation_id };
            auto found = m_records.find(entry->video_id);
            if (found == m_records.end())
                m_records.emplace(entry->video_id, std::move(record));
            else if (!vexa::resolves_before(record, found->second))
                found->second = std::move(record);
        } else if (auto const* clear = action.clear()) {
            m_cleared = std::max(m_cleared, clear->cleared_at_ms);
        }
    }
    void apply(std::span<OwnerHistoryAction const> actions)
    {
        for (auto const& action : actions)
            apply(action);
    }
    // Every live entry, newest first.
    std::vector<vexa::HistoryListEntry> live() const
    {
        std::vector<vexa::ResolvedEntry> live;
        for (auto const& [video, record] : m_records)
            if (record.present && record.watched_at_ms > m_cleared)
                live.push_back(vexa::ResolvedEntry { video, record });
        vexa::sort_newest_first(live);
        std::vector<vexa::HistoryListEntry> out;
        for (auto const& entry : live)
            out.push_back(vexa::HistoryListEntry { entry.video_id, entry.record.watched_at_ms });
        return out;
    }
    // The history list: the fifty newest live entries.
    std::vector<vexa::HistoryListEntry> list() const
    {
        auto out = live();
        if (out.size() > HistoryStore::history_list_length)
            out.resize(HistoryStore::history_list_length);
        return out;
    }
    // Whether a list read from the file agrees: each entry it shows is live here at its time,
    // and the entries of videos whose ids begin with `recent` (too few and too new for any
    // compaction to have dropped them) are exactly this one's.
    bool agrees_with(std::vector<vexa::HistoryListEntry> const& found, std::string_view recent) const
    {
        auto live_here = live();
        for (auto const& entry : found) {
            if (std::ranges::find(live_here, entry) == live_here.end())
                return false;
        }
        auto only_recent = [&](std::vector<vexa::HistoryListEntry> list) {
            std::erase_if(list, [&](vexa::HistoryListEntry const& entry) { return !entry.video_id.starts_with(recent); });
            return list;
        };
        return only_recent(found) == only_recent(list());
    }

private:
    std::map<std::string, vexa::HistoryEntryRecord> m_records;
    uint64_t m_cleared { 0 };
};

std::string describe(std::vector<vexa::HistoryListEntry> const& list)
{
    std::string out;
    for (auto const& entry : list)
        out += fmt::format("{}@{} ", entry.video_id, entry.watched_at_ms);
    return out;
}

// What one instance does, drawn from a seed: it watches up to twenty videos of its own, then
// watches them again and removes some, and now and then clears everything. With at most forty
// videos between two instances every one of them stays among the fifty newest, so the list
// shows the last change of each: a change lost at any moment shows at the end. Times interleave
// with the other instance's (`slot` 0 or 1), so a clear hides the other's earlier watches too.
std::vector<OwnerHistoryAction> scripted_actions(std::string_view name, int slot, int round, uint32_t seed, int count)
{
    std::mt19937 random(seed);
    std::vector<OwnerHistoryAction> out;
    std::vector<std::string> watched;
    uint64_t const base = 1'000'000'000ull + static_cast<uint64_t>(round) * 100'000ull;
    auto pick = [&] { return watched[std::uniform_int_distribution<size_t>(0, watched.size() - 1)(random)]; };
    for (int i = 0; i < count; ++i) {
        uint64_t at = base + static_cast<uint64_t>(i) * 2 + static_cast<uint64_t>(slot);
        int roll = std::uniform_int_distribution<int>(0, 99)(random);
        if (roll < 2) {
            out.push_back(OwnerHistoryAction::clear_all(owner, at));
        } else if (roll < 22 && !watched.empty()) {
            out.push_back(OwnerHistoryAction::remove(owner, pick(), at));
        } else if (watched.size() < 20) {
            watched.push_back(fmt::format("{}{}-{:02}", name, round, watched.size()));
            out.push_back(OwnerHistoryAction::watch(owner, watched.back(), at));
        } else {
            out.push_back(OwnerHistoryAction::watch(owner, pick(), at));
        }
    }
    return out;
}

// A saved document this small is compacted after a few dozen changes.
constexpr size_t low_compaction_threshold = 1000;

// Forks an instance that opens the store once `start` reads its end (the parent closes the
// write end), applies `actions` in order and writes the index of each saved one to `reports`.
// Exits 0 when all were saved, 2 when one was not. `inherited` are descriptors the child closes.
pid_t start_recorder(fs::path const& directory, std::vector<OwnerHistoryAction> const& actions, int start, int reports,
    std::initializer_list<int> inherited)
{
    pid_t child = ::fork();
    if (child != 0)
        return child;
    for (int fd : inherited)
        ::close(fd);
    auto store = HistoryStore::open_in(std::string(owner), directory);
    store.set_compaction_threshold(low_compaction_threshold);
    char go = 0;
    while (::read(start, &go, 1) > 0) { }
    for (int32_t i = 0; i < static_cast<int32_t>(actions.size()); ++i) {
        if (!apply_and_save(store, actions[static_cast<size_t>(i)]))
            ::_exit(2);
        if (::write(reports, &i, sizeof i) != sizeof i)
            ::_exit(3);
    }
    ::_exit(0);
}

}

TEST(HistoryStoreProcesses, KilledWriterNeverLosesAReportedWatch)
{
    vexa::testing::ScratchDirectory scratch("vexa-history-crash");
    auto file = HistoryStore::path_for(scratch.path(), owner);
    std::mt19937 random(20261211);
    constexpr int actions = 200;
    std::vector<size_t> counts;

    for (int round = 0; round < 6; ++round) {
        int reports[2];
        ASSERT_EQ(::pipe(reports), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(reports[0]);
            auto store = HistoryStore::open_in(std::string(owner), scratch.path());
            for (int32_t i = 0; i < actions; ++i) {
                if (!apply_and_save(store, OwnerHistoryAction::watch(owner, fmt::format("r{}-{:03}", round, i), 1000000u + round * 1000u + i)))
                    ::_exit(2);
                if (::write(reports[1], &i, sizeof i) != sizeof i)
                    ::_exit(3);
            }
            ::_exit(0);
        }
        ::close(reports[1]);
        // Wait for the first report, so the kill lands among the writes, then a seeded delay.
        pollfd ready { reports[0], POLLIN, 0 };
        ASSERT_EQ(::poll(&ready, 1, 30000), 1);
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 150000)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        int last = drain_reports(reports[0]);
        ::close(reports[0]);
        bool finished = WIFEXITED(status);
        if (finished) {
            ASSERT_EQ(WEXITSTATUS(status), 0) << "round " << round;
        }

        auto store = HistoryStore::open_in(std::string(owner), scratch.path());
        ASSERT_TRUE(store.is_persistent()) << "round " << round << ": " << store.recovery_error().value_or("");
        auto count = entry_count(store, fmt::format("r{}-", round));
        // Everything reported is there, and at most the one action in flight beyond it.
        EXPECT_GE(count, static_cast<size_t>(last + 1)) << "round " << round;
        EXPECT_LE(count, static_cast<size_t>(last + 2)) << "round " << round;
        for (int earlier = 0; earlier < round; ++earlier)
            EXPECT_EQ(entry_count(store, fmt::format("r{}-", earlier)), counts[earlier]) << "round " << earlier << " changed";
        counts.push_back(count);

        // A temporary left by the kill is swept by the next write.
        ASSERT_TRUE(store.apply_action(OwnerHistoryAction::watch(owner, fmt::format("after{}", round), 5)));
        EXPECT_EQ(temporaries(file.parent_path()), std::vector<std::string> {}) << "round " << round;
    }
}

TEST(HistoryStoreProcesses, TwoInstancesKeepEachOthersWatches)
{
    vexa::testing::ScratchDirectory scratch("vexa-history-two");
    constexpr int per_instance = 40;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (char const* name : { "a", "b" }) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(start[1]);
            auto store = HistoryStore::open_in(std::string(owner), scratch.path());
            char go = 0;
            if (::read(start[0], &go, 1) != 0) // both start when the parent closes its end
                ::_exit(4);
            for (int i = 0; i < per_instance; ++i) {
                if (!apply_and_save(store, OwnerHistoryAction::watch(owner, fmt::format("{}{:02}", name, i), 1000u + i)))
                    ::_exit(2);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (auto child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    auto store = HistoryStore::open_in(std::string(owner), scratch.path());
    EXPECT_EQ(entry_count(store, "a"), static_cast<size_t>(per_instance));
    EXPECT_EQ(entry_count(store, "b"), static_cast<size_t>(per_instance));
}

TEST(HistoryStoreProcesses, TwoInstancesKeepEachOthersChangesWhileBothCompact)
{
    // Each seed: two instances on one file, both compacting every few dozen changes.
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(fmt::format("seed {}", seed));
        vexa::testing::ScratchDirectory scratch(fmt::format("vexa-history-compacting-{}", seed), vexa::testing::Medium::Memory);
        auto a = scripted_actions("a", 0, 0, seed * 2, 80);
        auto b = scripted_actions("b", 1, 0, seed * 2 + 1, 80);
        int start[2], reports[2];
        ASSERT_EQ(::pipe(start), 0);
        ASSERT_EQ(::pipe(reports), 0);
        pid_t children[] = {
            start_recorder(scratch.path(), a, start[0], reports[1], { start[1], reports[0] }),
            start_recorder(scratch.path(), b, start[0], reports[1], { start[1], reports[0] }),
        };
        ::close(start[0]);
        ::close(start[1]);
        ::close(reports[1]);
        for (auto child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            ASSERT_EQ(WEXITSTATUS(status), 0) << "an instance could not save a change";
        }
        drain_reports(reports[0]);
        ::close(reports[0]);

        ExpectedHistory expected;
        expected.apply(a);
        expected.apply(b);
        auto store = HistoryStore::open_in(std::string(owner), scratch.path());
        ASSERT_TRUE(store.is_persistent()) << store.recovery_error().value_or("");
        EXPECT_EQ(describe(store.history_list()), describe(expected.list()));
    }
}

TEST(HistoryStoreProcesses, SoakOneInstanceKilledWhileTheOtherCompacts)
{
    // Fifty rounds on one file: in each, two instances record (compacting every few dozen
    // changes) and one of them is killed at a random moment. After every round the file loads,
    // and reads as every change reported saved, with the killed instance's one change in flight
    // either in or out.
    vexa::testing::ScratchDirectory scratch("vexa-history-soak", vexa::testing::Medium::Memory);
    std::mt19937 random(20270113);
    ExpectedHistory expected;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(fmt::format("round {}", round));
        auto killed_actions = scripted_actions("k", 0, round, 7000u + static_cast<uint32_t>(round), 400);
        auto compacting_actions = scripted_actions("c", 1, round, 9000u + static_cast<uint32_t>(round), 60);
        int start[2], killed_reports[2], compacting_reports[2];
        ASSERT_EQ(::pipe(start), 0);
        ASSERT_EQ(::pipe(killed_reports), 0);
        ASSERT_EQ(::pipe(compacting_reports), 0);
        pid_t killed = start_recorder(scratch.path(), killed_actions, start[0], killed_reports[1],
            { start[1], killed_reports[0], compacting_reports[0], compacting_reports[1] });
        pid_t compacting = start_recorder(scratch.path(), compacting_actions, start[0], compacting_reports[1],
            { start[1], killed_reports[0], compacting_reports[0], killed_reports[1] });
        ::close(start[0]);
        ::close(start[1]);
        ::close(killed_reports[1]);
        ::close(compacting_reports[1]);

        pollfd ready { killed_reports[0], POLLIN, 0 };
        ASSERT_EQ(::poll(&ready, 1, 30000), 1);
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 60000)(random)));
        ::kill(killed, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(killed, &status, 0), killed);
        ASSERT_EQ(::waitpid(compacting, &status, 0), compacting);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the compacting instance could not save a change";
        int last_killed = drain_reports(killed_reports[0]);
        drain_reports(compacting_reports[0]);
        ::close(killed_reports[0]);
        ::close(compacting_reports[0]);

        auto store = HistoryStore::open_in(std::string(owner), scratch.path());
        ASSERT_TRUE(store.is_persistent()) << store.recovery_error().value_or("");
        auto const& found = store.history_list();
        expected.apply(compacting_actions);
        // Everything the killed instance reported, and perhaps the change it was writing.
        auto saved = std::span(killed_actions).first(static_cast<size_t>(last_killed + 1));
        auto with_saved = expected;
        with_saved.apply(saved);
        auto with_in_flight = with_saved;
        if (saved.size() < killed_actions.size())
            with_in_flight.apply(killed_actions[saved.size()]);
        // This round's videos ("k<round>-", "c<round>-") are the newest, forty at most.
        auto const recent = fmt::format("{}-", round);
        auto agrees = [&](ExpectedHistory const& candidate) {
            return candidate.agrees_with(found, "k" + recent) && candidate.agrees_with(found, "c" + recent);
        };
        if (agrees(with_saved)) {
            expected = with_saved;
        } else if (agrees(with_in_flight)) {
            expected = with_in_flight;
        } else {
            FAIL() << "the file reads " << describe(found) << "\nexpected " << describe(with_saved.list());
        }
    }
}
