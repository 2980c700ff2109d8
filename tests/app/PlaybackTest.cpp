#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "kaso/media/MediaEngine.h"
#include "kaso/ui/FrameDriver.h"
#include "src/app/VexaApp.h"
#include "src/backend/ModelBackend.h"
#include "src/backend/SampleCatalogue.h"

using namespace kaso::ui;
using vexa::Route;
using vexa::Segment;
using vexa::SegmentCategory;
using vexa::Video;

namespace {

// A catalogue with one video of 100 s holding a Skip segment (sponsor, 10..20), a Show segment
// (intro, 40..50), and a related video to go on to.
vexa::VexaModel playback_model()
{
    auto model = vexa::VexaModel::empty();
    Video main;
    main.id = "main";
    main.title = "Main";
    main.channel_id = "c";
    main.duration = 100;
    main.sponsor = { Segment { SegmentCategory::Sponsor, 10, 20, 1 }, Segment { SegmentCategory::Filler, 60, 70, 1 } };
    Video next = main;
    next.id = "next";
    next.title = "Next";
    next.sponsor.clear();
    model.videos = { main, next };
    model.related_for = "main";
    model.related_ids = { "next" };
    model.settings.sponsor_categories["intro"] = vexa::SegmentMode::Show;
    model.videos[0].sponsor.push_back(Segment { SegmentCategory::Intro, 40, 50, 1 });
    model.route = Route::watch("main");
    return model;
}

std::unique_ptr<vexa::VexaApp> watching(double position)
{
    auto model = playback_model();
    model.playback_position = position;
    auto app = vexa::VexaApp::create_for_owner("user:test");
    app->with_model(std::move(model)).apply_launch_route(Route::watch("main"));
    return app;
}

}

TEST(Playback, SkipSegmentsAtTheirStartNotAtTheirEnd)
{
    struct Case {
        double position;
        bool skips;
    };
    Case cases[] = { { 10, true }, { 15.5, true }, { 19.999, true }, { 20, false }, { 9.999, false }, { 45, false }, { 65, false } };
    for (auto const& c : cases) {
        auto app = watching(c.position);
        EXPECT_EQ(app->skip_sponsor_segment(), c.skips) << c.position;
        if (c.skips) {
            EXPECT_EQ(app->model().playback_position, 20);
            ASSERT_FALSE(app->model().notices.empty());
            EXPECT_EQ(app->model().notices.front(), "Skipped Sponsor (0:10–0:20)");
        }
    }
}

TEST(Playback, AutoplayGoesToTheFirstRelatedVideoAtTheEnd)
{
    auto early = watching(99.9);
    EXPECT_FALSE(early->autoplay_next());
    auto done = watching(99.9995);
    EXPECT_TRUE(done->autoplay_next());
    EXPECT_EQ(done->model().route, Route::watch("next"));
    EXPECT_EQ(done->navigation().back_stack.back(), Route::watch("main"));

    // A related list that starts with the video itself goes nowhere.
    auto model = playback_model();
    model.related_ids = { "main", "next" };
    model.playback_position = 100;
    auto app = vexa::VexaApp::create_for_owner("user:test");
    app->with_model(std::move(model)).apply_launch_route(Route::watch("main"));
    EXPECT_FALSE(app->autoplay_next());
}

