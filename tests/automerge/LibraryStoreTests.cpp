// The library document store (kaso/actions/LibraryStore): its file, its lock, other instances
// writing beside it, and changes that wait for the lock.

#include <fmt/format.h>

#include "automerge/Document.h"
#include "automerge/Transaction.h"
#include "kaso/actions/ChangeReplay.h"
#include "kaso/actions/LibraryStore.h"
#include "kaso/platform/FileLock.h"
#include "tests/FailingWrites.h"
#include "tests/HeldLock.h"
#include "tests/automerge/LibraryTestSupport.h"
#include "tests/automerge/Support.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <gtest/gtest.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace library_test;
using vexa::testing::FailingWrites;
using vexa::testing::HeldLock;

namespace {

// Opening at a path whose folders do not exist creates nothing and gives no notice. The first
// successful dispatch creates the folders and the file, with mode 0600 on the file and 0700 on its
// folder, and a store reopened from it dumps the same.
TEST(LibraryStore, FirstDispatchCreatesTheFileOwnerOnly)
{
    TemporaryDirectory directory;
    auto path = directory.path() / "kaso" / "vexa" / "library.automerge";
    auto store = LibraryStore::open_at(path);
    EXPECT_FALSE(store.notice().has_value());
    EXPECT_FALSE(fs::exists(path));
    TestAction action([](Transaction& transaction) { return put_like(transaction, "v1", true); });
    ASSERT_TRUE(store.dispatch(action, encoded()).has_value());
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(mode_of(path.parent_path()), 0700u);
    auto reopened = LibraryStore::open_at(path);
    EXPECT_EQ(test::dump(reopened.document()), test::dump(store.document()));
}

TEST(LibraryStore, AnUnreadableFileIsKeptAsideAndTheUserTold)
{
    TemporaryDirectory directory;
    auto path = directory.path() / "library.automerge";
    // Bytes that are not a document at all, so loading fails on open.
    std::vector<uint8_t> garbage { 'n', 'o', 't', ' ', 'a', 'u', 't', 'o', 'm', 'e', 'r', 'g', 'e' };
    test::write_file(path, garbage);
    // The unreadable file is renamed to a name starting with "library.automerge.unreadable-" in
    // the same folder, byte for byte. The original name is freed, and the store starts from an
    // empty root map.
    auto store = LibraryStore::open_at(path);
    ASSERT_TRUE(store.notice().has_value());
    EXPECT_NE(store.notice()->find("kept aside in"), std::string::npos) << *store.notice();
    EXPECT_FALSE(fs::exists(path));
    size_t kept = 0;
    for (auto const& entry : fs::directory_iterator(directory.path())) {
        if (entry.path().filename().string().starts_with("library.automerge.unreadable-")) {
            EXPECT_EQ(test::read_file(entry.path()), garbage);
            ++kept;
        }
    }
    // Exactly one kept-aside copy; a second one would mean the file was copied rather than moved.
    EXPECT_EQ(kept, 1u);
    EXPECT_TRUE(store.document().keys(ROOT).value().empty());
}

TEST(LibraryStore, AnUnsupportedDocumentIsKeptAsideUntouched)
{
    TemporaryDirectory directory;
    auto path = directory.path() / "library.automerge";
    // The fixture's bytes must survive somewhere in the folder unchanged; the loop accepts any
    // file name, so it does not tell the original name from a kept-aside one.
    auto list_document = test::read_file(test::fixtures_dir() / "unsupported_list.automerge");
    test::write_file(path, list_document);
    auto store = LibraryStore::open_at(path);
    ASSERT_TRUE(store.notice().has_value());
    EXPECT_NE(store.notice()->find("kept aside in"), std::string::npos) << *store.notice();
    bool found = false;
    for (auto const& entry : fs::directory_iterator(directory.path()))
        found |= test::read_file(entry.path()) == list_document;
    EXPECT_TRUE(found);
}

// Each case sets up a folder layout. The notice must equal its template with only the path's
// parent folder filled in. The templates hold a single {}, so neither the file name nor the error
// text can appear in them.
TEST(LibraryStore, ItsNoticesNameTheFolderButNoFileNorError)
{
    // The file's name, the name it was kept under and the error stay in the log.
    struct Case {
        char const* name;
        std::function<fs::path(fs::path const&)> prepare; // the library's path in the folder given
        char const* notice;                                // with the folder's place
    };
    Case const cases[] = {
        { "not a library",
            [](fs::path const& folder) {
                test::write_file(folder / "library.automerge", std::vector<uint8_t> { 'n', 'o', 't' });
                return folder / "library.automerge";
            },
            "The library file could not be read; it was kept aside in {} and a new library was started." },
        { "a file where its folder should be",
            [](fs::path const& folder) {
                test::write_file(folder / "data", std::vector<uint8_t> { 1 });
                return folder / "data" / "library.automerge";
            },
            "The library file in {} could not be inspected; changes to the library will not be saved." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        auto path = c.prepare(directory.path());
        auto store = LibraryStore::open_at(path);
        // fmt::runtime is needed because the format string comes from the table at run time, not
        // from a literal.
        EXPECT_EQ(store.notice(), fmt::format(fmt::runtime(c.notice), path.parent_path().string()));
    }
}

TEST(LibraryStore, AFailedWriteRestoresTheDocument)
{
    TemporaryDirectory directory;
    // The parent of the file is a regular file, so no write can succeed.
    test::write_file(directory.path() / "blocker", std::vector<uint8_t> { 1 });
    auto store = LibraryStore::open_at(directory.path() / "blocker" / "library.automerge");
    // Saved bytes taken before the dispatch. The change is applied in memory first, so after the
    // failed write the store must undo it back to exactly these bytes.
    auto saved = store.document().save();
    TestAction action([](Transaction& transaction) { return put_like(transaction, "v1", true); });
    auto outcome = store.dispatch(action, encoded());
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(store.document().save(), saved);
}

// A store with no path still accepts the dispatch and records it as one change.
TEST(LibraryStore, InMemoryStoreNeverWrites)
{
    auto store = LibraryStore::in_memory();
    TestAction action([](Transaction& transaction) { return put_like(transaction, "v1", true); });
    ASSERT_TRUE(store.dispatch(action, encoded()).has_value());
    EXPECT_FALSE(store.path().has_value());
    EXPECT_EQ(store.document().change_count(), 1u);
}

TEST(LibraryStore, TwoInstancesKeepEachOthersChanges)
{
    // Both from a missing file and from one both loaded: each write merges what the other wrote.
    for (bool existing : { false, true }) {
        SCOPED_TRACE(existing ? "existing file" : "no file yet");
        TemporaryDirectory directory;
        auto path = directory.path() / "library.automerge";
        if (existing) {
            auto first = LibraryStore::open_at(path);
            ASSERT_TRUE(first.dispatch(like("v0"), encoded()).has_value());
        }
        auto one = LibraryStore::open_at(path);
        auto two = LibraryStore::open_at(path);
        ASSERT_TRUE(one.dispatch(like("v1"), encoded()).has_value());
        ASSERT_TRUE(two.dispatch(like("v2"), encoded()).has_value());
        // Store two never dispatched v1. It sees v1 because its write merged the file that store
        // one had written.
        EXPECT_EQ(liked_in(two.document(), "v1"), true); // merged before saving
        ASSERT_TRUE(one.dispatch(like("v3"), encoded()).has_value());

        auto reopened = LibraryStore::open_at(path);
        EXPECT_FALSE(reopened.notice().has_value());
        for (auto const* video : { "v1", "v2", "v3" })
            EXPECT_EQ(liked_in(reopened.document(), video), true) << video;
        // liked_in gives nullopt for a key that is absent; v0 exists only in the case where a
        // first store wrote it.
        EXPECT_EQ(liked_in(reopened.document(), "v0"), existing ? std::optional<bool>(true) : std::nullopt);
    }
}

// After the first write, the lock file exists beside the library with mode 0600.
TEST(LibraryStore, WritesHoldALockFileThatIsNeverReplaced)
{
    TemporaryDirectory directory;
    auto path = directory.path() / "library.automerge";
    auto lock_path = directory.path() / "library.automerge.lock";
    auto store = LibraryStore::open_at(path);
    ASSERT_TRUE(store.dispatch(like("v1"), encoded()).has_value());
    struct stat first {};
    ASSERT_EQ(::stat(lock_path.c_str(), &first), 0);
    EXPECT_EQ(first.st_mode & 0777, 0600u);

    // While another instance holds the lock, a change does not wait for it: it shows, it is
    // pending, and it is written once the lock is free.
    int held = ::open(lock_path.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    // flock locks belong to an open file description, so this separate open conflicts with the
    // store's own flock even inside one process.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    auto outcome = store.dispatch(like("v2"), encoded());
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->pending);
    EXPECT_EQ(liked_in(store.document(), "v2"), true);
    // With the lock still held, write_pending must leave the change pending rather than block.
    store.write_pending();
    EXPECT_TRUE(store.has_pending());
    ::flock(held, LOCK_UN);
    ::close(held);
    store.write_pending();
    EXPECT_FALSE(store.has_pending());

    struct stat second {};
    ASSERT_EQ(::stat(lock_path.c_str(), &second), 0);
    // The same inode before and after the writes shows the lock file was kept in place, not
    // recreated or renamed over.
    EXPECT_EQ(first.st_ino, second.st_ino);
    EXPECT_EQ(liked_in(LibraryStore::open_at(path).document(), "v2"), true);
}

// Each case makes the dispatch fail in a different way. Afterwards the heads, the in-memory save
// and the file's bytes must all equal what they were just before.
TEST(LibraryStore, AFailedDispatchLeavesHeadsAndFileBytesUnchanged)
{
    struct Case {
        char const* name;
        std::function<void(fs::path const&)> before; // what happens to the file before the dispatch
        bool refuses;                                // the action itself refuses
    };
    std::vector<uint8_t> const garbage { 'n', 'o', 't', ' ', 'a', ' ', 'l', 'i', 'b', 'r', 'a', 'r', 'y' };
    Case const cases[] = {
        { "refused by the action", [](fs::path const&) { }, true },
        // Another instance left a file that cannot be read: it is not overwritten.
        { "unreadable file of another instance", [&](fs::path const& path) { fs::remove(path); test::write_file(path, garbage); }, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        auto path = directory.path() / "library.automerge";
        auto store = LibraryStore::open_at(path);
        ASSERT_TRUE(store.dispatch(like("v1"), encoded()).has_value());
        c.before(path);
        auto bytes = test::read_file(path);
        auto heads = store.document().heads();
        auto saved = store.document().save();
        // The action does write v2 before returning its error, so the store has to undo a change
        // that was really applied; TRY would return early only if the put itself failed.
        TestAction refusing([](Transaction& transaction) -> kaso::ErrorOr<void> {
            TRY(put_like(transaction, "v2", true));
            return kaso::make_error("this Vexa action is not accepted by the shared document");
        });
        auto outcome = c.refuses ? store.dispatch(refusing, encoded()) : store.dispatch(like("v2"), encoded());
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(store.document().heads(), heads);
        EXPECT_EQ(store.document().save(), saved);
        EXPECT_EQ(test::read_file(path), bytes);
    }
}

// In every case v0 is written first by a throwaway store, then "store" is opened on that file.
// Only the OwnWrite and MergedWrite cases add v1, written by the store itself or by a second
// instance.
TEST(LibraryStore, AFailedWriteRestoresTheDocumentWhereverItCameFrom)
{
    // What the store holds before the change whose write fails: the restore point is made from
    // the file it loaded, its own last write, or (after another instance wrote) the merge.
    enum class Origin { LoadedFile, OwnWrite, MergedWrite };
    struct Case {
        char const* name;
        Origin origin;
    };
    Case const cases[] = {
        { "loaded from the file", Origin::LoadedFile },
        { "after its own write", Origin::OwnWrite },
        { "after merging another instance's write", Origin::MergedWrite },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        auto path = directory.path() / "library.automerge";
        ASSERT_TRUE(LibraryStore::open_at(path).dispatch(like("v0"), encoded()).has_value());
        auto store = LibraryStore::open_at(path);
        std::optional<LibraryStore> other;
        if (c.origin == Origin::OwnWrite) {
            ASSERT_TRUE(store.dispatch(like("v1"), encoded()).has_value());
        }
        if (c.origin == Origin::MergedWrite) {
            other.emplace(LibraryStore::open_at(path));
            ASSERT_TRUE(other->dispatch(like("v1"), encoded()).has_value());
        }
        // The document as the failing dispatch finds it, after any merge.
        auto const& expected = other ? other->document() : store.document();
        auto heads = expected.heads();
        auto content = test::dump(expected);
        // The actor is recorded too, so the test can check the restore keeps it rather than
        // starting under a new actor.
        auto actor = store.document().actor_id();
        auto bytes = test::read_file(path);

        {
            // While this object is in scope, the dispatch is expected to fail with a message
            // containing "was not saved"; it is gone before the next dispatch.
            FailingWrites failing;
            auto outcome = store.dispatch(like("v2"), encoded());
            ASSERT_FALSE(outcome.has_value());
            EXPECT_NE(outcome.error().message.find("was not saved"), std::string::npos) << outcome.error().message;
        }
        EXPECT_EQ(store.document().heads(), heads);
        EXPECT_EQ(test::dump(store.document()), content);
        EXPECT_EQ(liked_in(store.document(), "v2"), std::nullopt);
        EXPECT_EQ(store.document().actor_id(), actor);
        EXPECT_EQ(test::read_file(path), bytes);

        // Once writes work again, the next change is written on top of the restored document.
        ASSERT_TRUE(store.dispatch(like("v3"), encoded()).has_value());
        auto reopened = LibraryStore::open_at(path);
        EXPECT_EQ(test::dump(reopened.document()), test::dump(store.document()));
        EXPECT_EQ(liked_in(reopened.document(), "v2"), std::nullopt);
        EXPECT_EQ(liked_in(reopened.document(), "v3"), true);
        // v1 is missing only in the LoadedFile case, where no store dispatched it.
        EXPECT_EQ(liked_in(reopened.document(), "v1"), c.origin == Origin::LoadedFile ? std::nullopt : std::optional<bool>(true));
    }
}

// Points the data directory at a folder of its own for one test.
class DataHome {
public:
    explicit DataHome(fs::path const& path)
    {
        if (char const* old = std::getenv("XDG_DATA_HOME"))
            m_old = old;
        ::setenv("XDG_DATA_HOME", path.c_str(), 1);
    }
    ~DataHome()
    {
        if (m_old)
            ::setenv("XDG_DATA_HOME", m_old->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }

private:
    // Empty when the variable was unset, which is different from being set to an empty string.
    std::optional<std::string> m_old;
};

TEST(LibraryStore, TheApplicationIdNamesTheFolder)
{
    TemporaryDirectory directory;
    DataHome home(directory.path());
    auto path = LibraryStore::default_path("org.example.notes");
    ASSERT_TRUE(path.has_value());
    // Traced: "org.example.notes" gives <data home>/example/notes/library.automerge. The first
    // dotted part does not appear in the path, and each later part becomes one folder.
    EXPECT_EQ(*path, directory.path() / "example" / "notes" / "library.automerge");

    auto store = LibraryStore::open("org.example.notes");
    EXPECT_EQ(store.path(), directory.path() / "example" / "notes" / "library.automerge");
    EXPECT_FALSE(store.notice().has_value());
}

TEST(LibraryStore, AnIdThatNamesNoFolderKeepsTheLibraryInMemoryAndSaysSo)
{
    TemporaryDirectory directory;
    DataHome home(directory.path());
    // An id with two dots in a row, for which default_path returns nothing.
    EXPECT_FALSE(LibraryStore::default_path("io..vexa").has_value());

    auto store = LibraryStore::open("io..vexa");
    EXPECT_FALSE(store.path().has_value());
    ASSERT_TRUE(store.notice().has_value());
    EXPECT_NE(store.notice()->find("will not be saved"), std::string::npos) << *store.notice();
    TestAction action([](Transaction& transaction) { return put_like(transaction, "v1", true); });
    ASSERT_TRUE(store.dispatch(action, encoded()).has_value());
    // The dispatch succeeds in memory, and the data home stays empty: no folder and no file were
    // made.
    EXPECT_TRUE(fs::is_empty(directory.path()));
}



// An ActionContext with only its label set. The tests below use the label to tell given-up changes
// apart.
ActionContext labelled(std::string label) { return ActionContext { .label = std::move(label), .resource_id = {}, .resource_title = {} }; }

TEST(ChangeReplay, AChangeIsMadeAgainInTheMapsAnotherCopyShows)
{
    Document ours;
    // The op count before the transaction marks where this change's ops begin, so writes_since
    // sees only them.
    auto before = ours.store().ops().size();
    {
        auto transaction = *Transaction::open(ours);
        ASSERT_TRUE(put_like(transaction, "v1", true));
        transaction.commit();
    }
    // The writes come back as path, key and value. Map creations carry no value, as the expected
    // list shows.
    auto writes = writes_since(ours, before);
    std::vector<PathWrite> expected = {
        { {}, "vexa", std::nullopt },
        { { "vexa" }, "likes", std::nullopt },
        { { "vexa", "likes" }, "v1", ScalarValue::boolean(true) },
    };
    EXPECT_EQ(writes, expected);

    // A copy that made its own maps meanwhile: the like lands in them, beside its own.
    Document theirs;
    {
        auto transaction = *Transaction::open(theirs);
        ASSERT_TRUE(put_like(transaction, "v0", true));
        transaction.commit();
    }
    auto vexa = theirs.get(ROOT, "vexa").value()->object;
    {
        auto transaction = *Transaction::open(theirs);
        ASSERT_TRUE(replay_writes(transaction, writes));
        transaction.commit();
    }
    // Replaying reuses the "vexa" map this copy already had (the same ObjId) instead of making a
    // second one.
    EXPECT_EQ(theirs.get(ROOT, "vexa").value()->object, vexa);
    EXPECT_EQ(liked_in(theirs, "v0"), true);
    EXPECT_EQ(liked_in(theirs, "v1"), true);

    // A copy whose "vexa" holds a text: a map takes its place, as the writer would put one.
    Document odd;
    ASSERT_TRUE(odd.put(ROOT, "vexa", ScalarValue::str("not a map")));
    {
        auto transaction = *Transaction::open(odd);
        ASSERT_TRUE(replay_writes(transaction, writes));
        transaction.commit();
    }
    EXPECT_EQ(liked_in(odd, "v1"), true);
}

// Both stores open before any file exists. One's dispatches stay pending in memory while the lock
// is held, and no file appears.
TEST(LibraryStore, ChangesMadeWhileTheLockIsHeldGoOnTopOfWhatAnotherInstanceWrote)
{
    // No file yet: both instances make the "vexa" and "likes" maps of their own.
    TemporaryDirectory directory;
    auto path = directory.path() / "library.automerge";
    auto one = LibraryStore::open_at(path);
    auto two = LibraryStore::open_at(path);
    HeldLock held(path);
    for (auto const* video : { "v1", "v2" }) {
        auto outcome = one.dispatch(like(video), encoded());
        ASSERT_TRUE(outcome.has_value());
        EXPECT_TRUE(outcome->pending);
    }
    EXPECT_EQ(liked_in(one.document(), "v1"), true);
    EXPECT_FALSE(fs::exists(path));

    held.release();
    // Two writes while one still has changes pending. One's write_pending must then merge two's
    // file and put v1 and v2 on top of v3, giving up nothing.
    auto theirs = two.dispatch(like("v3"), encoded());
    ASSERT_TRUE(theirs.has_value());
    EXPECT_FALSE(theirs->pending);
    one.write_pending();
    EXPECT_FALSE(one.has_pending());
    EXPECT_TRUE(one.take_unsaved().empty());

    auto reopened = LibraryStore::open_at(path);
    for (auto const* video : { "v1", "v2", "v3" })
        EXPECT_EQ(liked_in(reopened.document(), video), true) << video;
    EXPECT_EQ(test::dump(one.document()), test::dump(reopened.document()));
}

TEST(LibraryStore, APendingChangeIsWrittenBeforeTheNextOne)
{
    TemporaryDirectory directory;
    auto path = directory.path() / "library.automerge";
    auto store = LibraryStore::open_at(path);
    HeldLock held(path);
    ASSERT_TRUE(store.dispatch(like("v1"), encoded()).has_value());
    held.release();
    TestAction unlike([](Transaction& transaction) { return put_like(transaction, "v1", false); });
    // The store writes its pending v1 before this unlike. The file ends with false, so the later
    // change wins.
    auto outcome = store.dispatch(unlike, encoded());
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->pending);
    EXPECT_FALSE(store.has_pending());
    EXPECT_EQ(liked_in(LibraryStore::open_at(path).document(), "v1"), false);
}

TEST(LibraryStore, PendingChangesAreGivenUpAfterTenSeconds)
{
    TemporaryDirectory directory;
    auto path = directory.path() / "library.automerge";
    auto store = LibraryStore::open_at(path);
    ASSERT_TRUE(store.dispatch(like("kept"), encoded()).has_value());
    auto bytes = test::read_file(path);
    // The store reads time through this clock, so the test moves "now" by hand. The steps below
    // show its unit is milliseconds, with a limit of 10000.
    uint64_t now = 1000;
    store.set_monotonic_clock([&] { return now; });

    HeldLock held(path);
    // Each given-up change comes back with the action as it was dispatched.
    auto const encoded_v1 = EncodedAction::from_text(encoded().kind, R"({"SetVideoLiked":{"video_id":"v1","liked":true}})");
    auto const encoded_v2 = EncodedAction::from_text(encoded().kind, R"({"SetVideoLiked":{"video_id":"v2","liked":true}})");
    ASSERT_TRUE(store.dispatch(like("v1"), encoded_v1, labelled("Like v1")).has_value());
    now += 6000;
    ASSERT_TRUE(store.dispatch(like("v2"), encoded_v2, labelled("Like v2")).has_value());
    // v1 was dispatched at 1000 and it is now 10999, an age of 9999, so nothing is given up yet.
    now += 3999;
    store.write_pending();
    EXPECT_TRUE(store.take_unsaved().empty());

    // At 11000, v1's age reaches exactly 10000. It alone is given up, returned with its label,
    // reason, encoded action and ETIMEDOUT, and taken out of the document. v2 (dispatched at 7000)
    // stays.
    now += 1;
    store.write_pending();
    using Unsaved = std::vector<LibraryStore::UnsavedChange>;
    std::string const reason = "the library file stayed locked by another instance for 10 s";
    EXPECT_EQ(store.take_unsaved(), (Unsaved { { "Like v1", reason, encoded_v1, ETIMEDOUT } }));
    EXPECT_EQ(liked_in(store.document(), "v1"), std::nullopt);
    EXPECT_EQ(liked_in(store.document(), "v2"), true);
    EXPECT_EQ(liked_in(store.document(), "kept"), true);

    // At 17000, v2 too reaches an age of 10000. With both given up, nothing is pending, and the
    // file still holds its bytes from before the lock was taken.
    now += 6000;
    store.write_pending();
    EXPECT_EQ(store.take_unsaved(), (Unsaved { { "Like v2", reason, encoded_v2, ETIMEDOUT } }));
    EXPECT_FALSE(store.has_pending());
    EXPECT_EQ(liked_in(store.document(), "v2"), std::nullopt);
    EXPECT_EQ(test::read_file(path), bytes);

    held.release();
    // After the lock frees, a new dispatch writes normally. The given-up v1 never reaches the
    // file.
    ASSERT_TRUE(store.dispatch(like("v3"), encoded()).has_value());
    auto reopened = LibraryStore::open_at(path);
    EXPECT_EQ(liked_in(reopened.document(), "v3"), true);
    EXPECT_EQ(liked_in(reopened.document(), "v1"), std::nullopt);
}

TEST(LibraryStore, AStoreGoingWithChangesPendingWaitsBrieflyForTheLock)
{
    TemporaryDirectory directory;
    auto path = directory.path() / "library.automerge";
    {
        HeldLock held(path);
        auto store = LibraryStore::open_at(path);
        ASSERT_TRUE(store.dispatch(like("late"), encoded()).has_value());
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            held.release();
        });
        { auto going = std::move(store); }
        releaser.join();
    }
    EXPECT_EQ(liked_in(LibraryStore::open_at(path).document(), "late"), true);

    HeldLock held(path);
    {
        // This time the lock stays held until after the store is destroyed, so its wait ends with
        // "lost" not written.
        auto store = LibraryStore::open_at(path);
        ASSERT_TRUE(store.dispatch(like("lost"), encoded(), labelled("Like lost")).has_value());
    }
    held.release();
    EXPECT_EQ(liked_in(LibraryStore::open_at(path).document(), "lost"), std::nullopt);
}


TEST(LibraryStore, LeftoverTemporariesAreRemovedUnderTheLockOnly)
{
    TemporaryDirectory directory;
    auto path = directory.path() / "library.automerge";
    ASSERT_TRUE(LibraryStore::open_at(path).dispatch(like("v1"), encoded()).has_value());
    auto leftovers = [&] {
        // Two names of the form library.automerge.<16 hex digits>.tmp.
        for (auto const* name : { "library.automerge.0123456789abcdef.tmp", "library.automerge.fedcba9876543210.tmp" })
            test::write_file(directory.path() / name, std::vector<uint8_t> { 'x' });
    };
    auto names = [&] {
        std::vector<std::string> out;
        for (auto const& entry : fs::directory_iterator(directory.path()))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    // A name outside that form must survive every sweep.
    test::write_file(directory.path() / "library.automerge.notes.tmp", std::vector<uint8_t> { 'n' }); // not a temporary of ours
    auto kept = names();

    // Opening with the lock free: swept at once.
    leftovers();
    // With the lock free, opening removes both leftovers at once.
    auto store = LibraryStore::open_at(path);
    EXPECT_EQ(names(), kept);
    EXPECT_EQ(liked_in(store.document(), "v1"), true);

    // Opening while another instance holds the lock (it may be writing one of them): left
    // alone, also by a change made meanwhile, and swept once this store holds the lock.
    leftovers();
    HeldLock held(path);
    // Opened while another holder has the lock: the leftovers stay, even after a change is made,
    // until write_pending runs with the lock freed.
    auto later = LibraryStore::open_at(path);
    ASSERT_TRUE(later.dispatch(like("v2"), encoded()).has_value());
    EXPECT_TRUE(later.has_pending());
    EXPECT_EQ(names().size(), kept.size() + 2);
    held.release();
    later.write_pending();
    EXPECT_FALSE(later.has_pending());
    EXPECT_EQ(names(), kept);
}

TEST(LibraryStore, AFileOfAnotherUserIsLeftUntouched)
{
    // Only root can change a file's owner, so the test is skipped for other users.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to give a file to another user";
    TemporaryDirectory directory;
    auto path = directory.path() / "library.automerge";
    ASSERT_TRUE(LibraryStore::open_at(path).dispatch(like("v1"), encoded()).has_value());
    // Gives the file to uid and gid 65534, so it belongs to someone other than the root user that
    // runs the test.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    auto bytes = test::read_file(path);

    // The store does not read the file and disables saving. Its dispatches fail, and the file's
    // bytes and owner stay as they were.
    auto store = LibraryStore::open_at(path);
    EXPECT_EQ(store.notice(), std::optional<std::string>("The library file belongs to another user. Changes to the library will not be saved."));
    EXPECT_TRUE(store.persistence_disabled());
    EXPECT_EQ(liked_in(store.document(), "v1"), std::nullopt); // not read
    EXPECT_FALSE(store.dispatch(like("v2"), encoded()).has_value());
    EXPECT_EQ(test::read_file(path), bytes);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    size_t entries = 0;
    for ([[maybe_unused]] auto const& entry : fs::directory_iterator(directory.path()))
        ++entries;
    EXPECT_EQ(entries, 2u); // the file and its lock, nothing moved aside
}

}
