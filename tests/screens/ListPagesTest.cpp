// The Queue, Channel, Playlist and History pages in each of their states and forms: which
// elements and texts they hold, what their controls ask of the application, in what order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "kaso/ui/FrameDriver.h"
#include "kaso/ui/IconWidget.h"
#include "src/screens/ListPages.h"
#include "tests/screens/PageCase.h"
#include "tests/screens/ScreenFixtures.h"

namespace vexa {
namespace {

using test::check_page;
using test::PageCase;
using test::sample_with;

// Text expected when exactly one queued id has no known video. The queue rows below show the count
// N as "N queued item(s) …" and expect no such line when N is zero.
std::string const queue_metadata_line = "1 queued item(s) need metadata before they can be shown.";
// Long empty-state text of the regular form. The large form replaces it with three short lines
// (see the "large form, empty" row).
std::string const queue_empty_message
    = "Add a video from its watch page. Queue membership syncs with collaborators when a collaboration host is available.";

// Sample model whose queue is exactly `ids`, in the given order; ids with no video in the
// catalogue stay in the queue as they are.
VexaModel queue_of(std::vector<std::string> ids)
{
    return sample_with([&](VexaModel& m) { m.queue = ids; });
}

TEST(QueuePage, EveryStateAndForm)
{
    // Ids of the large form's split heading, which replaces the one-line regular heading (the
    // first row expects "queue_heading_title" to be absent at scale 1).
    std::vector<std::string> const large_heading = { "queue_heading", "queue_heading_title", "queue_heading_count", "queue_heading_membership",
        "queue_heading_order" };
    // The count counts every id, known or not. With { x, donut, y } the page says "3 saved videos"
    // and "2 queued item(s) …", and only donut gets a row. One id gives the singular "1 saved
    // video". Zero ids give the plural "0 saved videos", no metadata line and no actions. When no
    // id is known, the empty state and the missing count show together. Scale 1.5 or 2.0 switches
    // to the large form, whose count drops the word "videos".
    PageCase rows[] = {
        PageCase().name("two known, one missing, in queue order")
            .model([] { return test::queue_catalogue(); })
            .route(Route::queue())
            .ids({ "queue_page", "queue_heading", "queue_btn_vid_comet", "queue_btn_vid_night_train" })
            .absent_ids({ "queue_empty_state", "queue_btn_vid_gone", "queue_heading_title" })
            .texts({ "Shared queue", "3 saved videos", "Shared membership; each person controls local playback order.", queue_metadata_line,
                "In queue" })
            .holds({ UiAction::open_video("vid_comet"), UiAction::open_video("vid_night_train") }),
        PageCase().name("three ids of which one is known")
            .model([] { return queue_of({ "vid_x", "vid_donut", "vid_y" }); })
            .route(Route::queue())
            .texts({ "3 saved videos", "2 queued item(s) need metadata before they can be shown." })
            .absent_ids({ "queue_empty_state" })
            .holds({ UiAction::open_video("vid_donut") }),
        PageCase().name("exactly one id")
            .model([] { return queue_of({ "vid_donut" }); })
            .route(Route::queue())
            .texts({ "1 saved video" })
            .absent_texts({ "1 saved videos", queue_metadata_line }),
        PageCase().name("empty")
            .model([] { return queue_of({}); })
            .route(Route::queue())
            .ids({ "queue_page", "queue_heading", "queue_empty_state" })
            .texts({ "0 saved videos", "Your shared queue is empty", queue_empty_message })
            .absent_texts({ "0 queued item(s) need metadata before they can be shown." })
            .holds({}),
        PageCase().name("only unknown ids: the empty state and the count of missing ones")
            .model([] { return queue_of({ "vid_x", "vid_y" }); })
            .route(Route::queue())
            .ids({ "queue_empty_state" })
            .texts({ "2 saved videos", "Your shared queue is empty", "2 queued item(s) need metadata before they can be shown." }),
        PageCase().name("large form, empty")
            .model([] { return queue_of({}); })
            .route(Route::queue())
            .scale(1.5f)
            .ids({ "queue_heading", "queue_heading_title", "queue_heading_count", "queue_heading_membership", "queue_heading_order",
                "queue_empty_state", "queue_empty_title", "queue_empty_add", "queue_empty_sync" })
            .texts({ "Shared queue", "0 saved", "Membership is shared.", "Playback order stays local.", "Queue empty",
                "Add from a video's watch page.", "Sync needs a collaboration host." })
            .absent_texts({ "0 saved videos", "Your shared queue is empty", "Shared membership; each person controls local playback order." }),
        PageCase().name("large form with items")
            .model([] { return test::queue_catalogue(); })
            .route(Route::queue())
            .scale(2.0f)
            .width(560)
            .ids(large_heading)
            .absent_ids({ "queue_empty_state", "queue_empty_title" })
            .texts({ "3 saved", queue_metadata_line }),
    };
    // Each row builds its own model and page, so no row sees another's changes.
    for (auto const& row : rows)
        check_page(row);
}

TEST(QueuePage, LargeFormColumnsFollowTheContentWidthWithinBounds)
{
    // Expected width in pixels of the large form's columns for one content width.
    struct Case {
        double content_width;
        float list_width;
    };
    // The table implies width = content − 64, held between 1 and 920. So 984 → 920 and 983 → 919
    // sit on the cap, and 560 → 496 is a plain case. 65 → 1 is the floor. Anything below it, zero,
    // negatives and NaN also give 1, while infinity gives the cap.
    Case const cases[] = { { 2000, 920 }, { 984, 920 }, { 983, 919 }, { 560, 496 }, { 65, 1 }, { 50, 1 }, { 0, 1 }, { -40, 1 }, { NAN, 1 },
        { INFINITY, 920 } };
    for (auto const& c : cases) {
        // Labels any failure with the content width, so a failing NaN or infinity case can be told
        // apart.
        SCOPED_TRACE(c.content_width);
        // The pure width function is checked first, and then the page is checked to see that it
        // uses it.
        EXPECT_EQ(queue_list_width(c.content_width), c.list_width);
        auto model = test::queue_catalogue();
        // An empty queue makes the empty-state column appear next to the heading, so both columns
        // can be measured.
        model.queue.clear();
        // Scale 1.5 selects the large form; the last argument is the content width under test.
        auto page = queue_screen(model, kaso::ui::Theme::dark(), 1.5f, OperationQueue::create(), nullptr, c.content_width);
        for (auto id : { "queue_heading", "queue_empty_state" }) {
            auto* column = test::find_by_id(page, id);
            ASSERT_NE(column, nullptr) << id;
            // Both columns must carry the same fixed pixel width, not a percentage or auto size.
            EXPECT_EQ(column->layout_style().size.width, kaso::layout::Dimension::px(c.list_width)) << id;
        }
    }
}

TEST(ChannelPage, EveryState)
{
    // Channel id of the screenshot creator, reused for the route and the expected subscription
    // action.
    auto const trail = std::string(test::shot_channel);
    // The not-followed creator shows "Subscribe" but no element with the id "subscribe_btn". Cards
    // follow the order given in card_order, and the subscription toggle comes before the video
    // actions. A subscriber count of zero leaves the handle without the "  •  " separator. A
    // creator with no uploads still gets an empty grid. An unknown id shows "Channel not found"
    // and an empty text, with no grid and no actions.
    PageCase rows[] = {
        PageCase().name("a creator the user does not follow")
            .model([] { return sample_catalogue(); })
            .route(Route::channel(trail))
            .texts({ "Trail Notes", "@trailnotes  •  1.1M subscribers", "Long walks, mountain huts and night trains across Europe.",
                "Subscribe", "Videos" })
            .absent_texts({ "Subscribed", "Channel not found" })
            .absent_ids({ "subscribe_btn" })
            .ids({ "video_grid" })
            .card_order({ "video_card_vid_ridge_walk", "video_card_vid_night_train" })
            .holds({ UiAction::toggle_subscription(trail), UiAction::open_video("vid_ridge_walk"), UiAction::open_video("vid_night_train") }),
        PageCase().name("a followed creator")
            .model([] { return sample_catalogue(); })
            .route(Route::channel("ch_orbit"))
            .texts({ "Orbit Lab", "Subscribed", "@orbitlab  •  23M subscribers" })
            .absent_texts({ "Subscribe" })
            .card_order({ "video_card_vid_moon_base", "video_card_vid_black_hole", "video_card_vid_comet" }),
        PageCase().name("no subscriber text: the handle alone")
            .model([] { return sample_with([](VexaModel& m) { m.channel("ch_trail")->subscribers = 0; }); })
            .route(Route::channel(trail))
            .texts({ "@trailnotes" })
            .absent_texts({ "@trailnotes  •  0 subscribers" }),
        PageCase().name("a creator without uploads")
            .model([] { return sample_with([](VexaModel& m) { std::erase_if(m.videos, [](Video const& v) { return v.channel_id == "ch_trail"; }); }); })
            .route(Route::channel(trail))
            .ids({ "video_grid" })
            .card_order({})
            .holds({ UiAction::toggle_subscription(trail) }),
        PageCase().name("unknown creator")
            .model([] { return sample_catalogue(); })
            .route(Route::channel("ch_nobody"))
            .texts({ "Channel not found", "" })
            .absent_texts({ "Videos", "Subscribe" })
            .absent_ids({ "video_grid" })
            .holds({}),
    };
    // Runs every channel row through the shared page check.
    for (auto const& row : rows)
        check_page(row);
}

// Every page tells what became of what was done on it (a change not saved, an item gone, a
// request refused) in its own notices, and no other page's.
TEST(ListPages, EveryPageShowsItsOwnNotices)
{
    // Every page notice of the model: two of the page in question, one of another page.
    auto elsewhere = Route::search("elsewhere");
    // Returns a model factory. It pushes one notice on `other` and then "older" and "newer" on
    // `page`, so each page must filter notices by its own route.
    auto with_notices = [](Route page, Route other) {
        return [page, other] {
            auto model = test::playlist_catalogue();
            model.push_page_notice(other, "elsewhere");
            model.push_page_notice(page, "older");
            model.push_page_notice(page, "newer");
            return model;
        };
    };
    // Ten routes, covering list pages, settings, search, channel, playlist and watch. Search
    // "cats" differs from search "elsewhere" only in its text, so notices must be matched on the
    // whole route, not just its kind.
    Route const pages[] = { Route::home(), Route::trending(), Route::subscriptions(), Route::queue(), Route::history(), Route::settings(),
        Route::search("cats"), Route::channel("ch_orbit"), Route::playlist(std::string(test::shot_playlist)), Route::watch("vid_moon_base") };
    for (auto const& page : pages) {
        // Case label made of the route kind's number and its text.
        auto name = fmt::format("{} {}", int(page.kind), page.text);
        // Shows its two notices and hides the one pushed for the "elsewhere" route.
        check_page(PageCase().name("notices of " + name).model(with_notices(page, elsewhere)).route(page).ids({ "notices" })
                .texts({ "newer", "older" }).absent_texts({ "elsewhere" }));
        // Without notices of its own the page has no block.
        check_page(PageCase().name("none of " + name).model(with_notices(elsewhere, elsewhere)).route(page)
                .absent_ids({ "notices" }).absent_texts({ "newer", "older", "elsewhere" }));
    }
}

// The library's notice at opening explains why its settings and lists are at their defaults: the
// first page, Home, Settings and every video's page show it for the whole run, first of all.
TEST(ListPages, TheLibrarysNoticeShowsOnTheFirstPageHomeSettingsAndWatch)
{
    // Library notice expected on the first page, Home, Settings and Watch.
    constexpr char const* notice = "The library file could not be read; it was kept aside in ~/.local/share/kaso/vexa and a new library was started.";
    // The library notice is tied to Trending, standing as the first page. Settings also gets a
    // page notice of its own, so the order of the two can be checked.
    auto model = [] {
        return sample_with([](VexaModel& m) {
            m.library_notice = LibraryNotice { notice, Route::trending() };
            m.push_page_notice(Route::settings(), "a setting not saved");
        });
    };
    // Trending matches the notice's own route; Home, Settings and Watch show it regardless of
    // which route it names.
    for (auto const& page : { Route::trending(), Route::home(), Route::settings(), Route::watch("vid_moon_base") })
        check_page(PageCase().name(fmt::format("shown on {}", int(page.kind))).model(model).route(page).ids({ "notices" }).texts({ notice }));
    // Other list pages and search must not show the library notice.
    for (auto const& page : { Route::subscriptions(), Route::queue(), Route::history(), Route::search("cats") })
        check_page(PageCase().name(fmt::format("not shown on {}", int(page.kind))).model(model).route(page).absent_texts({ notice }));
    auto built = model();
    auto page = test::build_case_page(PageCase().route(Route::settings()), built, OperationQueue::create());
    auto* notices = test::find_by_id(page, "notices");
    ASSERT_NE(notices, nullptr);
    // On Settings the library notice comes before the page's own notice.
    EXPECT_EQ(test::label_texts(*notices), (std::vector<std::string> { notice, "a setting not saved" }));
}

TEST(WatchPage, TellsFirstWhyItsVideoCouldNotBePlayed)
{
    // Model factory for a given failed video. Every model has a general notice, a page notice for
    // the moon-base watch page and a playback failure naming `failed_video`.
    auto model = [](std::string failed_video) {
        return [failed_video] {
            return sample_with([&](VexaModel& m) {
                m.notices = { "Skipped Sponsor (0:05–0:09)" };
                m.push_page_notice(Route::watch("vid_moon_base"), "Your like could not be saved (no disk).");
                m.playback_failure = PlaybackFailure { failed_video, "This video could not be played: no stream." };
            });
        };
    };
    auto watch = Route::watch("vid_moon_base");
    // Its own video shows all three messages.
    check_page(PageCase().name("its own video").model(model("vid_moon_base")).route(watch).ids({ "notices" })
            .texts({ "This video could not be played: no stream.", "Your like could not be saved (no disk).", "Skipped Sponsor (0:05–0:09)" }));
    // A playback failure for a different video stays off this watch page; the check covers only
    // the failure text.
    check_page(PageCase().name("another video").model(model("vid_comet")).route(watch).absent_texts({ "This video could not be played: no stream." }));
    // The block's rows, in order: the playback failure first.
    auto built = model("vid_moon_base")();
    auto queue = OperationQueue::create();
    auto page = test::build_case_page(PageCase().route(watch), built, queue);
    auto* notices = test::find_by_id(page, "notices");
    ASSERT_NE(notices, nullptr);
    // Order inside the block is the playback failure, then the page notice, then the general
    // notice.
    EXPECT_EQ(test::label_texts(*notices),
        (std::vector<std::string> { "This video could not be played: no stream.", "Your like could not be saved (no disk).", "Skipped Sponsor (0:05–0:09)" }));
}

TEST(ChannelPage, OnlyVerifiedCreatorsCarryTheMark)
{
    // One creator expected to carry the verified mark and one expected not to.
    for (auto const& [id, verified] : { std::pair { "ch_trail", true }, std::pair { "ch_pixel", false } }) {
        auto model = sample_catalogue();
        model.videos.clear(); // no cards, whose creator lines carry the mark too
        // Scale 1.0 builds the channel page directly, without a route.
        auto page = channel_screen(model, kaso::ui::Theme::dark(), 1.0f, OperationQueue::create(), nullptr, id);
        std::size_t marks = 0;
        for (auto* icon : test::widgets_of_type<kaso::ui::IconWidget>(page))
            marks += icon->icon() == kaso::ui::Icon::Verified;
        // Exactly one mark (the channel header's) for the verified creator and none for the other.
        EXPECT_EQ(marks, verified ? 1u : 0u) << id;
    }
}

TEST(PlaylistPage, EveryState)
{
    auto const id = std::string(test::shot_playlist);
    // Factory that edits the catalogue's last playlist. The cases expect the edit to show on the
    // page of `id`, so that playlist must be last.
    auto playlist_with = [](std::function<void(Playlist&)> change) {
        return [change] {
            auto model = test::playlist_catalogue();
            change(model.playlists.back());
            return model;
        };
    };
    // In the first case the actions are Play all (night train) and then one per row in playlist
    // order, which is why night train appears twice. Play all skips ids with no known video. The
    // count text comes from video_count, not from the number of ids: 1'250 gives "1.2K". With no
    // known video, or with ids not yet fetched, the loading state replaces the list and Play all.
    // An unknown playlist shows "Playlist unavailable" without the page id.
    PageCase rows[] = {
        PageCase().name("three known videos in playlist order")
            .model([] { return test::playlist_catalogue(); })
            .route(Route::playlist(id))
            .ids({ "playlist_page", "playlist_play" })
            .texts({ "Night walks and slow trains", "Trail Notes  •  3 videos", "Play all", "Videos" })
            .absent_texts({ "Loading playlist…" })
            .activations({ { "playlist_play", UiAction::open_video("vid_night_train") } })
            .holds({ UiAction::open_video("vid_night_train"), UiAction::open_video("vid_night_train"), UiAction::open_video("vid_ridge_walk"),
                UiAction::open_video("vid_moon_base") }),
        PageCase().name("play all starts at the first known video")
            .model(playlist_with([](Playlist& p) { p.video_ids = { "vid_gone", "vid_ridge_walk" }; }))
            .route(Route::playlist(id))
            .activations({ { "playlist_play", UiAction::open_video("vid_ridge_walk") } }),
        PageCase().name("a compact item count")
            .model(playlist_with([](Playlist& p) { p.video_count = 1'250; }))
            .route(Route::playlist(id))
            .texts({ "Trail Notes  •  1.2K videos" }),
        PageCase().name("no known video")
            .model(playlist_with([](Playlist& p) { p.video_ids = { "vid_x", "vid_y" }; }))
            .route(Route::playlist(id))
            .ids({ "playlist_page" })
            .absent_ids({ "playlist_play" })
            .texts({ "Loading playlist…", "Fetching the playlist's videos." })
            .absent_texts({ "Play all" })
            .holds({}),
        PageCase().name("ids not fetched yet")
            .model(playlist_with([](Playlist& p) { p.video_ids.clear(); }))
            .route(Route::playlist(id))
            .absent_ids({ "playlist_play" })
            .texts({ "Loading playlist…" }),
        PageCase().name("unknown playlist")
            .model([] { return test::playlist_catalogue(); })
            .route(Route::playlist("pl_missing"))
            .absent_ids({ "playlist_page", "playlist_play" })
            .texts({ "Playlist unavailable", "" })
            .absent_texts({ "Videos", "Loading playlist…" }),
    };
    // Runs every playlist row through the shared page check.
    for (auto const& row : rows)
        check_page(row);
}

TEST(HistoryPage, EveryState)
{
    // Subtitle of the regular form; the large-form row expects it gone.
    std::string const subtitle = "Private to this profile — syncs across your devices";
    // Rows follow the stored order of `history`, and unknown ids are dropped, so { comet, x,
    // solder } gives comet then solder. The clear button comes first among the actions. It stays
    // while `history` holds any id, even when none is known, and goes only when `history` is
    // empty.
    PageCase rows[] = {
        PageCase().name("newest first, with the clear button")
            .model([] { return sample_catalogue(); })
            .route(Route::history())
            .texts({ "Watch history", subtitle, "Clear history" })
            .absent_texts({ "Nothing watched yet", "History recovery needed" })
            .holds({ UiAction::clear_history(), UiAction::open_video("vid_solder"), UiAction::open_video("vid_donut") }),
        PageCase().name("ids without known videos keep the clear button")
            .model([] { return sample_with([](VexaModel& m) { m.history = { "vid_x", "vid_y" }; }); })
            .route(Route::history())
            .texts({ "Nothing watched yet", "Videos you watch show up here.", "Clear history" })
            .holds({ UiAction::clear_history() }),
        PageCase().name("unknown ids are skipped among known ones")
            .model([] { return sample_with([](VexaModel& m) { m.history = { "vid_comet", "vid_x", "vid_solder" }; }); })
            .route(Route::history())
            .holds({ UiAction::clear_history(), UiAction::open_video("vid_comet"), UiAction::open_video("vid_solder") }),
        PageCase().name("empty: no clear button")
            .model([] { return sample_with([](VexaModel& m) { m.history.clear(); }); })
            .route(Route::history())
            .texts({ "Nothing watched yet" })
            .absent_texts({ "Clear history" })
            .holds({}),
        PageCase().name("large form drops the subtitle")
            .model([] { return sample_catalogue(); })
            .route(Route::history())
            .scale(1.5f)
            .texts({ "Watch history", "Clear history" })
            .absent_texts({ subtitle }),
    };
    // Runs every history row through the shared page check.
    for (auto const& row : rows)
        check_page(row);
}

TEST(HistoryPage, RecoveryNoticeFollowsTheRowsOrTheEmptyState)
{
    std::string const notice = "Watch history couldn't be opened.";
    // Runs once with an empty history and once with the sample's entries.
    for (bool empty : { true, false }) {
        SCOPED_TRACE(empty ? "empty history" : "two entries");
        auto model = sample_catalogue();
        if (empty)
            model.history.clear();
        // A non-empty history_notice is what brings the recovery heading and text onto the page.
        model.history_notice = notice;
        auto page = route_screen(model, kaso::ui::Theme::dark(), 1.0f, OperationQueue::create(), nullptr, Route::history());
        auto texts = test::label_texts(page);
        // Index of the first label with that text, or texts.size() when there is none.
        auto at = [&](std::string const& text) { return std::find(texts.begin(), texts.end(), text) - texts.begin(); };
        auto recovery = at("History recovery needed");
        // The recovery heading must be present before positions are compared with it.
        ASSERT_LT(recovery, std::ptrdiff_t(texts.size()));
        // The notice text directly follows its heading.
        EXPECT_EQ(at(notice), recovery + 1);
        if (empty) {
            // With an empty history, the empty state is placed above the recovery block.
            EXPECT_LT(at("Nothing watched yet"), recovery);
        } else {
            // With entries, there is no empty state, and a row's title comes before the recovery
            // block.
            EXPECT_EQ(at("Nothing watched yet"), std::ptrdiff_t(texts.size()));
            EXPECT_LT(at(model.video("vid_donut")->title), recovery);
        }
    }
}

// Every page at both widths: nothing with an element id reaches past the viewport's right edge.
TEST(ListPages, FitBothWidths)
{
    // Every screenshot page, at both scales and both widths, giving four layouts per page.
    for (auto page_name : test::list_shot_pages) {
        for (float scale : { 1.0f, 1.5f }) {
            for (int width : { 1280, 560 }) {
                SCOPED_TRACE(fmt::format("{} at {} (scale {})", page_name, width, scale));
                // Builds the page through the same path as the screenshots; an empty result fails
                // the case at once.
                auto page = test::shot_page(page_name, kaso::ui::Theme::dark(), scale, width);
                ASSERT_TRUE(page);
                // Wraps the page in a Scrollable as the root, so tall pages can grow downward
                // while width stays bounded.
                kaso::ui::FrameDriver driver(std::make_unique<kaso::ui::Scrollable>(std::move(*page)), kaso::ui::Theme::dark());
                // Viewport of `width` × 800 with 1.0 as the third argument.
                driver.set_viewport(width, 800, 1.0f);
                // Runs one frame at time 0 so the layout rects read below are computed.
                driver.frame(0);
                for (auto* widget : test::all_widgets(driver.root())) {
                    if (auto id = widget->widget_id()) {
                        // Only widgets with an id are checked; half a pixel of slack absorbs
                        // rounding.
                        EXPECT_LE(widget->layout_rect().x1, width + 0.5) << *id;
                    }
                }
            }
        }
    }
}

}
}
