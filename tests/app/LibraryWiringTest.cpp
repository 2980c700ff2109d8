// The application and the runtime's library store: each library change a user makes is
// dispatched onto the store before its local echo, kept in the file, and read back by a new
// application on the same file; failures leave the document and the file as they were.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "automerge/Document.h"
#include "kaso/actions/LibraryStore.h"
#include "kaso/platform/FileLock.h"
#include "kaso/ui/FrameDriver.h"
#include "src/actions/LibraryReader.h"
#include "src/app/AppState.h"
#include "src/app/VexaApp.h"
#include "src/app/UnsavedReason.h"
#include "tests/FailingWrites.h"
#include "tests/HeldLock.h"
#include "tests/LogCapture.h"
#include "tests/ScratchDirectory.h"

using kaso::actions::LibraryStore;
using vexa::AppState;
using vexa::SegmentCategory;
using vexa::SegmentMode;
using vexa::SettingFlag;
using vexa::UiAction;
using vexa::VexaAction;
using vexa::VexaModel;
namespace fs = std::filesystem;

namespace {

// A folder of the test's own, and the library file's place in it.
struct TemporaryDirectory : vexa::testing::ScratchDirectory {
    TemporaryDirectory()
        : ScratchDirectory("vexa-library-wiring")
    {
    }
    fs::path library() const { return path() / "library.automerge"; }
};

std::vector<char> bytes_of(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void frame(AppState& state, LibraryStore& store)
{
    kaso::ui::SyncContext context { &store.document(), 0, &store };
    state.run_frame(context, nullptr);
}

// A new application on the file, after one frame: what a restart shows.
VexaModel reopened(fs::path const& path)
{
    auto store = LibraryStore::open_at(path);
    AppState state("user:test");
    frame(state, store);
    return state.model();
}

// An application on a library file of the test's own, after its first frame, whose store reads
// the waits for the file's lock from the test's clock (`now`, monotonic ms).
struct ClockedApplication {
    TemporaryDirectory directory;
    LibraryStore store { LibraryStore::open_at(directory.library()) };
    uint64_t now { 0 };
    AppState state { "user:test" };

    ClockedApplication()
    {
        store.set_monotonic_clock([this] { return now; });
        frame(state, store);
    }
};

vexa::Video const& first_video(VexaModel const& model)
{
    EXPECT_FALSE(model.videos.empty());
    return model.videos.front();
}

}

TEST(LibraryWiring, EachLibraryChangeIsKeptAcrossARestart)
{
    struct Case {
        char const* name;
        std::function<UiAction(VexaModel const&)> action;
        std::function<bool(VexaModel const&)> shown; // what the change shows, before and after the restart
    };
    Case const cases[] = {
        { "like", [](VexaModel const& m) { return UiAction::toggle_like(first_video(m).id); },
            [](VexaModel const& m) { return m.is_liked(first_video(m).id); } },
        { "subscription", [](VexaModel const& m) { return UiAction::toggle_subscription(first_video(m).channel_id); },
            [](VexaModel const& m) { return m.is_subscribed(first_video(m).channel_id); } },
        { "autoplay off", [](VexaModel const&) { return UiAction::toggle_setting(uint8_t(SettingFlag::Autoplay)); },
            [](VexaModel const& m) { return !m.settings.autoplay; } },
        { "comments off", [](VexaModel const&) { return UiAction::toggle_setting(uint8_t(SettingFlag::ShowComments)); },
            [](VexaModel const& m) { return !m.settings.show_comments; } },
        { "quality", [](VexaModel const&) { return UiAction::set_quality("480p"); },
            [](VexaModel const& m) { return m.settings.preferred_quality == "480p"; } },
        { "segment mode", [](VexaModel const&) { return UiAction::cycle_segment_mode(uint8_t(SegmentCategory::Intro)); },
            [](VexaModel const& m) { return m.settings.stored_segment_mode(SegmentCategory::Intro) == SegmentMode::Show; } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        auto store = LibraryStore::open_at(directory.library());
        AppState state("user:test");
        frame(state, store);
        bool initially = c.shown(state.model()); // the sample subscribes to some creators

        state.carry_out(c.action(state.model()), &store);
        EXPECT_EQ(c.shown(state.model()), !initially); // the echo
        frame(state, store);
        EXPECT_EQ(c.shown(state.model()), !initially); // the document agrees
        ASSERT_TRUE(fs::exists(directory.library()));
        EXPECT_EQ(c.shown(reopened(directory.library())), !initially);

        // Undone the same way, and kept undone.
        if (std::string_view(c.name) != "quality" && std::string_view(c.name) != "segment mode") {
            state.carry_out(c.action(state.model()), &store);
            EXPECT_EQ(c.shown(reopened(directory.library())), initially);
        }
    }
}

TEST(LibraryWiring, QueueMembershipIsKeptAcrossARestart)
{
    TemporaryDirectory directory;
    auto store = LibraryStore::open_at(directory.library());
    AppState state("user:test");
    auto const& videos = state.model().videos;
    ASSERT_GE(videos.size(), 2u);
    std::string first = videos[0].id, second = videos[1].id;

    EXPECT_TRUE(state.library().dispatch(&store, VexaAction::SetQueueMembership { second, true }));
    EXPECT_TRUE(state.library().dispatch(&store, VexaAction::AddToQueue { first }));
    EXPECT_EQ(reopened(directory.library()).queue, (std::vector<std::string> { first, second })); // the document's key order
    EXPECT_TRUE(state.library().dispatch(&store, VexaAction::SetQueueMembership { second, false }));
    EXPECT_EQ(reopened(directory.library()).queue, std::vector<std::string> { first });
}

TEST(LibraryWiring, SegmentModesCycleFromWhatIsShown)
{
    TemporaryDirectory directory;
    auto store = LibraryStore::open_at(directory.library());
    AppState state("user:test");
    frame(state, store);
    auto cycle = UiAction::cycle_segment_mode(uint8_t(SegmentCategory::Sponsor));
    for (auto expected : { SegmentMode::Show, SegmentMode::Disabled, SegmentMode::Skip }) {
        state.carry_out(cycle, &store);
        frame(state, store);
        EXPECT_EQ(state.model().settings.stored_segment_mode(SegmentCategory::Sponsor), expected);
        EXPECT_EQ(reopened(directory.library()).settings.stored_segment_mode(SegmentCategory::Sponsor), expected);
    }

    // With SponsorBlock off every category shows as disabled: the document gets the mode after
    // that one, while the model cycles the mode it stores.
    state.carry_out(UiAction::toggle_setting(uint8_t(SettingFlag::SponsorBlock)), &store);
    frame(state, store);
    ASSERT_FALSE(state.model().settings.sponsorblock);
    state.carry_out(cycle, &store);
    EXPECT_EQ(vexa::library_snapshot(store.document()).segment_modes[size_t(SegmentCategory::Sponsor)], SegmentMode::Skip);
}

TEST(LibraryWiring, TheDispatchCarriesItsLabelAndProvenance)
{
    auto store = LibraryStore::in_memory();
    AppState state("user:test");
    auto heads = store.document().heads();
    state.carry_out(UiAction::toggle_like(first_video(state.model()).id), &store);
    auto const& record = state.library().host().last_dispatch();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->kind, "vexa.action");
    EXPECT_EQ(record->context.label, "Set video liked");
    EXPECT_EQ(record->context.resource_id, "io.vexa.Vexa");
    EXPECT_EQ(record->context.resource_title, "Vexa");
    EXPECT_EQ(record->heads_before, heads);
    EXPECT_EQ(record->heads_after, store.document().heads());
    EXPECT_NE(record->heads_after, heads);
}

// Makes every later write of the library fail: the file is replaced by one another instance
// would have left unreadable, which a write must merge first.
void break_the_file(TemporaryDirectory const& directory)
{
    fs::remove(directory.library());
    std::ofstream(directory.library(), std::ios::binary) << "not a library";
}

TEST(LibraryWiring, AChangeThatWasNotSavedIsToldOnItsPageAndShownAsTheDocumentHoldsIt)
{
    struct Case {
        char const* name;
        vexa::Route page;
        std::function<UiAction(VexaModel const&)> action;
        std::function<bool(VexaModel const&)> shown;
        bool saved_before; // the same kind of change was saved once before, so its map exists
    };
    auto like = [](VexaModel const& m) { return UiAction::toggle_like(first_video(m).id); };
    auto liked = [](VexaModel const& m) { return m.is_liked(first_video(m).id); };
    auto subscribe = [](VexaModel const& m) { return UiAction::toggle_subscription(first_video(m).channel_id); };
    auto subscribed = [](VexaModel const& m) { return m.is_subscribed(first_video(m).channel_id); };
    auto autoplay = [](VexaModel const&) { return UiAction::toggle_setting(uint8_t(SettingFlag::Autoplay)); };
    auto autoplays = [](VexaModel const& m) { return m.settings.autoplay; };
    auto quality = [](VexaModel const&) { return UiAction::set_quality("480p"); };
    auto low_quality = [](VexaModel const& m) { return m.settings.preferred_quality == "480p"; };
    auto cycle = [](VexaModel const&) { return UiAction::cycle_segment_mode(uint8_t(SegmentCategory::Intro)); };
    auto intro_shown = [](VexaModel const& m) { return m.settings.stored_segment_mode(SegmentCategory::Intro) == SegmentMode::Show; };
    Case const cases[] = {
        { "first like", vexa::Route::watch("vid"), like, liked, false },
        { "unlike", vexa::Route::watch("vid"), like, liked, true },
        { "subscription", vexa::Route::channel("ch"), subscribe, subscribed, false },
        { "setting", vexa::Route::settings(), autoplay, autoplays, false },
        { "setting again", vexa::Route::settings(), autoplay, autoplays, true },
        { "quality", vexa::Route::settings(), quality, low_quality, false },
        { "segment mode", vexa::Route::settings(), cycle, intro_shown, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        auto store = LibraryStore::open_at(directory.library());
        AppState state("user:test");
        frame(state, store);
        // A change saved before stays as it was.
        state.carry_out(UiAction::toggle_setting(uint8_t(SettingFlag::DeArrow)), &store);
        if (c.saved_before)
            state.carry_out(c.action(state.model()), &store);
        frame(state, store);
        bool before = c.shown(state.model());
        break_the_file(directory);
        auto bytes = bytes_of(directory.library());
        auto heads = store.document().heads();
        state.navigate_to_launch_route(c.page);

        state.carry_out(c.action(state.model()), &store);
        EXPECT_EQ(store.document().heads(), heads);
        EXPECT_EQ(bytes_of(directory.library()), bytes);
        // Not shown as done, now or after the next frame; the page says why.
        EXPECT_EQ(c.shown(state.model()), before);
        frame(state, store);
        EXPECT_EQ(c.shown(state.model()), before);
        EXPECT_FALSE(state.model().settings.dearrow);
        auto notices = state.model().page_notices_for(c.page);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_TRUE(notices[0].find("could not be saved (the library file could not be written)") != std::string::npos) << notices[0];
        EXPECT_TRUE(state.model().page_notices_for(vexa::Route::home()).empty());
    }
}

TEST(LibraryWiring, AChangeFoundUnsavedLaterHasItsEchoUndone)
{
    // Echoed at once (with no store to keep them), then told as not kept: what the document holds
    // is shown again. Where it holds nothing, an on/off value goes back and a mode or quality
    // takes its default.
    TemporaryDirectory directory;
    auto store = LibraryStore::open_at(directory.library());
    AppState state("user:test");
    ASSERT_TRUE(state.library().dispatch(&store, VexaAction::SetVideoLiked { "other", true }));
    auto video = first_video(state.model()).id;
    auto channel = first_video(state.model()).channel_id;
    bool subscribed = state.model().is_subscribed(channel);
    state.carry_out(UiAction::toggle_like(video), nullptr);
    state.carry_out(UiAction::toggle_subscription(channel), nullptr);
    state.carry_out(UiAction::toggle_setting(uint8_t(SettingFlag::Autoplay)), nullptr);
    state.carry_out(UiAction::set_quality("480p"), nullptr);
    ASSERT_TRUE(state.model().is_liked(video));
    ASSERT_NE(state.model().is_subscribed(channel), subscribed);

    auto const* document = &store.document();
    auto page = vexa::Route::watch(video);
    state.tell_unsaved_change(page, VexaAction::SetVideoLiked { video, true }, "lock held", document);
    state.tell_unsaved_change(page, VexaAction::SetSubscription { channel, !subscribed }, "lock held", document);
    state.tell_unsaved_change(vexa::Route::settings(), VexaAction::SetSetting { SettingFlag::Autoplay, false }, "lock held", document);
    state.tell_unsaved_change(vexa::Route::settings(), VexaAction::SetPreferredQuality { "480p" }, "lock held", document);
    EXPECT_FALSE(state.model().is_liked(video)); // the likes the document holds do not name it
    EXPECT_EQ(state.model().is_subscribed(channel), subscribed);
    EXPECT_TRUE(state.model().settings.autoplay);
    EXPECT_EQ(state.model().settings.preferred_quality, vexa::Settings {}.preferred_quality);
    EXPECT_EQ(state.model().page_notices_for(page).size(), 2u);
    EXPECT_EQ(state.model().page_notices_for(vexa::Route::settings()).size(), 1u) << "the same notice of a page shows once";
    EXPECT_TRUE(state.structure_dirty());
    // Every page shows its own notices, Home too.
    state.tell_unsaved_change(vexa::Route::home(), VexaAction::SetVideoLiked { video, true }, "lock held", document);
    EXPECT_EQ(state.model().page_notices_for(vexa::Route::home()),
        std::vector<std::string> { "Your like could not be saved (lock held). The page shows what your library holds." });
    EXPECT_TRUE(state.model().notices.empty());
}

TEST(LibraryWiring, TheNoticeOfAnUnsavedChangeNamesTheChange)
{
    struct Case {
        VexaAction action;
        char const* notice;
    };
    Case const cases[] = {
        { VexaAction::SetVideoLiked { "v", true }, "Your like could not be saved (the disk is full). The page shows what your library holds." },
        { VexaAction::SetVideoLiked { "v", false }, "Removing your like could not be saved (the disk is full). The page shows what your library holds." },
        { VexaAction::SetSubscription { "c", true }, "Your subscription could not be saved (the disk is full). The page shows what your library holds." },
        { VexaAction::SetSubscription { "c", false }, "Unsubscribing could not be saved (the disk is full). The page shows what your library holds." },
        { VexaAction::SetQueueMembership { "v", true }, "Adding the video to the queue could not be saved (the disk is full). The page shows what your library holds." },
        { VexaAction::SetQueueMembership { "v", false },
            "Removing the video from the queue could not be saved (the disk is full). The page shows what your library holds." },
        { VexaAction::SetSetting { SettingFlag::Autoplay, false }, "The setting could not be saved (the disk is full). The page shows what your library holds." },
        { VexaAction::SetPreferredQuality { "720p" }, "The setting could not be saved (the disk is full). The page shows what your library holds." },
    };
    for (auto const& c : cases)
        EXPECT_EQ(vexa::LibraryDocument::unsaved_notice(c.action, "the disk is full"), c.notice);
}

TEST(LibraryWiring, TheReasonIsChosenByTheErrorNumber)
{
    std::filesystem::path const folder = "/srv/vexa-data";
    struct Case {
        int code;
        char const* with_folder;
        char const* without_folder;
    };
    Case const cases[] = {
        { ENOSPC, "the disk is full", "the disk is full" },
        { EDQUOT, "your disk quota is used up", "your disk quota is used up" },
        { EROFS, "the data folder /srv/vexa-data is read-only", "the data folder is read-only" },
        { EACCES, "there is no permission to write in the data folder /srv/vexa-data", "there is no permission to write in the data folder" },
        { EPERM, "there is no permission to write in the data folder /srv/vexa-data", "there is no permission to write in the data folder" },
        { EIO, "the disk reported an error", "the disk reported an error" },
        { ETIMEDOUT, "another running Vexa kept the library file locked for 10 s", "another running Vexa kept the library file locked for 10 s" },
        // Anything else, and a failure at no system call at all.
        { EFBIG, "the library file could not be written", "the library file could not be written" },
        { EISDIR, "the library file could not be written", "the library file could not be written" },
        { 0, "the library file could not be written", "the library file could not be written" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(vexa::unsaved_reason(vexa::SavedFile::Library, c.code, folder), c.with_folder);
        EXPECT_EQ(vexa::unsaved_reason(vexa::SavedFile::Library, c.code, std::nullopt), c.without_folder);
    }
    // The history's file is named as its own, with its own wait for the lock; the rest is alike.
    EXPECT_EQ(vexa::unsaved_reason(vexa::SavedFile::History, ETIMEDOUT, folder), "another running Vexa kept the history file locked for 10 s");
    EXPECT_EQ(vexa::unsaved_reason(vexa::SavedFile::History, EFBIG, folder), "the history file could not be written");
    EXPECT_EQ(vexa::unsaved_reason(vexa::SavedFile::History, ENOSPC, folder), "the disk is full");
    EXPECT_EQ(vexa::unsaved_reason(vexa::SavedFile::History, EROFS, folder), "the data folder /srv/vexa-data is read-only");

    // The folder named is the one the library's file is in; a library without one names none.
    TemporaryDirectory directory;
    auto store = LibraryStore::open_at(directory.library());
    EXPECT_EQ(vexa::LibraryDocument::unsaved_reason(EROFS, &store), fmt::format("the data folder {} is read-only", directory.path().string()));
    auto memory = LibraryStore::in_memory();
    EXPECT_EQ(vexa::LibraryDocument::unsaved_reason(EROFS, &memory), "the data folder is read-only");
}

TEST(LibraryWiring, ANoticeNamesNoFileAndTheLogKeepsTheError)
{
    // Real failures, whose errors name the temporary file or the lock file and carry the system's
    // words for the cause: the notice tells neither, the log both.
    struct Case {
        char const* name;
        std::function<void(TemporaryDirectory const&)> break_it; // done before the change; undone by `mend`
        std::function<void(TemporaryDirectory const&)> mend;
        bool during_write;                                       // the failure lasts for the change only
        std::vector<std::string> logged;                         // parts of the log line
    };
    Case const cases[] = {
        { "the write fails", [](TemporaryDirectory const&) { }, [](TemporaryDirectory const&) { }, true,
            { "library.automerge.", ".tmp", strerror(EFBIG) } },
        { "the lock file cannot be opened",
            [](TemporaryDirectory const& d) {
                fs::remove(d.library().string() + ".lock");
                fs::create_directory(d.library().string() + ".lock");
            },
            [](TemporaryDirectory const& d) { fs::remove(d.library().string() + ".lock"); }, false,
            { "library.automerge.lock", strerror(EISDIR) } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        auto store = LibraryStore::open_at(directory.library());
        AppState state("user:test");
        state.navigate_to_launch_route(vexa::Route::settings());
        frame(state, store);
        vexa::testing::LogCapture log("vexa::app");
        c.break_it(directory);
        {
            std::optional<vexa::testing::FailingWrites> failing;
            if (c.during_write)
                failing.emplace();
            state.carry_out(UiAction::toggle_setting(uint8_t(SettingFlag::Autoplay)), &store);
        }
        c.mend(directory);
        auto notices = state.model().page_notices_for(vexa::Route::settings());
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0], "The setting could not be saved (the library file could not be written). The page shows what your library holds.");
        EXPECT_EQ(notices[0].find(directory.path().string()), std::string::npos);
        ASSERT_EQ(log.count("action dispatch failed"), 1u) << log.text();
        for (auto const& part : c.logged)
            EXPECT_NE(log.text().find(part), std::string::npos) << part << " in " << log.text();
        EXPECT_NE(log.text().find(directory.path().string()), std::string::npos) << log.text();
    }
}

TEST(LibraryWiring, APageNoticeGoesOnceALaterChangeOnThatPageIsWritten)
{
    ClockedApplication application;
    auto& [directory, store, now, state] = application;
    auto const video = first_video(state.model()).id;
    auto const settings = vexa::Route::settings();
    auto const watch = vexa::Route::watch(video);
    auto const autoplay = UiAction::toggle_setting(uint8_t(SettingFlag::Autoplay));

    // A change not saved on each of three pages.
    break_the_file(directory);
    state.navigate_to_launch_route(settings);
    state.carry_out(autoplay, &store);
    state.navigate_to_launch_route(watch);
    state.carry_out(UiAction::toggle_like(video), &store);
    state.navigate_to_launch_route(vexa::Route::home());
    state.carry_out(UiAction::toggle_like(video), &store);
    ASSERT_EQ(state.model().page_notices_for(settings).size(), 1u);
    ASSERT_EQ(state.model().page_notices_for(watch).size(), 1u);
    ASSERT_EQ(state.model().page_notices_for(vexa::Route::home()).size(), 1u);
    auto const application_notices = state.model().notices;
    fs::remove(directory.library()); // writable again

    // Written from the Watch page: its notice goes, the Settings page keeps its own. A change
    // that leaves the library alone settles nothing.
    state.navigate_to_launch_route(watch);
    state.carry_out(UiAction::navigate(watch), &store);
    EXPECT_EQ(state.model().page_notices_for(watch).size(), 1u);
    state.carry_out(UiAction::toggle_like(video), &store);
    EXPECT_TRUE(state.model().page_notices_for(watch).empty());
    EXPECT_EQ(state.model().page_notices_for(settings).size(), 1u);

    // On the Settings page while another instance holds the lock: the change waits, and the
    // notice with it; the frame that writes the change takes the notice away.
    state.navigate_to_launch_route(settings);
    {
        vexa::testing::HeldLock held(directory.library());
        state.carry_out(autoplay, &store);
        frame(state, store);
        ASSERT_TRUE(state.has_pending_writes());
        EXPECT_EQ(state.model().page_notices_for(settings).size(), 1u);
    }
    (void)state.take_structure_dirty();
    frame(state, store);
    EXPECT_FALSE(state.has_pending_writes());
    EXPECT_TRUE(state.model().page_notices_for(settings).empty());
    EXPECT_TRUE(state.take_structure_dirty());
    EXPECT_EQ(state.model().notices, application_notices);
    EXPECT_EQ(reopened(directory.library()).settings.autoplay, state.model().settings.autoplay);

    // A waiting change that is given up keeps the page's notice (and adds its own).
    break_the_file(directory);
    state.carry_out(autoplay, &store);
    fs::remove(directory.library());
    {
        vexa::testing::HeldLock held(directory.library());
        state.carry_out(autoplay, &store);
        frame(state, store);
        ASSERT_TRUE(state.has_pending_writes());
        now += kaso::actions::LibraryStore::pending_limit_ms;
        frame(state, store);
    }
    frame(state, store);
    EXPECT_FALSE(state.has_pending_writes());
    EXPECT_EQ(state.model().page_notices_for(settings).size(), 2u);
}

TEST(LibraryWiring, ALibraryKeptForTheSessionOnlyKeepsTheEchoWithoutANoticeEach)
{
    // A file where the library's folder should be: the store says at start that nothing will be
    // saved, and every change lives for the session.
    TemporaryDirectory directory;
    std::ofstream(directory.path() / "folder", std::ios::binary) << "a file";
    auto store = LibraryStore::open_at(directory.path() / "folder" / "library.automerge");
    ASSERT_TRUE(store.persistence_disabled());
    AppState state("user:test");
    frame(state, store);
    auto notices = state.model().notices;
    auto video = first_video(state.model()).id;
    state.navigate_to_launch_route(vexa::Route::watch(video));
    state.carry_out(UiAction::toggle_like(video), &store);
    state.carry_out(UiAction::toggle_setting(uint8_t(SettingFlag::Autoplay)), &store);
    frame(state, store);
    EXPECT_TRUE(state.model().is_liked(video));
    EXPECT_FALSE(state.model().settings.autoplay);
    EXPECT_EQ(state.model().notices, notices);
    EXPECT_TRUE(state.model().page_notices.empty());
}

TEST(LibraryWiring, ARefusedActionLeavesTheDocumentAndTheFile)
{
    TemporaryDirectory directory;
    auto store = LibraryStore::open_at(directory.library());
    AppState state("user:test");
    ASSERT_TRUE(state.library().dispatch(&store, VexaAction::SetPreferredQuality { "720p" }));
    auto bytes = bytes_of(directory.library());
    auto heads = store.document().heads();
    EXPECT_FALSE(state.library().dispatch(&store, VexaAction::CyclePreferredQuality {}));
    EXPECT_FALSE(state.library().dispatch(&store, VexaAction::SetPreferredQuality { "360p" }));
    EXPECT_FALSE(state.library().dispatch(&store, VexaAction::SetVideoLiked { "bad\xff", true }));
    EXPECT_EQ(store.document().heads(), heads);
    EXPECT_EQ(bytes_of(directory.library()), bytes);
}

TEST(LibraryWiring, AChangeWaitingForTheLockShowsAndIsWrittenOrToldAsNotSaved)
{
    ClockedApplication application;
    auto& [directory, store, now, state] = application;
    auto const& videos = state.model().videos;
    ASSERT_GE(videos.size(), 2u);

    // Another instance holds the lock: the like shows, frames are asked for, and it is written
    // by the first frame after the lock is free.
    auto held = *kaso::platform::FileLock::take_within(directory.library(), std::chrono::milliseconds(0));
    ASSERT_TRUE(held);
    state.carry_out(UiAction::toggle_like(videos[0].id), &store);
    frame(state, store);
    EXPECT_TRUE(state.model().is_liked(videos[0].id));
    EXPECT_TRUE(state.has_pending_writes());
    held.reset();
    frame(state, store);
    EXPECT_FALSE(state.has_pending_writes());
    EXPECT_TRUE(reopened(directory.library()).is_liked(videos[0].id));

    // Held for ten seconds: the like is taken back, and the user is told on the page they are on
    // by then, as for a change that could not be saved at once.
    held = *kaso::platform::FileLock::take_within(directory.library(), std::chrono::milliseconds(0));
    state.carry_out(UiAction::toggle_like(videos[1].id), &store);
    frame(state, store);
    EXPECT_TRUE(state.model().is_liked(videos[1].id));
    auto const page = vexa::Route::watch(videos[1].id);
    state.navigate_to_launch_route(page);
    auto notices = state.model().notices;
    now += 10000;
    (void)state.take_structure_dirty();
    frame(state, store);
    EXPECT_FALSE(state.model().is_liked(videos[1].id));
    EXPECT_TRUE(state.model().is_liked(videos[0].id));
    EXPECT_TRUE(state.take_structure_dirty());
    EXPECT_FALSE(state.has_pending_writes());
    EXPECT_EQ(state.model().page_notices_for(page),
        std::vector<std::string> { "Your like could not be saved (another running Vexa kept the library file locked for 10 s). "
                                   "The page shows what your library holds." });
    EXPECT_EQ(state.model().notices, notices);
}

TEST(LibraryWiring, TwoApplicationsLikingDifferentVideosBothKeepTheirLike)
{
    TemporaryDirectory directory;
    auto store_one = LibraryStore::open_at(directory.library());
    auto store_two = LibraryStore::open_at(directory.library());
    AppState one("user:test"), two("user:test");
    frame(one, store_one);
    frame(two, store_two);
    auto const& videos = one.model().videos;
    ASSERT_GE(videos.size(), 2u);
    one.carry_out(UiAction::toggle_like(videos[0].id), &store_one);
    two.carry_out(UiAction::toggle_like(videos[1].id), &store_two);

    auto model = reopened(directory.library());
    EXPECT_TRUE(model.is_liked(videos[0].id));
    EXPECT_TRUE(model.is_liked(videos[1].id));
    frame(two, store_two); // the second has merged the first's like before it saved
    EXPECT_TRUE(two.model().is_liked(videos[0].id));
}

// The settings and lists went back to their defaults: the pages the user starts on and whose
// values it explains say why, for as long as the program runs.
TEST(LibraryWiring, AnUnusableLibraryFileIsToldOnTheFirstPageHomeAndSettingsForTheWholeRun)
{
    TemporaryDirectory directory;
    std::ofstream(directory.library(), std::ios::binary) << "not a library";
    auto store = LibraryStore::open_at(directory.library());
    ASSERT_TRUE(store.notice().has_value());
    auto const& notice = *store.notice();
    AppState state("user:test");
    state.navigate_to_launch_route(vexa::Route::trending());
    frame(state, store);
    frame(state, store);
    ASSERT_TRUE(state.model().library_notice);
    EXPECT_EQ(state.model().library_notice->text, notice);
    EXPECT_EQ(state.model().newest_notice, notice) << "announced, as it was among the application's notices";
    EXPECT_TRUE(std::ranges::find(state.model().notices, notice) == state.model().notices.end()) << "told once, in its own place";

    // However many notices follow, and whatever replaces the model.
    for (int i = 0; i <= int(vexa::VexaModel::max_notices); ++i) {
        state.model().push_notice("later");
        state.model().push_page_notice(vexa::Route::settings(), fmt::format("later {}", i));
    }
    state.replace_model(vexa::VexaModel::empty());
    frame(state, store);
    for (auto const& page : { vexa::Route::trending(), vexa::Route::home(), vexa::Route::settings(), vexa::Route::watch("vid_any") }) {
        auto shown = state.model().notices_on(page);
        ASSERT_FALSE(shown.empty()) << page.text;
        EXPECT_EQ(shown.front(), notice) << int(page.kind);
    }
    for (auto const& page : { vexa::Route::subscriptions(), vexa::Route::queue(), vexa::Route::history(), vexa::Route::search("cats") })
        EXPECT_TRUE(state.model().notices_on(page).empty()) << int(page.kind);

    auto fine = LibraryStore::in_memory();
    AppState quiet("user:test");
    auto notices = quiet.model().notices;
    frame(quiet, fine);
    EXPECT_EQ(quiet.model().notices, notices);
    EXPECT_FALSE(quiet.model().library_notice);
}

TEST(LibraryWiring, TheEventPathDispatchesOntoTheAttachedStore)
{
    auto store = LibraryStore::in_memory();
    auto app = vexa::VexaApp::create_for_owner("user:test");
    auto* root = app.get();
    kaso::ui::FrameDriver driver(std::move(app), kaso::ui::Theme::dark());
    driver.attach_library(store);
    driver.frame(0);
    auto video = first_video(root->model()).id;
    root->operations()->push(UiAction::toggle_like(video));
    driver.dispatch(kaso::ui::PointerLeave {}, {});
    auto liked = vexa::library_snapshot(store.document()).liked;
    ASSERT_TRUE(liked.has_value());
    EXPECT_EQ(*liked, std::vector<std::string> { video });
    driver.frame(16);
    EXPECT_TRUE(root->model().is_liked(video));
}

TEST(LibraryWiring, ThePlayerMenusQualityIsSavedLikeTheSettingsPages)
{
    using namespace kaso::ui;
    auto store = LibraryStore::in_memory();
    auto app = vexa::VexaApp::create_for_owner("user:test");
    auto* root = app.get();
    root->apply_launch_route(vexa::Route::watch(first_video(root->model()).id));
    FrameDriver driver(std::move(app), Theme::dark());
    driver.attach_library(store);
    driver.set_viewport(1280, 800, 1.0f);
    uint64_t now = 0;
    driver.frame(now += 16);

    // A change on the settings page first: from then on the document holds a quality, which
    // every frame reads back.
    root->operations()->push(UiAction::set_quality("720p"));
    driver.dispatch(PointerLeave {}, {});
    driver.frame(now += 16);
    ASSERT_EQ(root->model().settings.preferred_quality, "720p");

    // At 1280 by 800 the player is x 221..1145, y 66..586: its settings button sits at the right
    // end of the control bar, and the menu's rows are 32 high from y 402.
    auto click = [&](double x, double y) {
        driver.dispatch(PointerDown { x, y }, {});
        driver.dispatch(PointerUp { x, y }, {});
        driver.frame(now += 16);
    };
    auto choose = [&](size_t row) {
        driver.dispatch(PointerMove { 683, 300 }, {});
        click(1119, 562);
        ASSERT_TRUE(root->player()->menu_open());
        click(1067, 402 + 32 * double(row) + 16);
        driver.frame(now += 16);
    };
    for (auto [row, label] : { std::pair { size_t(2), "480p" }, { size_t(3), "auto" }, { size_t(0), "1080p" } }) {
        choose(row);
        EXPECT_EQ(root->model().settings.preferred_quality, label);
        EXPECT_EQ(vexa::library_snapshot(store.document()).preferred_quality, label);
        EXPECT_EQ(root->player()->setting().selected, row);
    }
}
