// The operations the runtime hands the application: the contract check, what each one does and
// the notices it leaves. Nothing here starts a worker that could leave the process.

#include <gtest/gtest.h>

#include "kaso/ui/Clipboard.h"
#include "src/actions/VexaOperation.h"
#include "src/app/AppState.h"
#include "src/app/LaunchStates.h"
#include "src/app/Operations.h"
#include "src/app/SyncRequest.h"

using kaso::actions::EncodedAction;
using kaso::ui::Clipboard;
using vexa::Route;
using vexa::VexaOperation;

namespace {

// The two declared operation types these tests pass. TheDeclaredTypesOfTheOperations expects every
// operation's own type to be 1 or 2, so the flip below always produces a mismatched contract.
constexpr uint8_t plain = 1;
constexpr uint8_t presenting = 2;

// Each operation travels as its JSON text under the kind "vexa.operation". A different kind such
// as "vexa.action" is not taken as an application operation at all.
EncodedAction encoded(VexaOperation const& operation) { return EncodedAction::from_text("vexa.operation", operation.to_json_text()); }

// The sample catalogue on Home, with one known playlist, and the fetch worker's queues held
// here so no worker thread starts.
struct App {
    // The owner id the fixture state is built for.
    vexa::AppState state { "user:test" };
    kaso::Receiver<vexa::WorkerRequest> requests;
    kaso::Sender<vexa::WorkerMessage> results;

    // The fetch worker is attached before navigating to Home, and the history is memory-only so no
    // file is touched. The structure-dirty flag is drained last so that each test sees only what
    // its own operation sets.
    App()
    {
        // The queues use the worker's own capacities. The fixture keeps the request receiver and
        // the result sender so the worker's ends stay connected without a thread behind them.
        auto [request_sender, request_receiver] = kaso::bounded_queue<vexa::WorkerRequest>(vexa::FetchWorker::request_capacity);
        auto [result_sender, result_receiver] = kaso::bounded_queue<vexa::WorkerMessage>(vexa::FetchWorker::result_capacity);
        state.set_fetch_worker(vexa::FetchWorker::over_queues(std::move(request_sender), std::move(result_receiver)));
        requests = std::move(request_receiver);
        results = std::move(result_sender);
        state.set_history(vexa::OwnerHistory::in_memory());
        state.navigate_to_launch_route(Route::home());
        vexa::Playlist playlist;
        playlist.id = "pl_known";
        playlist.title = "Known playlist";
        state.model().upsert_playlist(playlist);
        (void)state.take_structure_dirty();
    }

    // The outcome has two layers. An empty outer optional means the operation is not the
    // application's; the inner value holds either success or an error with a message.
    kaso::ui::OperationOutcome run(VexaOperation const& operation, uint8_t declared) { return state.execute_operation(declared, encoded(operation)); }
    // Runs with the operation's own type and expects it done.
    void done(VexaOperation const& operation)
    {
        // The declared type is the one the operation reports for itself, so a failure here means
        // the operation itself failed, not the contract check.
        auto outcome = run(operation, operation.operation_type_number());
        ASSERT_TRUE(outcome.has_value());
        ASSERT_TRUE(outcome->has_value()) << outcome->error().message;
    }
    // The newest notice the page shows ("" for none).
    std::string notice_on(Route const& page) const
    {
        auto shown = state.model().notices_on(page);
        // Only the front entry is read; this helper treats it as the newest.
        return shown.empty() ? "" : shown.front();
    }
};

// Every operation, one of each variant.
std::vector<VexaOperation> every_operation()
{
    // Fifteen values, one per variant. The ids used are ones the fixture state knows: OpenVideo
    // with "vid_solder" and OpenChannel with "ch_orbit" navigate in the cases below, and
    // "pl_known" is upserted by App. So every accepted run completes.
    return {
        VexaOperation::TogglePlayback {},
        VexaOperation::ToggleSidebar {},
        VexaOperation::Share { "vid_solder" },
        VexaOperation::Navigate { Route::trending() },
        VexaOperation::OpenVideo { "vid_solder" },
        VexaOperation::OpenChannel { "ch_orbit" },
        VexaOperation::OpenPlaylist { "pl_known" },
        VexaOperation::Download { "vid_solder" },
        VexaOperation::PairDevice { "invite" },
        VexaOperation::SyncDevices {},
        VexaOperation::ApproveDevice { "peer" },
        VexaOperation::RevokeDevice { "peer" },
        VexaOperation::RecordHistory { "vid_solder" },
        VexaOperation::RemoveHistory { "vid_solder" },
        VexaOperation::ClearHistory {},
    };
}

}

