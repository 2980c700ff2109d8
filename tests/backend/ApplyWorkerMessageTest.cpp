/*
 * Tests for apply_worker_messages, which folds a batch of worker messages into a VexaModel and
 * reports what changed along with the work left to the application: a search route to move to,
 * creators to look up, a stream to open, or a stream failure. The Applying fixture keeps the
 * model, a WorkerApplyState and a live flag across calls. This lets data for a video the model
 * does not hold yet wait in state.pending, and lets a media-controls flag survive between batches.
 * The last test covers apply_request_refusal, which turns a refused request into an error or
 * notice where the user waits.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "src/app/ApplyWorkerMessage.h"
#include "src/app/FetchWorker.h"
#include "tests/backend/FakeInnertube.h"

namespace {

using namespace vexa;
namespace msg = worker_message;

// Channel id and name default to empty, so the video has no creator unless a test names one.
Video make_video(std::string id, std::string channel_id = {}, std::string channel_name = {})
{
    return vexa::testing::test_video(std::move(id), std::move(channel_id), std::move(channel_name));
}

// Name, handle and seed all copy the id, so two channels made here differ only by id, avatar and
// subscribers. An empty avatar and zero subscribers are the defaults.
Channel make_channel(std::string id, std::string avatar = {}, uint64_t subscribers = 0)
{
    Channel channel;
    channel.id = std::move(id);
    channel.name = channel.id;
    channel.handle = channel.id;
    channel.seed = channel.id;
    channel.avatar_url = std::move(avatar);
    channel.subscribers = subscribers;
    return channel;
}

// Shared by consecutive apply calls, so state carried between batches is visible to later
// messages, as in the running application. live starts true; tests set it false to act as a
// non-live application.
struct Applying {
    VexaModel model { VexaModel::empty() };
    WorkerApplyState state;
    bool live { true };

    // Mutates model and state in place; the returned summary is the only other output.
    AppliedWorkerMessages apply(std::vector<WorkerMessage> messages) { return apply_worker_messages(model, std::move(messages), state, live); }
    // Wraps one message in a one-element batch so tests need not build a vector.
    AppliedWorkerMessages apply(WorkerMessage message)
    {
        std::vector<WorkerMessage> messages;
        messages.push_back(std::move(message));
        return apply(std::move(messages));
    }
};

// Segments for a known video replace its sponsor list and report a change. For an unknown id
// nothing visible changes, but the segments are held in state.pending until a record with that id
// appears.
TEST(ApplySegments, ReplaceAKnownVideosSegmentsAndWaitForAnUnknownOne)
{
    Applying applying;
    applying.model.videos = { make_video("a") };
    std::vector<Segment> segments { Segment { SegmentCategory::Intro, 0, 10, 1 } };
    EXPECT_TRUE(applying.apply(msg::Segments { "a", segments }).changed);
    EXPECT_EQ(applying.model.videos[0].sponsor, segments);

    EXPECT_FALSE(applying.apply(msg::Segments { "later", segments }).changed);
    EXPECT_EQ(applying.model.video("later"), nullptr);
    // The record arrives: the kept segments and branding are applied to it.
    applying.apply(msg::Branding { "later", "Calm", "https://thumb" });
    // A Related answer whose own video is "later" adds the record, which is what releases the held
    // segments and branding.
    applying.apply(msg::Related { {}, make_video("later", "ch", "Ch") });
    ASSERT_NE(applying.model.video("later"), nullptr);
    EXPECT_EQ(applying.model.video("later")->sponsor, segments);
    EXPECT_EQ(applying.model.video("later")->dearrow_title, "Calm");
    EXPECT_TRUE(applying.model.video("later")->dearrow_thumb);
    // Once applied, the pending entry is removed, so nothing waits for this id any more.
    EXPECT_TRUE(applying.state.pending.entries.empty());
}

// Pending data is capped: 17 unknown ids go in and 16 stay. The oldest, v0, is dropped from the
// front, so v1 comes first. When a feed later brings v0 and v16, only v16 gets its segment.
TEST(ApplySegments, PendingEnrichmentKeepsSixteenVideos)
{
    Applying applying;
    for (int index = 0; index < 17; ++index)
        applying.apply(msg::Segments { "v" + std::to_string(index), { Segment { SegmentCategory::Sponsor, 1, 2, 0 } } });
    ASSERT_EQ(applying.state.pending.entries.size(), 16u);
    EXPECT_EQ(applying.state.pending.entries.front().video_id, "v1");
    Video first = make_video("v0");
    applying.apply(msg::Feed { { first, make_video("v16") } });
    // v0 was evicted before its record arrived, so its segments are lost for good.
    EXPECT_TRUE(applying.model.video("v0")->sponsor.empty());
    EXPECT_EQ(applying.model.video("v16")->sponsor.size(), 1u);
}

// Branding sets the replacement title and thumbnail marker on a known video. For an unknown video
// only a thumbnail is kept, in the model's own map.
TEST(ApplyBranding, TitlesThumbnailsAndUnknownVideos)
{
    Applying applying;
    applying.model.videos = { make_video("a") };
    // A title with no thumbnail leaves dearrow_thumb false.
    applying.apply(msg::Branding { "a", "Replacement", std::nullopt });
    EXPECT_EQ(applying.model.videos[0].dearrow_title, "Replacement");
    EXPECT_FALSE(applying.model.videos[0].dearrow_thumb);
    // No title keeps the earlier one; an empty thumbnail still marks the video but is not stored.
    applying.apply(msg::Branding { "a", std::nullopt, "" });
    EXPECT_EQ(applying.model.videos[0].dearrow_title, "Replacement");
    EXPECT_TRUE(applying.model.videos[0].dearrow_thumb);
    EXPECT_TRUE(applying.model.dearrow_thumbnails.empty());

    // An unknown id with a thumbnail stores it under that id and counts as a change. With neither
    // title nor thumbnail there is nothing to keep, so changed is false.
    EXPECT_TRUE(applying.apply(msg::Branding { "unknown", std::nullopt, "https://t" }).changed);
    EXPECT_EQ(applying.model.dearrow_thumbnails.at("unknown"), "https://t");
    EXPECT_FALSE(applying.apply(msg::Branding { "unknown2", std::nullopt, std::nullopt }).changed);
}

// Dislikes need no video record; a later count for the same id overwrites the earlier one.
TEST(ApplyDislikes, StoreTheCountForAnyId)
{
    Applying applying;
    EXPECT_TRUE(applying.apply(msg::Dislikes { "x", 7 }).changed);
    applying.apply(msg::Dislikes { "x", 9 });
    EXPECT_EQ(applying.model.dislikes.at("x"), 9u);
}

TEST(ApplySearchResults, StoresResultsMergesCreatorsAndLooksUpSixOfThem)
{
    Applying applying;
    // Route, searching flag and error start in a stale state so the test can see which of them the
    // results reset and which they leave alone.
    applying.model.route = Route::search("old");
    applying.model.search_text = "cats";
    applying.model.searching = true;
    applying.model.search_error = "x";
    auto known = make_channel("c0");
    applying.model.channels = { known };
    std::vector<Video> videos;
    // Ten videos of eight creators without avatars.
    for (int index = 0; index < 10; ++index)
        videos.push_back(make_video("v" + std::to_string(index), "c" + std::to_string(index % 8), "Creator " + std::to_string(index % 8)));
    Playlist playlist;
    playlist.id = "p";
    playlist.channel_id = "owner";
    playlist.channel_name = "Owner";
    // This listed c0 carries the avatar, subscriber count, handle and verified flag that must be
    // merged into the model's existing bare c0.
    auto listed = make_channel("c0", "https://avatar/c0", 500);
    listed.handle = "@c0";
    listed.verified = true;
    // Fields in order: query, videos, playlists, channels.
    auto result = applying.apply(msg::SearchResults { "cats", videos, { playlist }, { listed, make_channel("fresh") } });

    EXPECT_TRUE(result.changed);
    EXPECT_FALSE(applying.model.searching);
    EXPECT_FALSE(applying.model.search_error.has_value());
    // The route to move to is only returned; the model's route stays where it was.
    EXPECT_EQ(result.search_route, Route::search("cats"));
    EXPECT_EQ(applying.model.route, Route::search("old")); // the application moves it, through its navigation
    EXPECT_EQ(applying.model.search_query, "cats");
    EXPECT_EQ(applying.model.search_video_ids.size(), 10u);
    EXPECT_EQ(applying.model.search_playlist_ids, (std::vector<std::string> { "p" }));
    // Listed channels keep the order they arrived in.
    EXPECT_EQ(applying.model.search_channel_ids, (std::vector<std::string> { "c0", "fresh" }));
    auto const* merged = applying.model.channel("c0");
    EXPECT_EQ(merged->avatar_url, "https://avatar/c0");
    EXPECT_EQ(merged->subscribers, 500u);
    EXPECT_EQ(merged->handle, "@c0");
    EXPECT_TRUE(merged->verified);
    EXPECT_NE(applying.model.channel("fresh"), nullptr);
    // The playlist's owner also gets a channel record, even though no video is by it.
    EXPECT_NE(applying.model.channel("owner"), nullptr);
    // c0 got its avatar from the listed channel; the first six of the others are looked up.
    EXPECT_EQ(result.channel_lookups, (std::vector<std::string> { "c1", "c2", "c3", "c4", "c5", "c6" }));
}

// A search route comes back only when the page shown is a search page whose query is empty or
// equals the results' query exactly. The model's route is never changed directly.
TEST(ApplySearchResults, TheRouteChangesOnlyOnTheSearchPageOfTheirQuery)
{
    struct Case {
        Route shown;
        std::string search_text;
        std::optional<Route> moves_to;
    };
    Case const cases[] = {
        { Route::home(), "cats", std::nullopt },
        { Route::search("b"), "b", std::nullopt }, // results for "a" arrive late: "b" stays
        { Route::search(""), "cats", Route::search("cats") },
        { Route::search("cats"), "cats", Route::search("cats") },
        { Route::search("Cats"), "Cats", std::nullopt }, // the query is compared as written
    };
    for (auto const& c : cases) {
        Applying applying;
        applying.model.route = c.shown;
        applying.model.search_text = c.search_text;
        // The "b" case receives late results for "a"; every other case receives "cats", so the
        // "Cats" page gets lowercase results and does not match.
        auto query = c.search_text == "b" ? std::string("a") : std::string("cats");
        auto result = applying.apply(msg::SearchResults { query, {}, {}, {} });
        EXPECT_EQ(result.search_route, c.moves_to) << c.search_text;
        EXPECT_EQ(applying.model.route, c.shown) << c.search_text;
    }
}

// A feed replaces the video list. The video on the watch page survives even when the feed leaves
// it out. A listed video keeps the sponsor data and duration already known. The feed also marks
// the status live and ends loading with no error.
TEST(ApplyFeed, ReplacesVideosButKeepsTheWatchedRecord)
{
    Applying applying;
    auto watched = make_video("w", "ch", "Ch");
    watched.duration = 300;
    watched.sponsor = { Segment { SegmentCategory::Sponsor, 1, 5, 0 } };
    auto also_listed = make_video("both");
    also_listed.duration = 120;
    also_listed.sponsor = { Segment { SegmentCategory::Intro, 0, 3, 0 } };
    // "gone" is in neither the feed nor the route, so it is the one that must disappear.
    applying.model.videos = { make_video("gone"), watched, also_listed };
    applying.model.route = Route::watch("w");
    applying.model.feed_loading = true;
    applying.model.feed_error = "old";
    applying.apply(msg::Feed { { make_video("new"), make_video("both") } });
    EXPECT_EQ(applying.model.video("gone"), nullptr);
    ASSERT_NE(applying.model.video("w"), nullptr);
    EXPECT_EQ(applying.model.video("w")->sponsor.size(), 1u);
    EXPECT_EQ(applying.model.video("both")->duration, 120u); // a feed entry without duration keeps the known one
    EXPECT_EQ(applying.model.status_label, "live (rustypipe)");
    EXPECT_FALSE(applying.model.feed_loading);
    EXPECT_FALSE(applying.model.feed_error.has_value());

    // The watched video is now also in the feed. Fresh fields such as the title replace the old
    // ones, while sponsor data and the known duration are kept.
    applying.model.route = Route::watch("both");
    // Sponsor data is restored by hand so the second feed is checked against a known list.
    applying.model.video("both")->sponsor = also_listed.sponsor;
    auto fresh = make_video("both");
    fresh.title = "New title";
    applying.apply(msg::Feed { { fresh } });
    EXPECT_EQ(applying.model.video("both")->title, "New title");
    EXPECT_EQ(applying.model.video("both")->sponsor.size(), 1u);
    EXPECT_EQ(applying.model.video("both")->duration, 120u);
}

// A Related answer always updates its own video. An empty related list keeps the earlier
// related_for and related_ids, and a non-empty one replaces both with the answer's id and list
// order.
TEST(ApplyRelated, UpdatesTheVideoAndKeepsOldRelatedWhenEmpty)
{
    Applying applying;
    applying.model.related_for = "earlier";
    applying.model.related_ids = { "x" };
    auto known = make_video("v", "ch", "Ch");
    known.duration = 600;
    applying.model.videos = { known };
    auto answer = make_video("v", "ch", "Ch");
    answer.views = 5; // duration 0: the known one stays
    auto result = applying.apply(msg::Related { {}, answer });
    EXPECT_EQ(applying.model.related_for, "earlier");
    EXPECT_EQ(applying.model.related_ids, (std::vector<std::string> { "x" }));
    EXPECT_EQ(applying.model.video("v")->views, 5u);
    EXPECT_EQ(applying.model.video("v")->duration, 600u);
    // No channel record exists yet, so the answer's creator is asked to be looked up.
    EXPECT_EQ(result.channel_lookups, (std::vector<std::string> { "ch" }));

    // With the creator now known, complete with an avatar, the second answer asks for no lookup.
    applying.model.channels = { make_channel("ch", "https://a", 10) };
    result = applying.apply(msg::Related { { make_video("r1"), make_video("r2") }, answer });
    EXPECT_EQ(applying.model.related_for, "v");
    EXPECT_EQ(applying.model.related_ids, (std::vector<std::string> { "r1", "r2" }));
    EXPECT_TRUE(result.channel_lookups.empty());
}

// Comments attach only to a video the model holds; for any other id nothing changes.
TEST(ApplyComments, OnlyForKnownVideos)
{
    Applying applying;
    applying.model.videos = { make_video("v") };
    Comment comment;
    comment.author = "@a";
    EXPECT_TRUE(applying.apply(msg::Comments { "v", { comment } }).changed);
    EXPECT_EQ(applying.model.videos[0].comments.size(), 1u);
    EXPECT_FALSE(applying.apply(msg::Comments { "nope", { comment } }).changed);
}

// A loaded channel adds its record and its videos. A loaded playlist adds itself, a creator record
// built from its video's channel avatar, and a record for its owner.
TEST(ApplyChannelAndPlaylist, AddRecordsAndCreators)
{
    Applying applying;
    auto channel = make_channel("ch", "https://a", 99);
    applying.apply(msg::ChannelLoaded { { make_video("u1", "ch", "Ch") }, channel });
    EXPECT_EQ(applying.model.channel("ch")->subscribers, 99u);
    EXPECT_NE(applying.model.video("u1"), nullptr);

    Playlist playlist;
    playlist.id = "p";
    playlist.channel_id = "owner";
    auto video = make_video("pv", "pc", "Playlist creator");
    video.channel_avatar_url = "https://pc";
    applying.apply(msg::PlaylistLoaded { { video }, playlist });
    EXPECT_NE(applying.model.playlist("p"), nullptr);
    EXPECT_EQ(applying.model.channel("pc")->avatar_url, "https://pc");
    EXPECT_NE(applying.model.channel("owner"), nullptr);
}

// The connecting label changes status but leaves loading flags set. The offline label clears both
// feed_loading and searching. A repeat of the same status reports no change, and a live status
// sets status_live.
TEST(ApplyStatus, OfflineEndsLoadingAndRepeatsChangeNothing)
{
    Applying applying;
    applying.model.feed_loading = true;
    applying.model.searching = true;
    EXPECT_TRUE(applying.apply(msg::Status { .label = "connecting…", .live = false }).changed);
    EXPECT_TRUE(applying.model.feed_loading);
    EXPECT_FALSE(applying.apply(msg::Status { .label = "connecting…", .live = false }).changed);
    EXPECT_TRUE(applying.apply(msg::Status { .label = "offline — no live data", .live = false }).changed);
    EXPECT_FALSE(applying.model.feed_loading);
    EXPECT_FALSE(applying.model.searching);
    EXPECT_TRUE(applying.apply(msg::Status { .label = "live · trending", .live = true }).changed);
    EXPECT_TRUE(applying.model.status_live);
}

// Only the live application ever asks for the catalogue, so only it takes in the worker's
// start-up "connecting…"; any other status reaches both.
TEST(ApplyStatus, ANonLiveApplicationKeepsItsOwnStatusThroughTheWorkersStartUp)
{
    struct Case {
        char const* label;
        bool message_live;
        bool app_live;
        char const* expected_label;
        bool expected_live;
    };
    // Only a non-live application given "connecting…" keeps its sample-data status; every other
    // combination takes the message's label and live flag.
    for (auto c : {
             Case { "connecting…", false, false, "offline — sample data", false },
             Case { "connecting…", false, true, "connecting…", false },
             Case { "offline", false, false, "offline", false },
             Case { "live (rustypipe)", true, false, "live (rustypipe)", true },
         }) {
        SCOPED_TRACE(fmt::format("{} live={} app live={}", c.label, c.message_live, c.app_live));
        Applying applying;
        applying.live = c.app_live;
        applying.model.status_label = "offline — sample data";
        auto changed = applying.apply(msg::Status { .label = c.label, .live = c.message_live }).changed;
        EXPECT_EQ(applying.model.status_label, c.expected_label);
        EXPECT_EQ(applying.model.status_live, c.expected_live);
        // changed is true exactly when the label moved off the starting one.
        EXPECT_EQ(changed, applying.model.status_label != "offline — sample data");
    }
}

// A stream is handed back only while the watch page of that video is shown. Elsewhere it yields
// nothing and playing stays false.
TEST(ApplyStream, OpensOnlyOnTheWatchPageOfThatVideo)
{
    Applying applying;
    auto video = make_video("a", "ch", "Channel");
    video.title = "LOUD TITLE";
    video.dearrow_title = "Calm title";
    video.thumbnail_url = "https://thumb/a";
    applying.model.videos = { video };
    applying.model.route = Route::watch("b");
    EXPECT_FALSE(applying.apply(msg::Stream { .video_id = "a", .url = "https://s/a", .quality = "720p", .has_audio = true }).stream.has_value());
    applying.model.route = Route::home();
    EXPECT_FALSE(applying.apply(msg::Stream { .video_id = "a", .url = "https://s/a", .quality = "720p", .has_audio = true }).changed);
    EXPECT_FALSE(applying.model.playing);

    applying.model.route = Route::watch("a");
    // On the right page the result carries the URL, asks for media controls, and fills now_playing
    // from the replacement title, the channel name and the thumbnail; playing turns true.
    auto result = applying.apply(msg::Stream { .video_id = "a", .url = "https://s/a", .quality = "720p", .has_audio = true });
    ASSERT_TRUE(result.stream.has_value());
    EXPECT_EQ(result.stream->url, "https://s/a");
    EXPECT_TRUE(result.stream->enable_media_controls);
    ASSERT_TRUE(result.stream->now_playing.has_value());
    EXPECT_EQ(result.stream->now_playing->title, "Calm title");
    EXPECT_EQ(result.stream->now_playing->artist, "Channel");
    EXPECT_EQ(result.stream->now_playing->art_url, "https://thumb/a");
    EXPECT_TRUE(applying.model.playing);

    // Until a stream really opened the controls are asked for again; then never.
    result = applying.apply(msg::Stream { .video_id = "a", .url = "https://s/a1", .quality = "720p", .has_audio = true });
    EXPECT_TRUE(result.stream->enable_media_controls);
    // The test sets the flag itself, standing in for the application after it opened the stream.
    applying.state.media_controls_enabled = true; // the application opened it and enabled them

    // Titles follow the DeArrow settings.
    applying.model.settings.dearrow_titles = false;
    // With replacement titles turned off, now_playing uses the original title. Controls are not
    // asked for again because state says they are on.
    result = applying.apply(msg::Stream { .video_id = "a", .url = "https://s/a2", .quality = "360p", .has_audio = false });
    ASSERT_TRUE(result.stream.has_value());
    EXPECT_FALSE(result.stream->enable_media_controls);
    EXPECT_EQ(result.stream->now_playing->title, "LOUD TITLE");
}

// A non-live application never asks for media controls. A video with no record gets a stream but
// no now_playing. Only http(s) URLs produce a stream: the file: URL here yields none.
TEST(ApplyStream, UnknownVideosHaveNoRecordAndOnlyHttpOpens)
{
    Applying applying;
    applying.live = false;
    applying.model.route = Route::watch("x");
    auto result = applying.apply(msg::Stream { .video_id = "x", .url = "https://s/x", .quality = "720p", .has_audio = true });
    ASSERT_TRUE(result.stream.has_value());
    EXPECT_FALSE(result.stream->now_playing.has_value());
    EXPECT_FALSE(result.stream->enable_media_controls); // not the live application
    EXPECT_FALSE(
        applying.apply(msg::Stream { .video_id = "x", .url = "file:///etc/passwd", .quality = "720p", .has_audio = true }).stream.has_value());
}

// A failure counts only on the watch page of its video. On another video's page or on home nothing
// changes and playing stays true.
TEST(ApplyStreamFailed, ToldOnlyOnTheWatchPageOfThatVideo)
{
    Applying applying;
    applying.model.videos = { make_video("a"), make_video("b") };
    applying.model.playing = true;
    auto failed = msg::StreamFailed { "a", "neither YouTube nor an Invidious instance served a playable stream" };
    for (auto route : { Route::watch("b"), Route::home() }) {
        applying.model.route = route;
        auto result = applying.apply(failed);
        EXPECT_FALSE(result.changed);
        EXPECT_FALSE(result.stream_failed);
        EXPECT_FALSE(applying.model.playback_failure);
        EXPECT_TRUE(applying.model.playing);
    }
    applying.model.route = Route::watch("a");
    // On the right page playing stops and stream_failed holds the id. The notice wraps the reason
    // as "This video could not be played: " + reason + ".".
    auto result = applying.apply(failed);
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(result.stream_failed, "a");
    EXPECT_FALSE(applying.model.playing);
    EXPECT_EQ(applying.model.playback_failure,
        (PlaybackFailure { "a", "This video could not be played: neither YouTube nor an Invidious instance served a playable stream." }));
    // A stream that comes after all (asked for again) takes the notice away.
    result = applying.apply(msg::Stream { .video_id = "a", .url = "https://s/a", .quality = "720p", .has_audio = true });
    // A later stream for the same video clears the failure notice.
    EXPECT_TRUE(result.stream);
    EXPECT_FALSE(applying.model.playback_failure);
}

// A failure for "cats" shows an error only when the application is live, the search on screen is
// "cats", and no held video matches. A non-live application just stops searching. Another query on
// screen is left searching, untouched. changed tracks whether searching stopped, and no route is
// ever returned.
TEST(ApplySearchFailed, ShowsTheErrorOnlyWhereNothingAnswersTheSearchOnScreen)
{
    struct Case {
        char const* name;
        bool live;
        std::string search_text;
        std::vector<Video> known;
        std::optional<std::string> error; // the page's error afterwards
        bool searching;                   // still searching afterwards
    };
    auto reason = "YouTube could not be searched (Could not resolve host: www.youtube.com).";
    Case const cases[] = {
        { "live, nothing known", true, "cats", {}, reason, false },
        // The catalogue the model holds matches: it is shown, and no error covers it.
        { "live, a known video matches", true, "cats", { make_video("v") }, std::nullopt, false },
        { "not live", false, "cats", {}, std::nullopt, false },
        // Another search is on screen now: this failure is not its.
        { "another query", true, "dogs", {}, std::nullopt, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Applying applying;
        applying.live = c.live;
        applying.model.videos = c.known;
        // Every held video gets this title, so any known video counts as a match for "cats".
        for (auto& video : applying.model.videos)
            video.title = "Cats at play";
        applying.model.route = Route::search(c.search_text);
        applying.model.search_text = c.search_text;
        applying.model.searching = true;
        auto result = applying.apply(msg::SearchFailed { "cats", reason });
        EXPECT_EQ(applying.model.search_error, c.error);
        EXPECT_EQ(applying.model.searching, c.searching);
        EXPECT_EQ(result.changed, !c.searching);
        EXPECT_FALSE(result.search_route);
    }
    // An answer with no results is no failure: the empty state stays.
    Applying answered;
    answered.model.search_text = "cats";
    answered.model.searching = true;
    answered.apply(msg::SearchResults { "cats", {}, {}, {} });
    EXPECT_FALSE(answered.model.search_error);
    EXPECT_FALSE(answered.model.searching);
}

// Creator lookups are gathered over the whole batch and returned once. A Note in the batch does
// not stop the batch from reporting a change.
TEST(ApplyBatch, CreatorLookupsComeAfterTheWholeBatch)
{
    Applying applying;
    std::vector<WorkerMessage> batch;
    batch.push_back(msg::SearchResults { "q", { make_video("v", "ch", "Ch") }, {}, {} });
    batch.push_back(msg::ChannelLoaded { {}, make_channel("ch", "https://a", 3) });
    batch.push_back(msg::Note { "just a note" });
    auto result = applying.apply(std::move(batch));
    // The lookup was decided before the channel arrived; the application's own check then skips it.
    EXPECT_EQ(result.channel_lookups, (std::vector<std::string> { "ch" }));
    EXPECT_TRUE(result.changed);
}

// A refused search matters only when its query is the one being searched: "dogs" leaves "cats"
// searching with no notice. A refused "cats" ends searching with request_refused_notice as its
// error. A refused trending request ends feed loading with its own error text.
TEST(RequestRefusal, ShowsWhereTheUserWaits)
{
    auto model = VexaModel::empty();
    model.search_text = "cats";
    model.searching = true;
    apply_request_refusal(model, WorkerRequest::search("dogs"));
    EXPECT_TRUE(model.searching);
    EXPECT_TRUE(model.notices.empty());
    apply_request_refusal(model, WorkerRequest::search("cats"));
    EXPECT_FALSE(model.searching);
    EXPECT_EQ(model.search_error, request_refused_notice);

    model.feed_loading = true;
    apply_request_refusal(model, WorkerRequest::trending());
    EXPECT_FALSE(model.feed_loading);
    EXPECT_EQ(model.feed_error, "Too many requests are pending. Please try again.");

    // The rest on the page just opened: a video's shows the application's notices, any other page
    // its own.
    model.route = Route::watch("v");
    apply_request_refusal(model, WorkerRequest::enrich("v"));
    apply_request_refusal(model, WorkerRequest::related("v"));
    EXPECT_EQ(model.notices, (std::vector<std::string> { request_refused_notice, request_refused_notice }));
    model.route = Route::channel("c");
    apply_request_refusal(model, WorkerRequest::channel("c"));
    model.route = Route::playlist("p");
    apply_request_refusal(model, WorkerRequest::playlist("p"));
    // Channel and playlist refusals go to their own route's page notices, which is why the
    // application's notice count stays at two.
    EXPECT_EQ(model.page_notices_for(Route::channel("c")), std::vector<std::string> { request_refused_notice });
    EXPECT_EQ(model.page_notices_for(Route::playlist("p")), std::vector<std::string> { request_refused_notice });
    EXPECT_EQ(model.notices.size(), 2u);
}

}
