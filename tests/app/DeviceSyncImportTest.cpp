// What a frame does with the device-sync worker: the first frame asks for one pass, and the
// payloads peers sent are imported into the library document and the owner-local history, once.

#include <gtest/gtest.h>

#include <filesystem>

#include "automerge/Document.h"
#include "kaso/actions/LibraryStore.h"
#include "src/app/AppState.h"
#include "tests/history/Support.h"

namespace fs = std::filesystem;
using kaso::actions::LibraryStore;
using vexa::AppState;
using vexa::DeviceSyncCommand;
using vexa::DeviceSyncUpdate;
using vexa::OwnerHistory;

namespace {

// The same owner names the history file in the scratch directory, so a second state opened with it
// finds what the first wrote.
constexpr char const* owner = "user:test";

// The worker's far ends of the handle's queues, held by the test.
struct WorkerEnds {
    kaso::Receiver<DeviceSyncCommand> commands;
    kaso::Sender<DeviceSyncUpdate> updates;

    // Plays a peer's payload arriving; the update queue is unbounded, so the send must report
    // `Sent`.
    void pulled(vexa::sync::SyncPayload payload) { ASSERT_EQ(updates.try_send({ DeviceSyncUpdate::Pulled { std::move(payload) } }), kaso::SendResult::Sent); }
    // Drains every queued command and counts only `SyncNow`; other commands are discarded, so a
    // second call returns 0 unless a new request came since.
    std::size_t sync_requests()
    {
        std::size_t count = 0;
        while (auto command = commands.try_receive())
            count += std::holds_alternative<DeviceSyncCommand::SyncNow>(command->value) ? 1 : 0;
        return count;
    }
};

// Members initialize in declaration order: the scratch directory exists before `state` opens
// history in it, and `state` exists before `connect` installs the handle on it.
class DeviceSyncFrame : public ::testing::Test {
protected:
    vexa::testing::ScratchDirectory scratch { "vexa-device-sync-frame" };
    LibraryStore library { LibraryStore::in_memory() };
    AppState state { owner, OwnerHistory::open_in(owner, scratch.path()) };
    WorkerEnds worker = connect();

    WorkerEnds connect()
    {
        auto [command_sender, command_receiver] = kaso::bounded_queue<DeviceSyncCommand>(vexa::sync::device_sync_command_capacity);
        auto [update_sender, update_receiver] = kaso::unbounded_queue<DeviceSyncUpdate>();
        // The handle starts with an empty status; the test keeps the worker's ends.
        state.set_device_sync(vexa::DeviceSyncHandle(std::move(command_sender), std::move(update_receiver), {}));
        return { std::move(command_receiver), std::move(update_sender) };
    }
    void frame()
    {
        // Each frame gets the in-memory library's document and store, so imported subscriptions
        // land in `library.document()`.
        kaso::ui::SyncContext context { &library.document(), 0, &library };
        state.run_frame(context, nullptr);
    }
    automerge::Document const& history_document() { return state.history().store().document(); }
};

// Subscriptions hold one channel padded with spaces, its mobile address and an off-site address;
// history repeats video "one". Expected after import: one channel and two videos.
vexa::sync::SyncPayload device_payload()
{
    return { { " https://www.youtube.com/@devchannel ", "https://m.youtube.com/@devchannel", "https://example.com/@elsewhere" },
        { "https://www.youtube.com/watch?v=one", "https://www.youtube.com/watch?v=two", "https://www.youtube.com/watch?v=one" } };
}

}

TEST_F(DeviceSyncFrame, PulledItemsShowInTheFrameThatTakesThemAndOnlyOnce)
{
    frame();
    // The first frame asks for exactly one pass.
    EXPECT_EQ(worker.sync_requests(), 1u);
    (void)state.take_structure_dirty();

    worker.pulled(device_payload());
    frame();
    // The import marked the structure dirty, so the next take reports true.
    EXPECT_TRUE(state.take_structure_dirty());
    EXPECT_EQ(state.model().subscriptions, std::vector<std::string> { "https://www.youtube.com/@devchannel" });
    EXPECT_EQ(state.model().history, (std::vector<std::string> { "https://www.youtube.com/watch?v=one", "https://www.youtube.com/watch?v=two" }));
    EXPECT_FALSE(state.model().history_notice.has_value());
    // Importing pulled items asks for no further pass.
    EXPECT_EQ(worker.sync_requests(), 0u);

    // The device's next pass brings the same items: neither document changes again.
    auto const library_heads = library.document().heads();
    // Heads before the repeat; unchanged heads afterwards show no new change was committed to
    // either document.
    auto const history_heads = history_document().heads();
    worker.pulled(device_payload());
    frame();
    EXPECT_EQ(library.document().heads(), library_heads);
    EXPECT_EQ(history_document().heads(), history_heads);
    EXPECT_FALSE(state.take_structure_dirty());

    // What was imported is in the history file: a new application on it lists the same.
    AppState again { owner, OwnerHistory::open_in(owner, scratch.path()) };
    // A fresh state on the same history file lists the same videos, so the import was written to
    // disk, not only held in memory.
    kaso::ui::SyncContext context { &library.document(), 0, &library };
    again.run_frame(context, nullptr);
    EXPECT_EQ(again.model().history, state.model().history);
}

TEST_F(DeviceSyncFrame, AFailedHistoryWriteLeavesItsNoticeAndKeepsTheSubscriptions)
{
    frame();
    // A directory at the history file's own path makes writing it fail.
    fs::create_directories(vexa::HistoryStore::path_for(scratch.path(), owner)); // no file can be written there
    worker.pulled(device_payload());
    frame();
    // The notice is the failure template filled with the reason.
    EXPECT_EQ(state.model().history_notice, fmt::format(fmt::runtime(OwnerHistory::save_failed_notice), "the history file could not be written"));
    EXPECT_TRUE(state.model().history.empty());
    // The failed write leaves no change in the history document.
    EXPECT_TRUE(history_document().heads().empty());
    // The library import does not depend on the history write.
    EXPECT_EQ(state.model().subscriptions, std::vector<std::string> { "https://www.youtube.com/@devchannel" });
}