TEST(ExecuteOperation, EveryOperationRunsUnderItsOwnTypeAndIsRefusedUnderTheOther)
{
    for (auto const& operation : every_operation()) {
        SCOPED_TRACE(operation.to_json_text());
        uint8_t own = operation.operation_type_number();
        // Whichever of the two types the operation owns, the other one is passed.
        uint8_t other = own == plain ? presenting : plain;

        // A fresh App for the refusal and another for the acceptance, so neither run sees what the
        // other changed.
        App refused;
        // Notices are copied before the run so the refusal can be shown to add none.
        auto notices = refused.state.model().notices;
        auto outcome = refused.run(operation, other);
        ASSERT_TRUE(outcome.has_value());
        ASSERT_FALSE(outcome->has_value());
        EXPECT_EQ(outcome->error().message, "Vexa operation kind does not match its declared contract");
        EXPECT_EQ(refused.state.model().route, Route::home());
        EXPECT_EQ(refused.state.model().notices, notices);
        // The rail is compared with that of a freshly built App, which shows the refusal left the
        // layout as constructed.
        EXPECT_EQ(refused.state.layout().rail(), App().state.layout().rail());
        // A refused operation must not mark the structure dirty.
        EXPECT_FALSE(refused.state.take_structure_dirty());

        App accepted;
        accepted.done(operation);
        // Every accepted operation marks the structure dirty, including those whose only effect is
        // a notice.
        EXPECT_TRUE(accepted.state.take_structure_dirty());
    }
}

TEST(ExecuteOperation, TheDeclaredTypesOfTheOperations)
{
    std::vector<std::pair<std::string, uint8_t>> seen;
    for (auto const& operation : every_operation())
        seen.emplace_back(operation.variant_name(), operation.operation_type_number());
    // Display toggles, navigation and opening items are presenting (2). Share, download, device
    // and history operations are plain (1).
    std::vector<std::pair<std::string, uint8_t>> expected { { "TogglePlayback", 2 }, { "ToggleSidebar", 2 }, { "Share", 1 },
        { "Navigate", 2 }, { "OpenVideo", 2 }, { "OpenChannel", 2 }, { "OpenPlaylist", 2 }, { "Download", 1 }, { "PairDevice", 1 },
        { "SyncDevices", 1 }, { "ApproveDevice", 1 }, { "RevokeDevice", 1 }, { "RecordHistory", 1 }, { "RemoveHistory", 1 },
        { "ClearHistory", 1 } };
    EXPECT_EQ(seen, expected);
}

TEST(ExecuteOperation, OtherKindsAndTypeZeroAreNotTheApplicationsAndBadPayloadsAreErrors)
{
    App app;
    // Type zero is not claimed by the application: no outcome rather than an error, and the route
    // is unchanged.
    EXPECT_EQ(app.run(VexaOperation::Navigate { Route::trending() }, 0), std::nullopt);
    // The right type with another action kind is likewise left unhandled.
    EXPECT_EQ(app.state.execute_operation(presenting, EncodedAction::from_text("vexa.action", "\"ToggleSidebar\"")), std::nullopt);
    EXPECT_EQ(app.state.model().route, Route::home());

    // Each payload fails to decode into an operation: truncated JSON, unknown variant names, or a
    // known variant with missing or misshaped fields. Each must give a non-empty error.
    for (auto payload : { "{", "\"Watch\"", "{\"Navigate\":{\"route\":\"Search\"}}", "{\"OpenVideo\":{}}", "\"Teleport\"" }) {
        SCOPED_TRACE(payload);
        auto outcome = app.state.execute_operation(presenting, EncodedAction::from_text("vexa.operation", payload));
        ASSERT_TRUE(outcome.has_value());
        ASSERT_FALSE(outcome->has_value());
        EXPECT_FALSE(outcome->error().message.empty());
        // A decoding error must be distinguishable from the contract-mismatch message.
        EXPECT_NE(outcome->error().message, vexa::operation_contract_mismatch);
    }
    EXPECT_EQ(app.state.model().route, Route::home());
    // None of the failed decodes navigated or dirtied the structure.
    EXPECT_FALSE(app.state.take_structure_dirty());
}

