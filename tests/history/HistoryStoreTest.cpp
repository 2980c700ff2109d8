// The history store's file lifecycle: opening checks and their states, saving, rollback,
// compaction, the batch form and the cached history list.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "kaso/platform/FileLock.h"
#include "src/history/Blake3.h"
#include "src/history/HistoryOwner.h"
#include "src/history/HistoryReaders.h"
#include "src/history/HistoryStore.h"
#include "tests/HeldLock.h"
#include "tests/history/Support.h"

namespace fs = std::filesystem;
using vexa::HistoryStore;
using vexa::OwnerHistoryAction;
using vexa::testing::HeldLock;
using vexa::testing::LogCapture;
using vexa::testing::ScratchDirectory;

namespace {

// Owner id shared by the fixture tests. path_for turns it into the file name, so within one test
// every store opened through the fixture reads and writes the same file under the scratch
// directory.
constexpr std::string_view owner = "user:0123456789abcdef0123456789abcdef";

// Uses lstat, so a symbolic link reports its own mode, not its target's. The 0777 mask drops the
// file-type bits, so a regular file with mode 0100600 compares as 0600. A failed lstat is recorded
// as a test failure, and the zeroed status then yields 0.
mode_t mode_of(fs::path const& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 0777;
}

// Copies the cached list into plain (video_id, watched_at_ms) pairs so expectations can be written
// as literal vectors. The pairs keep the list's order, which the tests below show is newest first.
std::vector<std::pair<std::string, uint64_t>> list_of(HistoryStore& store)
{
    std::vector<std::pair<std::string, uint64_t>> out;
    for (auto const& entry : store.history_list())
        out.emplace_back(entry.video_id, entry.watched_at_ms);
    return out;
}

// Lets a freshly opened temporary be read in one expression, as in list_of(open()). The temporary
// binds to the lvalue overload and lives until the full expression ends.
std::vector<std::pair<std::string, uint64_t>> list_of(HistoryStore&& store) { return list_of(store); }

// Deterministic for a given seed, so each test builds the same ids on every run. Each character
// comes from the low four bits of one Mersenne twister draw. The tests use these strings as long
// mutation ids that compress poorly, to push documents past size thresholds.
std::string random_hex(size_t length, uint32_t seed)
{
    std::mt19937 random(seed);
    // The array holds 17 characters including the terminator. Masking with 15 keeps the index in
    // 0..15, so the terminator is never picked.
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(length, '0');
    for (auto& c : out)
        c = digits[random() & 15];
    return out;
}

// Each test gets its own scratch directory. file() and open() are both rebuilt from that path and
// the shared owner, so a second open() reads what an earlier store in the same test wrote.
struct StoreFixture : ::testing::Test {
    ScratchDirectory scratch { "vexa-history-store" };
    fs::path file() const { return HistoryStore::path_for(scratch.path(), owner); }
    HistoryStore open() const { return HistoryStore::open_in(std::string(owner), scratch.path()); }
};

}

// The name is the owner's Blake3 hex digest plus the extension. The second check pins the digest
// to 64 characters, so the whole name is 64 + 10 = 74 characters.
TEST_F(StoreFixture, PathIsNamedByTheOwnersBlake3)
{
    EXPECT_EQ(file(), scratch.path() / "kaso" / "vexa" / "history" / (vexa::blake3_hex(owner) + ".automerge"));
    EXPECT_EQ(file().filename().string().size(), 64u + std::string(".automerge").size());
}