TEST(Playback, SeekActionsNeedAKnownWatchVideo)
{
    auto app = watching(0);
    app->operations()->push(vexa::UiAction::seek(0.5));
    FrameDriver driver(std::move(app), Theme::dark());
    auto& root = static_cast<vexa::VexaApp&>(driver.root());
    driver.dispatch(PointerLeave {}, {});
    EXPECT_EQ(root.model().playback_position, 50);

    root.operations()->push(vexa::UiAction::skip_segment(std::nan(""))); // ignored
    root.operations()->push(vexa::UiAction::skip_segment(-5)); // clamped to the start
    driver.dispatch(PointerLeave {}, {});
    EXPECT_EQ(root.model().playback_position, 0);
    EXPECT_EQ(root.model().notices.front(), "Skipped to 0:00");

    // Past the end is the end, where autoplay takes the next video.
    root.operations()->push(vexa::UiAction::seek(7.0));
    driver.dispatch(PointerLeave {}, {});
    EXPECT_EQ(root.model().route, Route::watch("next"));

    auto elsewhere = vexa::VexaApp::create_for_owner("user:test");
    elsewhere->operations()->push(vexa::UiAction::seek(0.5));
    FrameDriver other(std::move(elsewhere), Theme::dark());
    other.dispatch(PointerLeave {}, {});
    EXPECT_EQ(static_cast<vexa::VexaApp&>(other.root()).model().playback_position, 0);
}

using Deadline = std::chrono::steady_clock::time_point;

Deadline seconds_from_now(int seconds) { return std::chrono::steady_clock::now() + std::chrono::seconds(seconds); }