TEST(ExecuteOperation, OpeningKnownItemsNavigatesAndUnknownOnesLeaveANotice)
{
    // A table of operations with the route and page notice each should leave. Unknown ids stay on
    // Home and explain themselves there.
    struct Case {
        VexaOperation operation;
        Route route;       // where the application is afterwards
        char const* notice; // the newest notice of that page afterwards ("" for none)
    };
    Case const cases[] {
        { VexaOperation::Navigate { Route::search("cats") }, Route::search("cats"), "" },
        { VexaOperation::OpenVideo { "vid_solder" }, Route::watch("vid_solder"), "" },
        { VexaOperation::OpenVideo { "vid_gone" }, Route::home(), "That video is no longer available" },
        { VexaOperation::OpenChannel { "ch_orbit" }, Route::channel("ch_orbit"), "" },
        { VexaOperation::OpenChannel { "ch_gone" }, Route::home(), "That creator is no longer available" },
        { VexaOperation::OpenPlaylist { "pl_known" }, Route::playlist("pl_known"), "" },
        { VexaOperation::OpenPlaylist { "pl_gone" }, Route::home(), "That playlist is no longer available" },
        { VexaOperation::Download { "vid_solder" }, Route::home(), "Downloads are unavailable for vid_solder: no storage capability" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.operation.to_json_text());
        App app;
        app.done(c.operation);
        EXPECT_EQ(app.state.model().route, c.route);
        EXPECT_EQ(app.notice_on(c.route), c.notice);
        // Notices land on their page. The model's general notice list stays empty in every case.
        EXPECT_TRUE(app.state.model().notices.empty());
        // Only a route change pushes onto the back stack. An operation that stays on Home, such as
        // a refused open or a Download, pushes nothing.
        bool moved = !(c.route == Route::home());
        EXPECT_EQ(app.state.navigation().back_stack.size(), moved ? 1u : 0u);
    }
}

TEST(ExecuteOperation, OpeningHidesTheRailOfANarrowWindow)
{
    App app;
    // A width of 500 counts as narrow here: the rail starts hidden, and toggle_nav shows it so the
    // test can watch opening hide it again.
    app.state.layout().set_viewport(500, 800);
    app.state.layout().toggle_nav();
    ASSERT_TRUE(app.state.layout().nav_visible());
    app.done(VexaOperation::OpenVideo { "vid_solder" });
    EXPECT_FALSE(app.state.layout().nav_visible());
}

TEST(ExecuteOperation, ToggleSidebarAndTogglePlaybackFlipTheirState)
{
    App app;
    // At 1280 wide the rail is visible without any toggle.
    app.state.layout().set_viewport(1280, 800);
    ASSERT_TRUE(app.state.layout().nav_visible());
    app.done(VexaOperation::ToggleSidebar {});
    EXPECT_FALSE(app.state.layout().nav_visible());
    app.done(VexaOperation::ToggleSidebar {});
    EXPECT_TRUE(app.state.layout().nav_visible());

    // A synthesized engine lets the demo clip open and play without real media.
    app.state.player()->set_engine(kaso::media::MediaEngine::create_synthesized());
    ASSERT_TRUE(app.state.player()->open(vexa::launch_state::demo_clip_address));
    bool before = app.state.player()->is_playing();
    app.done(VexaOperation::TogglePlayback {});
    EXPECT_NE(app.state.player()->is_playing(), before);
    // After each toggle, the model's playing flag mirrors the player.
    EXPECT_EQ(app.state.model().playing, app.state.player()->is_playing());
    app.done(VexaOperation::TogglePlayback {});
    EXPECT_EQ(app.state.player()->is_playing(), before);
    EXPECT_EQ(app.state.model().playing, before);
}