TEST_F(StoreFixture, MissingFileOpensNewAndTheFirstActionCreatesItPrivately)
{
    // Opening on a missing file creates nothing: the store is persistent, yet no file exists until
    // an action succeeds.
    auto store = open();
    EXPECT_TRUE(store.is_persistent());
    EXPECT_FALSE(store.needs_recovery());
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(store.owner_id(), owner);

    // The first successful action writes the file. It also creates the history directory, with
    // 0700 for the directory and 0600 for the file.
    ASSERT_TRUE(store.apply_action(OwnerHistoryAction::watch(owner, "v1", 1000)));
    EXPECT_EQ(mode_of(file()), 0600u);
    EXPECT_EQ(mode_of(file().parent_path()), 0700u);
    // Nothing but the file and its lock file beside it.
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(file().parent_path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // The lock file is named by appending ".lock" to the history file's name. No temporary file is
    // left behind after the save.
    EXPECT_EQ(names, (std::vector<std::string> { file().filename().string(), file().filename().string() + ".lock" }));

    // A second store on the same path reads back the single watch, so the action was written, not
    // only held in memory.
    auto again = open();
    EXPECT_TRUE(again.is_persistent());
    EXPECT_EQ(list_of(again), (std::vector<std::pair<std::string, uint64_t>> { { "v1", 1000 } }));
}

// An empty file loads as an empty history rather than as a corrupt document. Opening also tightens
// the loose 0644 mode to 0600 before any action is applied.
TEST_F(StoreFixture, ZeroByteFileLoadsEmptyAndLooseModeIsFixed)
{
    vexa::testing::write_text(file(), "");
    ASSERT_EQ(::chmod(file().c_str(), 0644), 0);
    auto store = open();
    EXPECT_TRUE(store.is_persistent());
    EXPECT_FALSE(store.needs_recovery());
    EXPECT_TRUE(store.history_list().empty());
    EXPECT_EQ(mode_of(file()), 0600u);
    EXPECT_TRUE(store.apply_action(OwnerHistoryAction::watch(owner, "v", 5)));
}

TEST_F(StoreFixture, OpenFailuresRequireRecoveryAndLeaveTheFileAlone)
{
    struct Case {
        char const* name;
        std::function<void(fs::path const&)> make;
        std::string error; // empty: Automerge's own load error
        bool needs_root { false };
    };
    // Each case builds something at the history path that opening must refuse. The expected error
    // is either a fixed message or, when empty, the Automerge load error.
    std::vector<Case> cases = {
        { "symbolic link", [&](fs::path const& path) {
             vexa::testing::write_text(path.parent_path() / "target", "not read");
             fs::create_symlink(path.parent_path() / "target", path);
         },
            "history target is not a regular file" },
        { "directory", [](fs::path const& path) { fs::create_directories(path); }, "history target is not a regular file" },
        { "FIFO", [](fs::path const& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "history target is not a regular file" },
        { "another owner", [](fs::path const& path) {
             vexa::testing::write_text(path, "x");
             // chown to another uid only succeeds as root, which is why this case sets needs_root
             // and is skipped for other users.
             ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
         },
            "history file is not owned by the current user", true },
        { "over 4 MiB", [](fs::path const& path) { vexa::testing::write_text(path, std::string(HistoryStore::max_file_bytes + 1, 'x')); },
            "history file exceeds size limit" },
        { "exactly 4 MiB passes the size checks and fails to load", [](fs::path const& path) { vexa::testing::write_text(path, std::string(HistoryStore::max_file_bytes, 'x')); }, "" },
        { "corrupt", [](fs::path const& path) { vexa::testing::write_text(path, "not an automerge document"); }, "" },
    };
    // Every case starts from a fresh kaso tree, so one case's leftovers cannot change what the
    // next open sees.
    for (auto const& c : cases) {
        if (c.needs_root && ::geteuid() != 0)
            continue;
        fs::remove_all(scratch.path() / "kaso");
        fs::create_directories(file().parent_path());
        c.make(file());
        // Records the path's type and, for regular files only, its bytes, so the test can later
        // prove opening changed neither. A FIFO is not read, since reading it would block with no
        // writer.
        auto before_status = fs::symlink_status(file()).type();
        auto before_bytes = fs::is_regular_file(fs::symlink_status(file())) ? vexa::testing::read_text(file()) : std::string();

        LogCapture log("vexa::history_store");
        auto store = open();
        EXPECT_TRUE(store.needs_recovery()) << c.name;
        EXPECT_FALSE(store.is_persistent()) << c.name;
        ASSERT_TRUE(store.recovery_error()) << c.name;
        if (!c.error.empty()) {
            EXPECT_EQ(*store.recovery_error(), c.error) << c.name;
        } else {
            // For the two load-failure cases the test only asks that the error mention "magic",
            // rather than matching Automerge's full message.
            EXPECT_NE(store.recovery_error()->find("magic"), std::string::npos) << c.name << ": " << *store.recovery_error();
        }
        auto text = log.text();
        EXPECT_NE(text.find("warning owner history recovery required; refusing to overwrite existing store path="), std::string::npos) << c.name << ": " << text;
        // The warning carries the recovery error in the form kaso::debug_text gives it.
        EXPECT_NE(text.find(kaso::debug_text(*store.recovery_error())), std::string::npos) << c.name;

        // Every later action fails to save and is rolled back.
        EXPECT_FALSE(store.apply_action(OwnerHistoryAction::watch(owner, "v", 5))) << c.name;
        // The failed action is rolled back, so the list stays empty rather than showing the
        // unsaved watch.
        EXPECT_TRUE(store.history_list().empty()) << c.name;
        EXPECT_NE(log.text().find("could not persist owner-local Vexa history error=\"owner history persistence is disabled pending recovery\""), std::string::npos) << c.name;

        EXPECT_EQ(fs::symlink_status(file()).type(), before_status) << c.name;
        // For a symbolic link, before_bytes is empty because symlink_status is not a regular file.
        // The link's target is therefore checked separately below to show it was never written
        // through.
        if (!before_bytes.empty()) {
            EXPECT_EQ(vexa::testing::read_text(file()), before_bytes) << c.name;
        }
        if (std::string(c.name) == "symbolic link") {
            EXPECT_EQ(vexa::testing::read_text(file().parent_path() / "target"), "not read");
        }
    }
}

// Builds a document whose uncompressed save is exactly max_file_bytes, to prove the size limit is
// inclusive.
TEST_F(StoreFixture, DocumentOfExactlyTheSizeLimitOpens)
{
    // An uncompressed save grows byte for byte with the mutation id: find the length that makes
    // the file exactly 4 MiB.
    auto saved_with = [](size_t length) {
        automerge::Document document;
        OwnerHistoryAction action = OwnerHistoryAction::SetEntry { .video_id = "v", .watched_at_ms = 7, .present = true,
            .mutation_id = std::string(length, 'm') };
        EXPECT_TRUE(vexa::dispatch_history_action_with_context(document, action, action.dispatch_context()));
        return document.save_uncompressed();
    };
    // Starts 200 bytes short of the limit to leave room for the document's own overhead.
    size_t length = HistoryStore::max_file_bytes - 200;
    auto bytes = saved_with(length);
    for (int step = 0; step < 8 && bytes.size() != HistoryStore::max_file_bytes; ++step) {
        // Corrects the id length by however far the last save missed. If a length gives a file 150
        // bytes too large, the next length is 150 shorter. The loop gives up after eight tries,
        // and the assertion below then fails.
        length = length + HistoryStore::max_file_bytes - bytes.size();
        bytes = saved_with(length);
    }
    ASSERT_EQ(bytes.size(), HistoryStore::max_file_bytes);
    vexa::testing::write_text(file(), std::string(bytes.begin(), bytes.end()));

    auto store = open();
    // On failure, the recovery error is printed to explain why the exact-limit file was refused.
    EXPECT_TRUE(store.is_persistent()) << store.recovery_error().value_or("");
    EXPECT_EQ(list_of(store), (std::vector<std::pair<std::string, uint64_t>> { { "v", 7 } }));
}

TEST_F(StoreFixture, UninspectablePathDisablesPersistence)
{
    // The history directory is a regular file: the file's status cannot be read (not a directory).
    vexa::testing::write_text(file().parent_path(), "in the way");
    LogCapture log("vexa::history_store");
    auto store = open();
    // A path whose status cannot be read is handled like a refused file. Recovery is required,
    // persistence is off, and the blocking file is left as it was.
    EXPECT_TRUE(store.needs_recovery());
    EXPECT_FALSE(store.is_persistent());
    EXPECT_NE(log.text().find("could not inspect owner history store; persistence disabled path="), std::string::npos) << log.text();
    // The recovery error carries the operating system's message for the failed status call.
    EXPECT_EQ(store.recovery_error(), std::optional<std::string>("Not a directory (os error 20)"));
    EXPECT_FALSE(store.apply_action(OwnerHistoryAction::watch(owner, "v", 5)));
    EXPECT_EQ(vexa::testing::read_text(file().parent_path()), "in the way");
}

TEST(HistoryStoreMemory, ActionsApplyAndNothingIsWritten)
{
    ScratchDirectory scratch("vexa-history-memory");
    // With no directory, open_in gives a store that is neither persistent nor waiting for
    // recovery.
    auto store = HistoryStore::open_in(std::string(owner), std::nullopt);
    EXPECT_FALSE(store.is_persistent());
    EXPECT_FALSE(store.needs_recovery());
    EXPECT_TRUE(store.apply_action(OwnerHistoryAction::watch(owner, "a", 10)));
    // The clear at 20 hides "a", watched at 10. "b", watched at 30 after the clear, stays visible.
    EXPECT_TRUE(store.apply_action(OwnerHistoryAction::clear_all(owner, 20)));
    EXPECT_TRUE(store.apply_action(OwnerHistoryAction::watch(owner, "b", 30)));
    EXPECT_EQ(list_of(store), (std::vector<std::pair<std::string, uint64_t>> { { "b", 30 } }));
    // persist() reports success even though the store has nowhere to write.
    EXPECT_TRUE(store.persist());
    auto memory = HistoryStore::in_memory();
    EXPECT_TRUE(memory.apply_action(OwnerHistoryAction::watch(owner, "a", 10)));
    // Neither store wrote anything into the scratch directory.
    EXPECT_TRUE(fs::is_empty(scratch.path()));
}

TEST_F(StoreFixture, FailedWriteRollsTheDocumentBack)
{
    auto store = open();
    ASSERT_TRUE(store.apply_action(OwnerHistoryAction::watch(owner, "kept", 10)));
    // Snapshots the heads and saved bytes before the failing action, so the rollback can be
    // checked byte for byte.
    auto saved = store.document().save();
    auto heads = store.document().heads();
    // Something that is not a history file takes the file's place: it must not be overwritten.
    fs::remove(file());
    fs::create_directories(file() / "inside");

    LogCapture log("vexa::history_store");
    EXPECT_FALSE(store.apply_action(OwnerHistoryAction::watch(owner, "lost", 20)));
    EXPECT_NE(log.text().find("warning could not persist owner-local Vexa history error="), std::string::npos) << log.text();
    // After the failed save the document's heads and saved bytes equal the snapshot, so the
    // rejected watch left no trace in the document itself.
    EXPECT_EQ(store.document().heads(), heads);
    EXPECT_EQ(store.document().save(), saved);
    EXPECT_EQ(list_of(store), (std::vector<std::pair<std::string, uint64_t>> { { "kept", 10 } }));
    // The directory that took the file's place is still there.
    EXPECT_TRUE(fs::is_directory(file() / "inside"));

    // Once the path is free again, writing resumes from the rolled-back state.
    fs::remove_all(file());
    EXPECT_TRUE(store.apply_action(OwnerHistoryAction::watch(owner, "next", 30)));
    // The reopened file holds "next" and "kept" but not "lost", which shows the failed watch was
    // removed from the document, not just hidden.
    EXPECT_EQ(list_of(open()), (std::vector<std::pair<std::string, uint64_t>> { { "next", 30 }, { "kept", 10 } }));
}

TEST_F(StoreFixture, RefusedDispatchIsLoggedAndChangesNothing)
{
    auto store = open();
    LogCapture log("vexa::history_store");
    // A mutation id that is not UTF-8 cannot be written as JSON.
    EXPECT_FALSE(store.apply_action(OwnerHistoryAction::SetEntry { .video_id = "v", .watched_at_ms = 5, .present = true, .mutation_id = "bad\xff" }));
    auto text = log.text();
    EXPECT_NE(text.find("warning refused owner-local Vexa history action error="), std::string::npos) << text;
    EXPECT_NE(text.find("could not encode owner history entry: "), std::string::npos) << text;
    // The store was opened on a missing file and nothing was accepted, so the file is never
    // created.
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(StoreFixture, BatchSavesOnceAndRollsBackWhole)
{
    auto store = open();
    std::vector<OwnerHistoryAction> batch = {
        OwnerHistoryAction::watch(owner, "a", 1),
        OwnerHistoryAction::watch(owner, "b", 2),
        OwnerHistoryAction::LegacyMigrationComplete {},
    };
    ASSERT_TRUE(store.apply_actions(batch));
    // The reopened file lists entries newest first by watch time.
    EXPECT_EQ(list_of(open()), (std::vector<std::pair<std::string, uint64_t>> { { "b", 2 }, { "a", 1 } }));
    // LegacyMigrationComplete sets a flag stored in the document itself, so it survives a reopen.
    EXPECT_TRUE(vexa::read_legacy_migration_flag(open().document()));

    auto file_before = vexa::testing::read_text(file());
    // The first action is valid and the second cannot be encoded. The whole batch must fail
    // together.
    std::vector<OwnerHistoryAction> failing = {
        OwnerHistoryAction::watch(owner, "c", 3),
        OwnerHistoryAction::SetEntry { .video_id = "d", .watched_at_ms = 4, .present = true, .mutation_id = "bad\xff" },
    };
    EXPECT_FALSE(store.apply_actions(failing));
    // "c" is absent even though its own action was valid, and the file keeps its bytes, so the
    // valid part of a failing batch is neither kept in memory nor saved.
    EXPECT_EQ(list_of(store), (std::vector<std::pair<std::string, uint64_t>> { { "b", 2 }, { "a", 1 } }));
    EXPECT_EQ(vexa::testing::read_text(file()), file_before);
}

TEST_F(StoreFixture, CompactionKeepsNewestEntriesRemovalsOneClearAndTheFlag)
{
    auto store = open();
    std::vector<OwnerHistoryAction> batch;
    // Ten old entries with long mutation ids push the document past 512 KiB; fifty newer ones
    // are what compaction keeps.
    for (int i = 0; i < 10; ++i)
        batch.push_back(OwnerHistoryAction::SetEntry { .video_id = fmt::format("old{:02}", i), .watched_at_ms = 2000u + i, .present = true,
            .mutation_id = random_hex(120000, i) });
    for (int i = 0; i < 50; ++i)
        batch.push_back(OwnerHistoryAction::watch(owner, fmt::format("new{:02}", i), 5000u + i));
    batch.push_back(OwnerHistoryAction::remove(owner, "removed", 4000));
    // "hidden" is watched at 1000, before the clears at 1200 and 1500, so compaction drops it.
    batch.push_back(OwnerHistoryAction::watch(owner, "hidden", 1000));
    batch.push_back(OwnerHistoryAction::clear_all(owner, 1500));
    batch.push_back(OwnerHistoryAction::clear_all(owner, 1200));
    batch.push_back(OwnerHistoryAction::LegacyMigrationComplete {});
    // Records the actor id, to check that compaction starts a new document under a new actor.
    auto before_actor = store.document().actor_id();
    ASSERT_TRUE(store.apply_actions(batch));

    auto const& document = store.document();
    EXPECT_LT(document.save().size(), HistoryStore::compaction_threshold);
    EXPECT_NE(document.actor_id(), before_actor);
    auto history = vexa::owner_history_map(document);
    auto entries = vexa::resolved_entries(document, history);
    // The old entries (2000–2009) are newer than the clears but older than the fifty "new" ones
    // (5000–5049), so only the fifty newest live entries are kept. The removal of "removed" at
    // 4000 is kept as well, giving 51.
    EXPECT_EQ(entries.size(), 51u); // fifty live, one removal
    auto live = vexa::live_entries(document);
    ASSERT_EQ(live.size(), 50u);
    EXPECT_EQ(live.front().video_id, "new49");
    EXPECT_EQ(live.back().video_id, "new00");
    // The kept entry still carries the mutation id that watch built, in the form
    // owner:watch:video:time.
    EXPECT_EQ(live.front().record.mutation_id, fmt::format("{}:watch:new49:5049", owner));
    auto removal = vexa::resolve_entry(document, *vexa::map_at(document, *history, "entries"), "removed");
    ASSERT_TRUE(removal);
    EXPECT_FALSE(removal->present);
    auto clears = *vexa::map_at(document, *history, "clears");
    // The two clears at 1200 and 1500 are folded into one key named for the later time.
    EXPECT_EQ(*document.keys(clears), (std::vector<std::string> { "compacted-clear:1500" }));
    EXPECT_EQ(vexa::latest_clear_ms(document, history), 1500u);
    EXPECT_TRUE(vexa::read_legacy_migration_flag(document));
    // What is on disk is the compacted document.
    EXPECT_EQ(list_of(open()).size(), 50u);
}

// Six 200000-digit ids make a document as large as in the test above, but the batch holds no clear
// and no migration flag.
TEST_F(StoreFixture, CompactionWithoutClearsWritesNone)
{
    auto store = open();
    std::vector<OwnerHistoryAction> batch;
    for (int i = 0; i < 6; ++i)
        batch.push_back(OwnerHistoryAction::SetEntry { .video_id = fmt::format("v{}", i), .watched_at_ms = 100u + i, .present = true,
            .mutation_id = random_hex(200000, 100 + i) });
    ASSERT_TRUE(store.apply_actions(batch));
    auto history = vexa::owner_history_map(store.document());
    ASSERT_TRUE(history);
    // With no clears, compaction writes no clears map at all, rather than an empty one. All six
    // entries survive, being fewer than fifty.
    EXPECT_FALSE(vexa::map_at(store.document(), *history, "clears"));
    EXPECT_FALSE(vexa::read_legacy_migration_flag(store.document()));
    EXPECT_EQ(vexa::live_entries(store.document()).size(), 6u);
}

TEST_F(StoreFixture, DocumentOverTheSizeLimitIsNotWritten)
{
    auto store = open();
    ASSERT_TRUE(store.apply_action(OwnerHistoryAction::watch(owner, "kept", 1)));
    auto file_before = vexa::testing::read_text(file());
    LogCapture log("vexa::history_store");
    // Random hex deflates to about half: this stays above 4 MiB even after compaction.
    EXPECT_FALSE(store.apply_action(OwnerHistoryAction::SetEntry { .video_id = "huge", .watched_at_ms = 2, .present = true,
        .mutation_id = random_hex(10 << 20, 7) }));
    EXPECT_NE(log.text().find("could not persist owner-local Vexa history error=\"history store exceeds its size limit\""), std::string::npos) << log.text();
    // The oversized action is rolled back: only "kept" remains, and the file keeps its earlier
    // bytes.
    EXPECT_EQ(list_of(store), (std::vector<std::pair<std::string, uint64_t>> { { "kept", 1 } }));
    EXPECT_EQ(vexa::testing::read_text(file()), file_before);
}

TEST_F(StoreFixture, HistoryListFollowsTheDocument)
{
    auto store = open();
    EXPECT_TRUE(store.history_list().empty());
    for (int i = 0; i < 55; ++i)
        ASSERT_TRUE(store.apply_action(OwnerHistoryAction::watch(owner, fmt::format("v{:02}", i), 100u + i)));
    auto const& list = store.history_list();
    // The list is capped at history_list_length, newest first.
    ASSERT_EQ(list.size(), HistoryStore::history_list_length);
    EXPECT_EQ(list.front().video_id, "v54");
    // Calling history_list() again with no change in between returns the same object, not a
    // rebuilt copy.
    EXPECT_EQ(&store.history_list(), &list);
    ASSERT_TRUE(store.apply_action(OwnerHistoryAction::remove(owner, "v54", 500)));
    EXPECT_EQ(store.history_list().front().video_id, "v53");
    // The clear at 1000 is later than every watch, so the list empties.
    ASSERT_TRUE(store.apply_action(OwnerHistoryAction::clear_all(owner, 1000)));
    EXPECT_TRUE(store.history_list().empty());
}

TEST_F(StoreFixture, InjectedClockNamesTheActions)
{
    auto store = open();
    uint64_t now = 1700000000000;
    // set_clock injects the wall clock in milliseconds. watch_action, remove_action and
    // clear_action stamp their actions with the owner and the clock's current reading.
    store.set_clock([&] { return now; });
    EXPECT_EQ(store.watch_action("v"), OwnerHistoryAction::watch(owner, "v", now));
    now += 5;
    EXPECT_EQ(store.remove_action("v"), OwnerHistoryAction::remove(owner, "v", now));
    EXPECT_EQ(store.clear_action(), OwnerHistoryAction::clear_all(owner, now));

    // A clock before 1970 reads 0: the watch is stored, never shown, and a warning says so.
    now = 0;
    LogCapture log("vexa::history_store");
    ASSERT_TRUE(store.apply_action(store.watch_action("early")));
    EXPECT_NE(log.text().find("will never be shown"), std::string::npos);
    EXPECT_TRUE(store.history_list().empty());
    // The zero-time watch is still in the document's entries, though the list never shows it.
    EXPECT_TRUE(vexa::resolve_entry(store.document(), *vexa::map_at(store.document(), *vexa::owner_history_map(store.document()), "entries"), "early"));
}

namespace {

// A second owner whose history file sits in the same folder as the fixture owner's.
constexpr std::string_view earlier_owner = "user:eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee";

// A history of three watches written under `writer`.
void write_three_watches(fs::path const& data, std::string_view writer)
{
    // The store is destroyed when this function returns, so its writes are finished before the
    // caller opens another store on the folder.
    auto store = HistoryStore::open_in(std::string(writer), data);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(store.apply_action(OwnerHistoryAction::watch(writer, fmt::format("v{}", i), 100u + i)));
}

// What a store holding write_three_watches's history lists, newest first.
std::vector<std::pair<std::string, uint64_t>> const three_watches = { { "v2", 102 }, { "v1", 101 }, { "v0", 100 } };

}

TEST_F(StoreFixture, AMissingFileTakesOverTheFoldersOneOtherHistory)
{
    // Writes another owner's history into the folder while the fixture owner's own file is
    // missing.
    write_three_watches(scratch.path(), earlier_owner);
    auto earlier = HistoryStore::path_for(scratch.path(), earlier_owner);
    auto bytes = vexa::testing::read_text(earlier);

    auto store = open();
    EXPECT_TRUE(store.is_persistent());
    EXPECT_FALSE(store.earlier_histories_folder());
    EXPECT_EQ(list_of(store), three_watches);
    // The earlier history is renamed into place: the new file has the same bytes, and the old path
    // is gone.
    EXPECT_EQ(vexa::testing::read_text(file()), bytes); // renamed, contents untouched
    EXPECT_FALSE(fs::exists(earlier));
    // After the take-over the store writes under its own owner on top of the adopted history.
    ASSERT_TRUE(store.apply_action(OwnerHistoryAction::watch(owner, "v3", 103)));
    EXPECT_EQ(list_of(open()).size(), 4u);
}

TEST_F(StoreFixture, OtherHistoriesThatCannotBeTakenOverAreKeptAndSaidSo)
{
    struct Case {
        char const* name;
        std::function<void(fs::path const& folder)> prepare;
        bool said; // the store names the folder of the earlier histories
    };
    // Builds the file name any owner's history would have in the folder.
    auto history_name = [](std::string_view who) { return vexa::blake3_hex(who) + ".automerge"; };
    Case const cases[] = {
        { "no other history", [](fs::path const& folder) { fs::create_directories(folder); }, false },
        { "two other histories", [&](fs::path const& folder) {
             write_three_watches(scratch.path(), earlier_owner);
             // A copy under a second owner's name leaves two other histories. The store takes over
             // neither and names the folder instead.
             fs::copy_file(folder / history_name(earlier_owner), folder / history_name("user:ffffffffffffffffffffffffffffffff"));
         },
            true },
        { "the other one is a link", [&](fs::path const& folder) {
             write_three_watches(scratch.path(), earlier_owner);
             fs::rename(folder / history_name(earlier_owner), folder / "elsewhere");
             // The earlier history's name now points, through a link, to a moved file. It is not
             // taken over, yet the folder is still named.
             fs::create_symlink(folder / "elsewhere", folder / history_name(earlier_owner));
         },
            true },
        { "only files that are not histories", [&](fs::path const& folder) {
             fs::create_directories(folder);
             // A lock file, a temporary save file and an .automerge name that is not a digest.
             // None counts as a history, so nothing is taken over and no folder is named.
             vexa::testing::write_text(folder / (history_name(earlier_owner) + ".lock"), "");
             vexa::testing::write_text(folder / (history_name(earlier_owner) + ".0123456789abcdef.tmp"), "");
             vexa::testing::write_text(folder / "notes.automerge", "");
         },
            false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(scratch.path() / "kaso");
        auto folder = file().parent_path();
        c.prepare(folder);
        auto names = [&] {
            std::vector<std::string> out;
            for (auto const& entry : fs::directory_iterator(folder))
                out.push_back(entry.path().filename().string());
            std::sort(out.begin(), out.end());
            return out;
        };
        auto before = names();

        auto store = open();
        EXPECT_TRUE(store.is_persistent());
        EXPECT_TRUE(store.history_list().empty());
        // In every case the store opens empty and persistent. The folder is named only where other
        // histories exist that were not taken over.
        EXPECT_EQ(store.earlier_histories_folder(), c.said ? std::optional<fs::path>(folder) : std::nullopt);
        // Comparing sorted listings before and after shows that opening renamed and removed
        // nothing.
        EXPECT_EQ(names(), before); // nothing moved
    }
}

TEST_F(StoreFixture, AnEarlierHistoryWhoseLockIsHeldIsNotTakenOver)
{
    write_three_watches(scratch.path(), earlier_owner);
    auto earlier = HistoryStore::path_for(scratch.path(), earlier_owner);
    // A zero wait makes take_within try the lock once. The lock must be held, as checked next,
    // before the store opens.
    auto held = kaso::platform::FileLock::take_within(earlier, std::chrono::milliseconds(0));
    ASSERT_TRUE(held && *held);
    auto store = open();
    EXPECT_TRUE(fs::exists(earlier));
    EXPECT_TRUE(store.history_list().empty());
    // A history whose lock is held is left in place, and the store names its folder instead of
    // adopting it.
    EXPECT_EQ(store.earlier_histories_folder(), file().parent_path());
}

TEST_F(StoreFixture, AChangedOwnerFileKeepsTheHistoryOnScreen)
{
    // The owner file as a user (or a disk) may change it: its first byte, or a line break added.
    struct Case {
        char const* name;
        std::function<std::string(std::string)> change;
        bool kept_aside;
    };
    Case const cases[] = {
        { "first byte changed", [](std::string text) { text[0] = 'U'; return text; }, true },
        { "line break appended", [](std::string text) { return text + "\n"; }, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(scratch.path() / "kaso");
        // Deriving the first id on a fresh tree leaves the owner file behind, and the case then
        // edits it.
        auto first = vexa::history_owner_id_in(scratch.path()).value();
        write_three_watches(scratch.path(), first);
        auto owner_file = scratch.path() / "kaso" / "vexa" / "history-owner";
        vexa::testing::write_text(owner_file, c.change(vexa::testing::read_text(owner_file)));

        auto second = vexa::history_owner_id_in(scratch.path()).value();
        // Either change to the owner file yields a different owner id.
        EXPECT_NE(second, first);
        auto store = HistoryStore::open_in(second, scratch.path());
        // Under the new id the store still shows the three watches written under the old one, by
        // taking over the lone earlier history.
        EXPECT_EQ(list_of(store), three_watches);
        EXPECT_FALSE(store.earlier_histories_folder());
        size_t aside = 0;
        for (auto const& entry : fs::directory_iterator(owner_file.parent_path()))
            aside += entry.path().filename().string().starts_with("history-owner.damaged-");
        EXPECT_EQ(aside, c.kept_aside ? 1u : 0u);
    }
}


TEST_F(StoreFixture, ChangesMadeWhileTheLockIsHeldShowAtOnceAndAreWrittenInOrderOnceItIsFree)
{
    auto store = open();
    ASSERT_TRUE(store.apply_action(OwnerHistoryAction::watch(owner, "before", 10)));
    auto bytes = vexa::testing::read_text(file());

    // HeldLock holds the history file's lock, as another instance would.
    HeldLock held(file());
    // The store waits for no one: each change is taken, shown, and pending.
    ASSERT_TRUE(store.apply_action(OwnerHistoryAction::watch(owner, "a", 20)));
    ASSERT_TRUE(store.apply_action(OwnerHistoryAction::watch(owner, "b", 30)));
    ASSERT_TRUE(store.apply_action(OwnerHistoryAction::remove(owner, "before", 40)));
    EXPECT_TRUE(store.has_pending());
    EXPECT_EQ(list_of(store), (std::vector<std::pair<std::string, uint64_t>> { { "b", 30 }, { "a", 20 } }));
    // While the lock is held, write_pending leaves the changes pending and the file's bytes
    // untouched.
    store.write_pending();
    EXPECT_TRUE(store.has_pending());
    EXPECT_EQ(vexa::testing::read_text(file()), bytes);

    // Another instance writes first once the lock is free; ours go on top of its change.
    held.release();
    // Once released, another instance writes "theirs" (25) first.
    auto other = open();
    ASSERT_TRUE(other.apply_action(OwnerHistoryAction::watch(owner, "theirs", 25)));
    // The pending changes are then written on top of it. The result interleaves both: "b" 30,
    // "theirs" 25, "a" 20, and "before" removed. The store's own list also shows "theirs", so it
    // took in the other instance's change.
    store.write_pending();
    EXPECT_FALSE(store.has_pending());
    // Nothing was given up, so take_unsaved has nothing to return.
    EXPECT_TRUE(store.take_unsaved().empty());
    auto expected = std::vector<std::pair<std::string, uint64_t>> { { "b", 30 }, { "theirs", 25 }, { "a", 20 } };
    EXPECT_EQ(list_of(open()), expected);
    EXPECT_EQ(list_of(store), expected);
}

TEST_F(StoreFixture, APendingChangeIsWrittenBeforeTheNextOneOnceTheLockIsFree)
{
    auto store = open();
    HeldLock held(file());
    ASSERT_TRUE(store.apply_action(OwnerHistoryAction::watch(owner, "first", 10)));
    held.release();
    // With the lock now free, this apply first writes the pending watch and then the removal.
    // Nothing is left pending.
    ASSERT_TRUE(store.apply_action(OwnerHistoryAction::remove(owner, "first", 20)));
    EXPECT_FALSE(store.has_pending());
    auto reopened = open();
    auto entries = *vexa::map_at(reopened.document(), *vexa::owner_history_map(reopened.document()), "entries");
    auto record = vexa::resolve_entry(reopened.document(), entries, "first");
    ASSERT_TRUE(record);
    // The reopened document resolves "first" as removed, so the two changes reached the file in
    // the order they were made.
    EXPECT_FALSE(record->present); // the removal came after the watch
}

TEST_F(StoreFixture, PendingChangesAreGivenUpAfterTenSeconds)
{
    auto store = open();
    ASSERT_TRUE(store.apply_action(OwnerHistoryAction::watch(owner, "kept", 5)));
    auto bytes = vexa::testing::read_text(file());
    uint64_t now = 1000;
    // set_monotonic_clock injects the clock that times how long each pending change has waited, in
    // milliseconds.
    store.set_monotonic_clock([&] { return now; });

    HeldLock held(file());
    // "a" is applied at 1000 and "b" at 7000.
    ASSERT_TRUE(store.apply_action(OwnerHistoryAction::watch(owner, "a", 10)));
    now += 6000;
    ASSERT_TRUE(store.apply_action(OwnerHistoryAction::watch(owner, "b", 20)));
    now += 3999;
    // At 10999, "a" has waited 9999 ms, one short of the limit, so nothing is given up.
    store.write_pending();
    EXPECT_TRUE(store.take_unsaved().empty());

    LogCapture log("vexa::history_store");
    now += 1; // "a" waited 10 s
    // At 11000, "a" has waited exactly 10000 ms and is given up. "b" has waited only 4000 and
    // stays pending.
    store.write_pending();
    // The given-up change is handed back once through take_unsaved and removed from the store's
    // list.
    EXPECT_EQ(store.take_unsaved(), std::vector<OwnerHistoryAction> { OwnerHistoryAction::watch(owner, "a", 10) });
    EXPECT_TRUE(store.take_unsaved().empty()); // taken once
    EXPECT_EQ(list_of(store), (std::vector<std::pair<std::string, uint64_t>> { { "b", 20 }, { "kept", 5 } }));
    EXPECT_NE(log.text().find("warning could not persist owner-local Vexa history error=\"the history file stayed locked by another instance for 10 s\""),
        std::string::npos)
        << log.text();

    now += 6000;
    // At 17000, "b" has waited 10000 ms and is given up too, leaving nothing pending and the file
    // as it was before the lock was taken.
    store.write_pending();
    EXPECT_EQ(store.take_unsaved(), std::vector<OwnerHistoryAction> { OwnerHistoryAction::watch(owner, "b", 20) });
    EXPECT_FALSE(store.has_pending());
    EXPECT_EQ(list_of(store), (std::vector<std::pair<std::string, uint64_t>> { { "kept", 5 } }));
    EXPECT_EQ(vexa::testing::read_text(file()), bytes);

    // Once the lock is free, the next change is written as any other.
    held.release();
    ASSERT_TRUE(store.apply_action(OwnerHistoryAction::watch(owner, "c", 30)));
    EXPECT_EQ(list_of(open()), (std::vector<std::pair<std::string, uint64_t>> { { "c", 30 }, { "kept", 5 } }));
}

TEST_F(StoreFixture, AStoreGoingWithChangesPendingWaitsBrieflyForTheLock)
{
    // Let go soon after: the pending change is written as the store goes.
    {
        HeldLock held(file());
        auto store = open();
        // The lock is held, so "late" stays pending in the store.
        ASSERT_TRUE(store.apply_action(OwnerHistoryAction::watch(owner, "late", 10)));
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            held.release();
        });
        { auto going = std::move(store); }
        releaser.join();
    }
    // The change reached the file while the store was being destroyed.
    EXPECT_EQ(list_of(open()), (std::vector<std::pair<std::string, uint64_t>> { { "late", 10 } }));

    // Held throughout: after two seconds the change is logged as not written.
    HeldLock held(file());
    LogCapture log("vexa::history_store");
    {
        auto store = open();
        ASSERT_TRUE(store.apply_action(OwnerHistoryAction::watch(owner, "lost", 20)));
    }
    auto text = log.text();
    EXPECT_NE(text.find("warning owner-local Vexa history changes were not written changes="), std::string::npos) << text;
    EXPECT_NE(text.find("lost"), std::string::npos) << text;
    held.release();
    // The file still holds only "late"; "lost" never reached it.
    EXPECT_EQ(list_of(open()), (std::vector<std::pair<std::string, uint64_t>> { { "late", 10 } }));
}