// Frames the driver, its clock `step` ms further at each frame, with a pause between frames for
// the worker to answer, until `done` holds or `deadline` passes.
void frame_until(FrameDriver& driver, uint64_t& now, uint64_t step, Deadline deadline, std::function<bool()> const& done)
{
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        driver.frame(now += step);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A worker whose backends cannot be made and whose services have no address: it answers with
// its offline notes and reaches nothing.
vexa::FetchWorkerEnvironment unreachable_environment()
{
    vexa::FetchWorkerEnvironment environment;
    environment.make_ytdlp = [](vexa::ServiceSettings const&) -> vexa::BackendResult<std::unique_ptr<vexa::ContentBackend>> {
        return std::unexpected(vexa::BackendError { "not in this test" });
    };
    environment.make_innertube = [](vexa::ServiceSettings const&) -> vexa::BackendResult<std::unique_ptr<vexa::InnertubeRole>> {
        return std::unexpected(vexa::BackendError { "not in this test" });
    };
    return environment;
}

TEST(FetchClient, ANonLiveApplicationOnlySendsEnrichmentAndSearches)
{
    auto app = vexa::VexaApp::create_for_owner("user:test");
    FrameDriver driver(std::move(app), Theme::dark());
    auto& root = static_cast<vexa::VexaApp&>(driver.root());
    for (int i = 0; i < 3; ++i)
        driver.frame(uint64_t(i) * 16);
    EXPECT_FALSE(root.has_fetch_worker()); // no Trending, no stream request
    root.operations()->push(vexa::UiAction::open_channel("c"));
    driver.dispatch(PointerLeave {}, {});
    EXPECT_FALSE(root.has_fetch_worker()); // the channel request is dropped
    EXPECT_FALSE(root.stream_requested_for());
}

TEST(FetchClient, ANonLiveApplicationSendsEnrichment)
{
    auto app = vexa::VexaApp::create_for_owner("user:test");
    app->with_fetch_worker(vexa::FetchWorker::start(unreachable_environment()));
    FrameDriver driver(std::move(app), Theme::dark());
    auto& root = static_cast<vexa::VexaApp&>(driver.root());
    auto label = root.model().status_label;
    root.operations()->push(vexa::UiAction::open_video("vid"));
    driver.dispatch(PointerLeave {}, {});
    uint64_t now = 0;
    frame_until(driver, now, 0, seconds_from_now(10), [&] { return root.model().status_label != label; });
    EXPECT_NE(root.model().status_label, label); // the worker answered
    EXPECT_FALSE(root.stream_requested_for());
}

TEST(FetchClient, TheLiveApplicationLoadsItsFeedFromTheWorker)
{
    vexa::FetchWorkerEnvironment environment;
    environment.make_ytdlp = [](vexa::ServiceSettings const&) -> vexa::BackendResult<std::unique_ptr<vexa::ContentBackend>> {
        return vexa::sample_backend();
    };
    environment.make_innertube = [](vexa::ServiceSettings const&) -> vexa::BackendResult<std::unique_ptr<vexa::InnertubeRole>> {
        return std::unexpected(vexa::BackendError { "not in this test" });
    };
    auto app = vexa::VexaApp::create_for_owner("user:test");
    app->with_fetch_worker(vexa::FetchWorker::start(environment));
    app->finish_default();
    ASSERT_TRUE(app->model().feed_loading);
    FrameDriver driver(std::move(app), Theme::dark());
    auto& root = static_cast<vexa::VexaApp&>(driver.root());
    EXPECT_TRUE(root.needs_idle_sync());
    uint64_t now = 0;
    frame_until(driver, now, 0, seconds_from_now(10), [&] { return !root.model().videos.empty(); });
    EXPECT_FALSE(root.model().videos.empty());
    EXPECT_FALSE(root.model().feed_loading);

    // Entering Watch asks for the stream once.
    root.operations()->push(vexa::UiAction::open_video(root.model().videos.front().id));
    driver.dispatch(PointerLeave {}, {});
    EXPECT_EQ(root.stream_requested_for(), root.model().videos.front().id);
    root.operations()->push(vexa::UiAction::go_back());
    driver.dispatch(PointerLeave {}, {});
    EXPECT_FALSE(root.stream_requested_for());
}

TEST(FetchClient, ASearchNothingCouldAnswerShowsItsErrorStateInTheLiveApplication)
{
    auto app = vexa::VexaApp::create_for_owner("user:test");
    app->with_fetch_worker(vexa::FetchWorker::start(unreachable_environment()));
    app->finish_default();
    FrameDriver driver(std::move(app), Theme::dark());
    auto& root = static_cast<vexa::VexaApp&>(driver.root());
    driver.frame(0);
    root.state().search_text_cell()->publish("cats");
    root.operations()->push(vexa::UiAction::search());
    driver.dispatch(PointerLeave {}, {});
    ASSERT_TRUE(root.model().searching);
    // The worker's start-up "offline" status may end the searching state before the search's
    // own failure arrives, so the wait is for the error itself.
    uint64_t now = 0;
    frame_until(driver, now, 16, seconds_from_now(10), [&] { return root.model().search_error.has_value(); });
    EXPECT_FALSE(root.model().searching);
    EXPECT_EQ(root.model().search_error, "No live catalogue is available to search.");
    driver.frame(now += 16);
    auto texts = driver.scene().texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Search delayed"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "No live catalogue is available to search."), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "No results"), texts.end());
}

namespace {

// The sample catalogue, whose streams are at an address nothing serves.
class UnservedStreams final : public vexa::ContentBackend {
public:
    std::string name() const override { return "unserved streams"; }
    vexa::BackendResult<vexa::FetchResult> search(std::string_view query) override { return m_sample->search(query); }
    vexa::BackendResult<vexa::FetchResult> video(std::string_view id) override { return m_sample->video(id); }
    vexa::BackendResult<vexa::FetchResult> channel(std::string_view id) override { return m_sample->channel(id); }
    vexa::BackendResult<vexa::FetchResult> related(std::string_view id) override { return m_sample->related(id); }
    vexa::BackendResult<vexa::FetchResult> trending() override { return m_sample->trending(); }
    vexa::BackendResult<vexa::PlaybackSource> resolve_source(std::string_view) override
    {
        vexa::PlaybackSource source;
        source.url = "http://127.0.0.1:1/clip.mp4";
        source.quality = "720p";
        source.has_audio = true;
        return source;
    }

private:
    std::unique_ptr<vexa::ContentBackend> m_sample { vexa::sample_backend() };
};

}

TEST(StreamFailure, AVideoThatCannotBePlayedSaysWhyAndIsNoLongerAwaited)
{
    struct Case {
        char const* name;
        bool serves_address;      // the worker resolves an address (nothing serves it)
        bool player_has_engine;   // else the player cannot open anything
        char const* notice_start; // what the Watch page says
    };
    Case const cases[] = {
        { "no source gives a stream", false, true,
            "This video could not be played: neither YouTube nor an Invidious instance served a playable stream." },
        { "the player cannot open the stream", true, false, "This video could not be played: MediaEngine: no media engine: " },
        { "the stream fails while it plays", true, true, "This video could not be played: " },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto environment = unreachable_environment();
        if (c.serves_address) {
            environment.make_ytdlp = [](vexa::ServiceSettings const&) -> vexa::BackendResult<std::unique_ptr<vexa::ContentBackend>> {
                return std::make_unique<UnservedStreams>();
            };
        }
        auto app = vexa::VexaApp::create_for_owner("user:test");
        app->with_fetch_worker(vexa::FetchWorker::start(environment));
        app->finish_default();
        app->with_model(playback_model()).apply_launch_route(Route::watch("main"));
        if (!c.player_has_engine)
            app->player()->set_engine(kaso::media::MediaEngine::create_null("none in this test"));
        FrameDriver driver(std::move(app), Theme::dark());
        auto& root = static_cast<vexa::VexaApp&>(driver.root());
        driver.frame(0);
        ASSERT_EQ(root.stream_requested_for(), "main");
        // Waiting for the stream (unless its failure came back already).
        EXPECT_TRUE(root.needs_animation_frame() || root.model().playback_failure);

        auto deadline = seconds_from_now(20);
        uint64_t now = 0;
        auto failure_told = [&] { return root.model().playback_failure.has_value(); };
        frame_until(driver, now, 16, deadline, failure_told);
        ASSERT_TRUE(root.model().playback_failure);
        EXPECT_EQ(root.model().playback_failure->video_id, "main");
        EXPECT_TRUE(root.model().playback_failure->notice.starts_with(c.notice_start)) << root.model().playback_failure->notice;
        driver.frame(now += 16);
        EXPECT_FALSE(root.model().playing);
        EXPECT_FALSE(root.player()->is_playing());
        EXPECT_FALSE(root.state().playback().awaits_stream(root.model(), true));
        EXPECT_FALSE(root.player()->needs_animation_frame());
        auto texts = driver.scene().texts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), root.model().playback_failure->notice), texts.end()) << "the Watch page shows it";

        // Leaving and coming back asks again, and the answer is told again.
        root.operations()->push(vexa::UiAction::navigate(Route::home()));
        driver.dispatch(PointerLeave {}, {});
        EXPECT_FALSE(root.stream_requested_for());
        root.operations()->push(vexa::UiAction::go_back());
        driver.dispatch(PointerLeave {}, {});
        EXPECT_EQ(root.stream_requested_for(), "main");
        EXPECT_FALSE(root.model().playback_failure) << "what was told of the earlier try no longer holds";
        frame_until(driver, now, 16, deadline, failure_told);
        ASSERT_TRUE(root.model().playback_failure);
        EXPECT_TRUE(root.model().playback_failure->notice.starts_with(c.notice_start));
    }
}

TEST(StreamFailure, TheSampleCatalogueSaysItsVideosHaveNoStreamUnlessTheDemonstrationPlays)
{
    auto app = vexa::VexaApp::create_for_owner("user:test");
    auto& root = *app;
    auto video = root.model().videos.at(1).id;
    root.state().open_video(video);
    ASSERT_TRUE(root.model().playback_failure);
    EXPECT_EQ(*root.model().playback_failure,
        (vexa::PlaybackFailure { video, "This video could not be played: the sample catalogue holds no stream for it." }));
    EXPECT_FALSE(root.model().playing);

    // A launch route opens no video: its page is as it always was.
    auto launched = vexa::VexaApp::create_for_owner("user:test");
    launched->apply_launch_route(Route::watch(video));
    EXPECT_FALSE(launched->model().playback_failure);

    // Under the demonstration clip every video opened plays it.
    auto demo = vexa::VexaApp::create_for_owner("user:test");
    demo->play_demo();
    demo->state().open_video(video);
    EXPECT_FALSE(demo->model().playback_failure);
    EXPECT_TRUE(demo->model().playing);
}