TEST(ExecuteOperation, ShareCopiesTheShortLinkOrSaysTheCopyFailed)
{
    // The clipboard is in-memory under test, so set_text and text do not touch the desktop.
    ASSERT_FALSE(Clipboard::uses_desktop());
    // The expected link is the short-link host followed by the video id.
    auto link = "https://" + vexa::ServiceSettings::standard().short_link_host + "/vid_solder";
    EXPECT_EQ(vexa::share_link("vid_solder"), link);
    EXPECT_EQ(vexa::ServiceSettings::standard().short_link_host, "youtu.be");

    App app;
    ASSERT_TRUE(Clipboard::set_text("before"));
    app.done(VexaOperation::Share { "vid_solder" });
    EXPECT_EQ(Clipboard::text(), link);
    EXPECT_EQ(app.notice_on(Route::home()), "Link copied: " + link); // where it was asked for

    ASSERT_TRUE(Clipboard::set_text("before"));
    // A refusing in-memory clipboard keeps its old text. The operation still counts as done and
    // reports the failure as a notice. The flag is reset straight after so later tests copy
    // normally.
    Clipboard::set_in_memory_refuses(true);
    app.done(VexaOperation::Share { "vid_solder" });
    Clipboard::set_in_memory_refuses(false);
    EXPECT_EQ(Clipboard::text(), "before");
    EXPECT_EQ(app.notice_on(Route::home()), "Could not copy the link: " + link);
}

namespace {

// The device-sync handle in front of a stand-in worker whose command queue the test holds.
struct DeviceWorker {
    kaso::Receiver<vexa::DeviceSyncCommand> commands;
    kaso::Sender<vexa::DeviceSyncUpdate> updates;

    explicit DeviceWorker(vexa::AppState& state)
    {
        // The command queue is bounded by the device-sync capacity, so the tests can fill it;
        // updates are unbounded. The test keeps the command receiver and the update sender.
        auto [command_sender, command_receiver] = kaso::bounded_queue<vexa::DeviceSyncCommand>(vexa::sync::device_sync_command_capacity);
        auto [update_sender, update_receiver] = kaso::unbounded_queue<vexa::DeviceSyncUpdate>();
        state.set_device_sync(vexa::DeviceSyncHandle(std::move(command_sender), std::move(update_receiver), {}));
        commands = std::move(command_receiver);
        updates = std::move(update_sender);
    }
};

// Renders a command as a comparable line. Any alternative other than SyncNow, Pair and Approve is
// rendered as a revoke.
std::string describe(vexa::DeviceSyncCommand const& command)
{
    using Command = vexa::DeviceSyncCommand;
    return std::visit(
        [](auto const& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Command::SyncNow>)
                return fmt::format("sync {} subscriptions, {} watched", value.payload.subscriptions.size(), value.payload.history.size());
            else if constexpr (std::is_same_v<T, Command::Pair>)
                return fmt::format("pair \"{}\"", value.invite_text());
            else if constexpr (std::is_same_v<T, Command::Approve>)
                return "approve " + value.peer_id;
            else
                return "revoke " + value.peer_id;
        },
        command.value);
}

}

TEST(ExecuteOperation, DeviceOperationsQueueTheirCommandsInOrder)
{
    App app;
    DeviceWorker worker(app.state);
    // The sync payload expected is built from the model before any command runs.
    auto expected_sync = vexa::build_sync_request(app.state.model());
    // Invite text is passed on exactly, surrounding spaces kept, and an empty invite is still
    // queued.
    app.done(VexaOperation::PairDevice { "  invite text " });
    app.done(VexaOperation::PairDevice { "" });
    app.done(VexaOperation::SyncDevices {});
    app.done(VexaOperation::ApproveDevice { "peer-a" });
    app.done(VexaOperation::RevokeDevice { "peer-b" });
    EXPECT_TRUE(app.state.model().notices.empty());

    std::vector<std::string> seen;
    // Drains without blocking until the queue is empty. Every SyncNow payload is checked against
    // the expected request.
    while (auto command = worker.commands.try_receive()) {
        if (auto const* sync = std::get_if<vexa::DeviceSyncCommand::SyncNow>(&command->value)) {
            EXPECT_EQ(sync->payload, expected_sync);
        }
        seen.push_back(describe(*command));
    }
    EXPECT_EQ(seen,
        (std::vector<std::string> { "pair \"  invite text \"", "pair \"\"",
            fmt::format("sync {} subscriptions, {} watched", expected_sync.subscriptions.size(), expected_sync.history.size()),
            "approve peer-a", "revoke peer-b" }));
}

TEST(ExecuteOperation, AFullDeviceQueueOrNoWorkerTurnsEachCommandIntoItsNotice)
{
    struct Case {
        VexaOperation operation;
        char const* notice;
    };
    Case const cases[] {
        { VexaOperation::PairDevice { "invite" }, "Device pairing is busy or unavailable" },
        { VexaOperation::SyncDevices {}, "Device sync is busy or unavailable" },
        { VexaOperation::ApproveDevice { "peer" }, "Could not queue device approval" },
        { VexaOperation::RevokeDevice { "peer" }, "Could not queue device revocation" },
    };
    // Filling the queue to capacity with approvals leaves no device notice, since each of them was
    // queued.
    App full;
    DeviceWorker worker(full.state);
    for (size_t i = 0; i < vexa::sync::device_sync_command_capacity; ++i)
        full.done(VexaOperation::ApproveDevice { fmt::format("peer-{}", i) });
    ASSERT_TRUE(full.state.model().device_notices.empty());

    // Told on Settings, beside the device controls, wherever the command was asked for.
    App without_worker; // the sample application's handle has no worker
    for (auto const& c : cases) {
        SCOPED_TRACE(c.notice);
        full.done(c.operation);
        // With the queue full, and with no worker, each command yields the same notice, and it
        // goes to the device notices.
        EXPECT_EQ(full.state.model().device_notices.front(), c.notice);
        without_worker.done(c.operation);
        EXPECT_EQ(without_worker.state.model().device_notices.front(), c.notice);
    }
    EXPECT_TRUE(full.state.model().notices.empty());
    EXPECT_TRUE(full.state.model().page_notices.empty());
    // The eight waiting commands are the ones queued before the queue filled.
    size_t waiting = 0;
    // Drained in order: approvals numbered from zero, one per slot, and nothing from the refused
    // commands.
    while (auto command = worker.commands.try_receive())
        EXPECT_EQ(describe(*command), fmt::format("approve peer-{}", waiting++));
    EXPECT_EQ(waiting, vexa::sync::device_sync_command_capacity);

    // Once a later command is taken the refusals no longer hold and go; Settings' other notices stay.
    std::string const setting = "The setting could not be saved (the disk is full). The page shows what your library holds.";
    // A page notice on Settings that is not about devices, added to show the clearing below is
    // selective.
    full.state.model().push_page_notice(Route::settings(), setting);
    // This sync finds room after the drain. Queuing it clears the device notices and leaves the
    // page notice.
    full.done(VexaOperation::SyncDevices {});
    EXPECT_TRUE(full.state.model().device_notices.empty());
    EXPECT_EQ(full.state.model().page_notices_for(Route::settings()), std::vector<std::string> { setting });
}

TEST(ExecuteOperation, HistoryOperationsChangeTheOwnerLocalList)
{
    App app;
    // Emptied first so the list holds only what these operations add.
    app.state.model().history.clear();
    app.done(VexaOperation::RecordHistory { "vid_solder" });
    app.done(VexaOperation::RecordHistory { "vid_donut" });
    // Each watch is put at the front, so the newest comes first.
    EXPECT_EQ(app.state.model().history, (std::vector<std::string> { "vid_donut", "vid_solder" }));
    app.state.model().history.push_back("vid_donut"); // listed twice
    // Removal drops every occurrence of the id, not just the first.
    app.done(VexaOperation::RemoveHistory { "vid_donut" });
    EXPECT_EQ(app.state.model().history, (std::vector<std::string> { "vid_solder" }));
    app.done(VexaOperation::ClearHistory {});
    EXPECT_TRUE(app.state.model().history.empty());
    // The list is emptied straight away, with no notice added to the model.
    EXPECT_TRUE(app.state.model().notices.empty()); // the operation clears without a confirmation
}
