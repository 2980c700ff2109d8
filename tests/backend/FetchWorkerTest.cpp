/*
 * Tests FetchWorker and the worker bodies against a LoopbackServer that answers the segment,
 * branding, dislike and Invidious paths, with yt-dlp provided by StandInYtDlp in a named scenario.
 * WorkerHarness starts a real worker thread, submits WorkerRequests and reads the replies through
 * take and next, comparing their describe() strings with expected lines in order. Scripts shared
 * with FakeInnertube let a test change answers between requests and count the backends made and
 * destroyed. run_on_this_thread instead runs run_fetch_worker or run_stream_worker synchronously
 * over a closed queue of requests, for checks on the exact messages and on backend lifetimes.
 * Waits are bounded by deadlines so a missing message fails rather than hangs.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "src/app/FetchWorker.h"
#include "src/backend/FetchWorkerBody.h"
#include "tests/backend/FakeInnertube.h"
#include "tests/backend/LoopbackServer.h"
#include "tests/backend/StandInYtDlp.h"

namespace {

using namespace vexa;
using vexa::testing::InnertubeScript;
using vexa::testing::LoopbackServer;
using vexa::testing::StandInYtDlp;
using vexa::testing::test_video;
using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

// What the harness's innertube maker answers unless a test gives it a script: these tests are
// about the worker, the real innertube backend has tests of its own.
constexpr char const* no_innertube = "the innertube client is not part of this build";

// A real worker thread over loopback services and the stand-in yt-dlp.
class WorkerHarness {
public:
    // The environment variable is cleared before the settings are built, so the outcome does not
    // depend on the environment the tests run in.
    WorkerHarness()
    {
        ::unsetenv("KASO_VEXA_INVIDIOUS");
        environment = FetchWorkerEnvironment::with_settings(ServiceSettings::loopback(server.origin()));
        environment.make_innertube = [](ServiceSettings const&) -> BackendResult<std::unique_ptr<InnertubeRole>> { return backend_error(no_innertube); };
        // With these bodies each enrich request gives exactly three messages: one sponsor segment,
        // the title "Calm" and 5 dislikes.
        server.serve("/sponsorblock/api/skipSegments", 200, R"([{"category": "sponsor", "segment": [5, 9], "votes": 2}])");
        server.serve("/sponsorblock/api/branding", 200, R"({"titles": [{"title": "Calm", "votes": 1}], "thumbnails": []})");
        server.serve("/ryd/votes", 200, R"({"dislikes": 5})");
        // A 206 reply with a video type is what makes the Invidious stream count as playable in
        // the offline test.
        server.handle("/invidious/latest_version", [](httplib::Request const&, httplib::Response& response) {
            response.status = 206;
            response.set_content("bytes", "video/mp4");
        });
    }

    void use_innertube(std::shared_ptr<InnertubeScript> script) { environment.make_innertube = vexa::testing::innertube_maker(std::move(script)); }
    void use_primary(std::shared_ptr<InnertubeScript> script) { environment.make_ytdlp = vexa::testing::primary_maker(std::move(script)); }
    // A program name that cannot start makes the yt-dlp backend fail at worker start.
    void without_ytdlp() { environment.settings.ytdlp_program = "vexa-no-such-yt-dlp"; }

    // start must come before submit, next or take: all three use the worker held in the optional.
    void start() { worker = FetchWorker::start(environment); }
    bool submit(WorkerRequest const& request) { return worker->submit(request); }

    // The next `count` messages, waiting at most a few seconds for them.
    Lines next(size_t count)
    {
        // Returns fewer than count lines if the 8 s pass, so the comparison that follows fails
        // with what did arrive.
        Lines lines;
        auto deadline = std::chrono::steady_clock::now() + 8s;
        while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
            for (auto& message : take(count - lines.size()))
                lines.push_back(describe(message));
            if (lines.size() < count)
                std::this_thread::sleep_for(2ms);
        }
        return lines;
    }

    // Messages arriving within a short while: none expected.
    Lines quiet()
    {
        // Waits 150 ms so late messages have time to show up, then takes everything.
        std::this_thread::sleep_for(150ms);
        Lines lines;
        for (auto& message : take(1000))
            lines.push_back(describe(message));
        return lines;
    }

    // drain_results can return more messages than asked for; the extra ones are kept in m_buffer
    // for the next call. For example take(1) on an empty buffer with five messages drained returns
    // one and keeps four.
    std::vector<WorkerMessage> take(size_t count)
    {
        std::vector<WorkerMessage> taken;
        while (!m_buffer.empty() && taken.size() < count) {
            taken.push_back(std::move(m_buffer.front()));
            m_buffer.erase(m_buffer.begin());
        }
        // The worker is drained only when the buffer alone cannot fill the request.
        if (taken.size() < count) {
            for (auto& message : worker->drain_results())
                m_buffer.push_back(std::move(message));
            while (!m_buffer.empty() && taken.size() < count) {
                taken.push_back(std::move(m_buffer.front()));
                m_buffer.erase(m_buffer.begin());
            }
        }
        return taken;
    }

    // The URL the offline test expects Invidious resolution to give for vid_a with this server.
    std::string stream_url() const { return server.origin() + "/invidious/latest_version?id=vid_a&itag=22&local=true"; }
    // The origin without its scheme, the form stream notes show a host in.
    std::string host() const { return server.origin().substr(std::string("http://").size()); }

    LoopbackServer server;
    FetchWorkerEnvironment environment;
    std::optional<FetchWorker> worker;

private:
    std::vector<WorkerMessage> m_buffer;
};

std::string status(char const* label, bool live) { return describe(worker_message::Status { label, live }); }

// A script whose backend resolves every stream to this source.
std::shared_ptr<InnertubeScript> script_with_source(std::string url, std::string quality, bool has_audio)
{
    auto script = std::make_shared<InnertubeScript>();
    PlaybackSource source;
    source.url = std::move(url);
    source.quality = std::move(quality);
    source.has_audio = has_audio;
    script->source = source;
    return script;
}

// Runs a worker body on this thread over `requests`, its queue closed behind them; returns
// once it has handled them, with every message it sent.
template<typename Body>
std::vector<WorkerMessage> run_on_this_thread(Body body, std::vector<WorkerRequest> const& requests, FetchWorkerEnvironment environment)
{
    // Room for every request plus one, so each try_send fits and none is lost.
    auto [request_sender, request_receiver] = kaso::bounded_queue<WorkerRequest>(requests.size() + 1);
    auto [result_sender, result_receiver] = kaso::bounded_queue<WorkerMessage>(64);
    for (auto const& request : requests)
        (void)request_sender.try_send(request);
    { auto closing = std::move(request_sender); }
    body(std::move(request_receiver), std::move(result_sender), std::move(environment));
    std::vector<WorkerMessage> messages;
    while (auto message = result_receiver.try_receive())
        messages.push_back(std::move(*message));
    return messages;
}
std::string note(std::string text) { return describe(worker_message::Note { std::move(text) }); }
// What the stand-in yt-dlp's stream of "vid_a" comes back as.
Lines stream_of_vid_a()
{
    // A resolved stream gives two messages: a note naming quality, audio and host, then the Stream
    // itself.
    return { note("stream: 720p video+audio [media.example]"), R"(Stream("vid_a", "https://media.example/v.mp4?sig=1", "720p", true))" };
}

TEST(FetchWorker, WithYtDlpAnswersEveryRequestKind)
{
    StandInYtDlp stand_in;
    WorkerHarness harness;
    harness.start();
    // The worker announces its backend first, then a status that is not yet live.
    EXPECT_EQ(harness.next(2), (Lines { note("live backend ready: yt-dlp 2099.01.01"), status("connecting…", false) }));

    harness.submit(WorkerRequest::search("cats"));
    // The note that enrichment is unavailable comes once, with the first request that needs it;
    // later requests do not repeat it.
    EXPECT_EQ(harness.next(3), (Lines { status("live (rustypipe)", true), note(std::string("rustypipe enrichment unavailable (") + no_innertube + ")"),
                                   R"(SearchResults("cats", 3 videos, 0 playlists, 0 channels))" }));
    harness.submit(WorkerRequest::trending());
    EXPECT_EQ(harness.next(2), (Lines { "Feed(3 videos)", status("live · trending", true) }));
    harness.submit(WorkerRequest::related("vid_a"));
    EXPECT_EQ(harness.next(2), (Lines { status("live (rustypipe)", true), R"(Related("vid_a", 0 videos))" }));
    harness.submit(WorkerRequest::channel("UCalpha"));
    EXPECT_EQ(harness.next(2), (Lines { status("live (rustypipe)", true), R"(ChannelLoaded("UCalpha", 3 uploads))" }));
    harness.submit(WorkerRequest::playlist("PLfun"));
    EXPECT_EQ(harness.next(1), (Lines { R"(PlaylistLoaded("PLfun", 2 videos))" }));
    harness.submit(WorkerRequest::resolve_stream("vid_a"));
    EXPECT_EQ(harness.next(2), stream_of_vid_a());
    harness.submit(WorkerRequest::enrich("vid_a"));
    EXPECT_EQ(harness.next(3), (Lines { R"(Segments("vid_a", 1 segments))", R"(Branding("vid_a", "Calm", none))", R"(Dislikes("vid_a", 5))" }));
    EXPECT_EQ(harness.quiet(), Lines {});
}

// The stream worker makes a yt-dlp backend of its own, from what the fetch worker's start found:
// the program is not started a second time for its version before the first video plays.
TEST(FetchWorker, YtDlpIsAskedForItsVersionOnceForBothWorkers)
{
    StandInYtDlp stand_in;
    WorkerHarness harness;
    harness.start();
    EXPECT_EQ(harness.next(2), (Lines { note("live backend ready: yt-dlp 2099.01.01"), status("connecting…", false) }));
    harness.submit(WorkerRequest::resolve_stream("vid_a"));
    EXPECT_EQ(harness.next(2), stream_of_vid_a());
    auto runs = stand_in.runs();
    // runs() lists the argument vectors the program was started with: exactly one was a version
    // query for both workers.
    EXPECT_EQ(std::ranges::count(runs, std::vector<std::string> { "--version" }), 1) << runs.size() << " runs";
}

// A yt-dlp that failed when the fetch worker started is asked again by the stream worker: what
// failed once (a slow start, a broken install mended since) is not kept for the program's life.
TEST(FetchWorker, AFailedYtDlpStartIsTriedAgainForStreams)
{
    // The "broken-version" scenario makes the start fail, so the third start message is the
    // offline status; switching to "success" before the stream request shows the stream worker
    // asks again.
    StandInYtDlp stand_in("broken-version");
    WorkerHarness harness;
    harness.start();
    auto start = harness.next(3);
    ASSERT_EQ(start.size(), 3u);
    EXPECT_EQ(start[2], status("offline", false));
    stand_in.set_scenario("success");
    harness.submit(WorkerRequest::resolve_stream("vid_a"));
    EXPECT_EQ(harness.next(2), stream_of_vid_a());
}

TEST(FetchWorker, WithoutAnyBackendServesOfflineStatusesEnrichmentAndInvidious)
{
    WorkerHarness harness;
    harness.without_ytdlp();
    harness.start();
    auto start = harness.next(3);
    ASSERT_EQ(start.size(), 3u);
    // Only the start and end of the note are fixed, since the start failure's own reason sits in
    // between.
    EXPECT_TRUE(start[0].starts_with("Note(\"yt-dlp unavailable (yt-dlp not runnable: cannot start vexa-no-such-yt-dlp")) << start[0];
    EXPECT_TRUE(start[0].ends_with("); falling back to rustypipe\")")) << start[0];
    EXPECT_EQ(start[1], note(std::string("live backend unavailable (") + no_innertube + "); no live catalogue available"));
    EXPECT_EQ(start[2], status("offline", false));

    // Nothing could search: the search failed, which is not an answer without results.
    harness.submit(WorkerRequest::search("cats"));
    EXPECT_EQ(harness.next(2), (Lines { note(std::string("rustypipe enrichment unavailable (") + no_innertube + ")"),
                                   R"(SearchFailed("cats", "No live catalogue is available to search."))" }));
    harness.submit(WorkerRequest::trending());
    harness.submit(WorkerRequest::related("vid_a"));
    harness.submit(WorkerRequest::channel("UCalpha"));
    harness.submit(WorkerRequest::playlist("PLfun"));
    // Four requests give two lines: trending the offline status, the playlist its unavailable
    // note, related and channel nothing.
    EXPECT_EQ(harness.next(2), (Lines { status("offline — no live data", false), note("playlist PLfun: unavailable") }));
    harness.submit(WorkerRequest::resolve_stream("vid_a"));
    // With no backend the stream comes from the loopback Invidious handler, so the note names the
    // server's host.
    EXPECT_EQ(harness.next(2), (Lines { note("stream: 720p video+audio [" + harness.host() + "]"),
                                   describe(worker_message::Stream {
                                       .video_id = "vid_a", .url = harness.stream_url(), .quality = "720p", .has_audio = true }) }));
    harness.submit(WorkerRequest::enrich("vid_a"));
    // The enrichment services do not depend on a backend, so all three answers still come.
    EXPECT_EQ(harness.next(3).size(), 3u);
    EXPECT_EQ(harness.quiet(), Lines {});
}

TEST(FetchWorker, FallsBackToTheInnertubeBackendWhenYtDlpCannotRun)
{
    auto script = std::make_shared<InnertubeScript>();
    WorkerHarness harness;
    harness.without_ytdlp();
    harness.use_innertube(script);
    harness.start();
    auto start = harness.next(3);
    ASSERT_EQ(start.size(), 3u);
    EXPECT_EQ(start[1], note("live backend ready (fallback): no_botguard (metadata only)"));
    EXPECT_EQ(start[2], status("connecting…", false));
    // The fallback backend was made exactly once at start.
    EXPECT_EQ(script->made.load(), 1);
}

TEST(FetchWorker, TrendingWithoutVideosComposesThePopularFeedFromTopicSearches)
{
    StandInYtDlp stand_in("empty-trending");
    WorkerHarness harness;
    harness.start();
    harness.next(2);
    harness.submit(WorkerRequest::trending());
    // Every topic answers the same three videos: duplicates go, the topic count stays 6.
    EXPECT_EQ(harness.next(4), (Lines { note(std::string("rustypipe enrichment unavailable (") + no_innertube + ")"),
                                   note("dedicated trending endpoint retired — composed real popular feed (3 videos, view-sorted across 6 topics)"),
                                   "Feed(3 videos)", status("live · popular", true) }));
    Lines searched;
    for (auto const& run : stand_in.runs()) {
        // Only the runs whose fourth argument is a "ytsearch30:" query are the topic searches;
        // their order is the topic order.
        if (run.size() == 4 && run[3].starts_with("ytsearch30:"))
            searched.push_back(run[3]);
    }
    EXPECT_EQ(searched, (Lines { "ytsearch30:news", "ytsearch30:music", "ytsearch30:gaming", "ytsearch30:technology",
                            "ytsearch30:sports", "ytsearch30:science" }));
}

TEST(FetchWorker, PopularFeedInterleavesTopicsAndDropsLaterDuplicates)
{
    auto script = std::make_shared<InnertubeScript>();
    script->popular["news"] = FetchedVideos { { test_video("n1"), test_video("shared"), test_video("n3") } };
    script->popular["music"] = FetchedVideos { { test_video("shared"), test_video("m2") } };
    script->popular["gaming"] = backend_error("boom");
    // sports answers a channel rather than videos and adds nothing without a note, as do the
    // topics not listed.
    script->popular["sports"] = FetchedChannel {};
    WorkerHarness harness;
    harness.without_ytdlp();
    harness.use_innertube(script);
    harness.start();
    harness.next(3);
    harness.submit(WorkerRequest::trending());
    // The gaming error becomes a note and the feed holds n1, shared, n3 and m2: four videos, the
    // repeated one counted once.
    EXPECT_EQ(harness.next(4), (Lines { note("popular seed \"gaming\": boom"),
                                   note("dedicated trending endpoint retired — composed real popular feed (4 videos, view-sorted across 6 topics)"),
                                   "Feed(4 videos)", status("live · popular", true) }));


    script->popular.clear();
    // When every topic fails, the six notes are followed by the offline status instead of a feed.
    for (auto const* topic : { "news", "music", "gaming", "technology", "sports", "science" })
        script->popular[topic] = backend_error("down");
    harness.submit(WorkerRequest::trending());
    auto lines = harness.next(7);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], note("popular seed \"news\": down"));
    EXPECT_EQ(lines[5], note("popular seed \"science\": down"));
    EXPECT_EQ(lines[6], status("offline — no live data", false));
    EXPECT_EQ(harness.quiet(), Lines {});
}

TEST(ComposedFeed, OrderFollowsTheRoundRobinWithFirstOccurrencesKept)
{
    auto script = std::make_shared<InnertubeScript>();
    script->popular["news"] = FetchedVideos { { test_video("n1"), test_video("shared"), test_video("n3") } };
    script->popular["music"] = FetchedVideos { { test_video("shared"), test_video("m2") } };
    auto environment = FetchWorkerEnvironment::with_settings(ServiceSettings::loopback("http://127.0.0.1:9"));
    environment.settings.ytdlp_program = "vexa-no-such-yt-dlp";
    environment.make_innertube = vexa::testing::innertube_maker(script);
    std::vector<std::string> feed;
    // The trending request goes to the fetch body on this thread; only Feed messages are kept.
    for (auto& message : run_on_this_thread(run_fetch_worker, { WorkerRequest::trending() }, std::move(environment))) {
        if (auto* answer = std::get_if<worker_message::Feed>(&message)) {
            for (auto const& video : answer->videos)
                feed.push_back(video.id);
        }
    }
    // Topics are taken in turns: news gives n1, music gives shared, news' second video repeats
    // shared and is dropped, music gives m2, news gives n3.
    EXPECT_EQ(feed, (Lines { "n1", "shared", "m2", "n3" }));
    // Every backend the body made is destroyed by the time it returns.
    EXPECT_EQ(script->destroyed.load(), script->made.load());
}

TEST(FetchWorker, SearchUsesTheInnertubeItemsAndFillsMissingAvatars)
{
    StandInYtDlp stand_in;
    auto script = std::make_shared<InnertubeScript>();
    SearchItems items;
    // This video carries its creator id and avatar, so results whose channel id matches it get
    // that avatar.
    auto by_id = test_video("item", "UCalpha", "Alpha");
    by_id.channel_avatar_url = "https://img/alpha.jpg";
    items.videos.push_back(by_id);
    Channel beta;
    beta.id = "UCother";
    // The padded mixed-case name matches a result's channel name only after trimming and
    // lower-casing.
    beta.name = "  BETA ";
    beta.avatar_url = "https://img/beta.jpg";
    items.channels.push_back(beta);
    items.playlists.push_back(Playlist {});
    script->items = items;
    WorkerHarness harness;
    harness.use_innertube(script);
    harness.start();
    harness.next(2);
    harness.submit(WorkerRequest::search("cats"));
    auto messages = std::vector<WorkerMessage> {};
    // The live status is read as a line; the results are then taken as a message so their fields
    // can be checked.
    harness.next(1); // the live status
    auto deadline = std::chrono::steady_clock::now() + 8s;
    while (messages.empty() && std::chrono::steady_clock::now() < deadline)
        messages = harness.take(1);
    ASSERT_EQ(messages.size(), 1u);
    auto const& results = std::get<worker_message::SearchResults>(messages[0]);
    ASSERT_EQ(results.videos.size(), 3u); // the primary's videos win over the items' videos
    EXPECT_EQ(results.videos[0].channel_avatar_url, "https://img/alpha.jpg"); // by creator id
    EXPECT_EQ(results.videos[1].channel_avatar_url, "https://img/beta.jpg");  // by trimmed lower-cased name
    EXPECT_EQ(results.videos[2].channel_avatar_url, "");                      // matched by neither
    EXPECT_EQ(results.playlists.size(), 1u);
    EXPECT_EQ(results.channels.size(), 1u);

    // A failing primary search still answers from the items, after its note.
    stand_in.set_scenario("fail");
    // In the "fail" scenario the primary search fails with a note and the answer comes from the
    // items alone: their video, playlist and channel.
    harness.submit(WorkerRequest::search("dogs"));
    EXPECT_EQ(harness.next(2), (Lines { note("live Search(\"dogs\"): yt-dlp failed: ERROR: [youtube] abc: Video unavailable"),
                                   R"(SearchResults("dogs", 1 videos, 1 playlists, 1 channels))" }));

    // Failing items still give one answer.
    script->items = backend_error("search_items: quota");
    stand_in.set_scenario("success");
    harness.submit(WorkerRequest::search("owls"));
    EXPECT_EQ(harness.next(3), (Lines { status("live (rustypipe)", true), note("search enrich: search_items: quota"),
                                   R"(SearchResults("owls", 3 videos, 0 playlists, 0 channels))" }));
    // Three searches, one enrichment backend.
    EXPECT_EQ(script->made.load(), 1); // one enrichment backend for the worker's life
}

TEST(FetchWorker, RelatedSendsNothingWithoutTheVideoButStillFetchesComments)
{
    StandInYtDlp stand_in("fail");
    auto script = std::make_shared<InnertubeScript>();
    Comment comment;
    comment.author = "@a";
    script->comments = std::vector<Comment> { comment };
    WorkerHarness harness;
    harness.use_innertube(script);
    harness.start();
    harness.next(2);
    harness.submit(WorkerRequest::related("vid_a"));
    // The video lookup fails with a note and no Related message, but comments are still fetched
    // and sent.
    EXPECT_EQ(harness.next(2), (Lines { note("live Video(\"vid_a\"): yt-dlp failed: ERROR: [youtube] abc: Video unavailable"),
                                   R"(Comments("vid_a", 1 comments))" }));
    script->comments = std::vector<Comment> {};
    harness.submit(WorkerRequest::related("vid_a"));
    // With no comments, one message arrives.
    EXPECT_EQ(harness.next(1).size(), 1u);
    script->comments = backend_error("comments page vid_a: gone");
    harness.submit(WorkerRequest::related("vid_a"));
    // A comments failure becomes a note of its own after the video's note.
    EXPECT_EQ(harness.next(2), (Lines { note("live Video(\"vid_a\"): yt-dlp failed: ERROR: [youtube] abc: Video unavailable"),
                                   note("comments: comments page vid_a: gone") }));
    EXPECT_EQ(harness.quiet(), Lines {});
}

TEST(FetchWorker, APlaylistThePrimaryCannotResolveComesFromTheEnrichmentBackend)
{
    StandInYtDlp stand_in("fail");
    auto script = std::make_shared<InnertubeScript>();
    Playlist playlist;
    playlist.id = "PLx";
    script->playlist = std::pair { playlist, std::vector<Video> { test_video("a") } };
    WorkerHarness harness;
    harness.use_innertube(script);
    harness.start();
    harness.next(2);
    harness.submit(WorkerRequest::playlist("PLx"));
    // With yt-dlp failing, the playlist from the enrichment backend is the only message.
    EXPECT_EQ(harness.next(1), (Lines { R"(PlaylistLoaded("PLx", 1 videos))" }));
    EXPECT_EQ(harness.quiet(), Lines {});
}

TEST(FetchWorker, HostileServicesEndInNotes)
{
    WorkerHarness harness;
    harness.without_ytdlp();
    // A truncated JSON array, a 100 MiB body and a redirect to a file: URL must each end as a note
    // naming its service.
    harness.server.serve("/sponsorblock/api/skipSegments", 200, R"([{"category": "sponsor", "segment": [)");
    harness.server.handle("/sponsorblock/api/branding", [](httplib::Request const&, httplib::Response& response) {
        vexa::testing::stream_bytes(response, 100u << 20);
    });
    harness.server.handle("/ryd/votes", [](httplib::Request const&, httplib::Response& response) { response.set_redirect("file:///etc/passwd"); });
    harness.start();
    harness.next(3);
    harness.submit(WorkerRequest::enrich("vid_a"));
    auto lines = harness.next(3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].starts_with("Note(\"SponsorBlock: invalid JSON")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("Note(\"DeArrow: response body")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("Note(\"Dislikes: ")) << lines[2];
}

TEST(FetchWorker, ASearchFailsOnlyWhenNeitherThePrimaryNorTheItemsAnswer)
{
    // An error text holding the address that failed.
    auto offline = "search: request to https://www.youtube.com/youtubei/v1/search?prettyPrint=false failed: Could not resolve host: www.youtube.com";
    auto primary = std::make_shared<InnertubeScript>();
    primary->search = backend_error(offline);
    auto items = std::make_shared<InnertubeScript>();
    items->items = backend_error(offline);
    WorkerHarness harness;
    harness.use_primary(primary);
    harness.use_innertube(items);
    harness.start();
    harness.next(2);

    // The reason names what went wrong without the address it went wrong at.
    harness.submit(WorkerRequest::search("cats"));
    EXPECT_EQ(harness.next(3), (Lines { note(std::string("live Search(\"cats\"): ") + offline), note(std::string("search enrich: ") + offline),
                                   R"(SearchFailed("cats", "YouTube could not be searched (Could not resolve host: www.youtube.com)."))" }));
    // Items that answer, even with nothing, make an answer.
    items->items = SearchItems {};
    harness.submit(WorkerRequest::search("dogs"));
    // Empty items still count as an answer: results with zero of everything, not a failure.
    EXPECT_EQ(harness.next(2), (Lines { note(std::string("live Search(\"dogs\"): ") + offline), R"(SearchResults("dogs", 0 videos, 0 playlists, 0 channels))" }));
    // So does a primary that answers, whatever the items do.
    primary->search = FetchedVideos {};
    items->items = backend_error("search_items: quota");
    harness.submit(WorkerRequest::search("owls"));
    EXPECT_EQ(harness.next(3), (Lines { status("live (rustypipe)", true), note("search enrich: search_items: quota"),
                                   R"(SearchResults("owls", 0 videos, 0 playlists, 0 channels))" }));
    EXPECT_EQ(harness.quiet(), Lines {});
}

TEST(FetchWorker, AStreamNoSourceServesFailsWithItsReason)
{
    PlaybackSource local;
    local.url = "file:///etc/passwd";
    local.quality = "1080p";
    auto failed = describe(worker_message::StreamFailed { "vid_a", "neither YouTube nor an Invidious instance served a playable stream" });
    // A primary whose address is not http or https (dropped), one that fails, and none at all;
    // the Invidious instance serves nothing.
    for (std::optional<BackendResult<PlaybackSource>> source :
        { std::optional<BackendResult<PlaybackSource>>(local), std::optional<BackendResult<PlaybackSource>>(backend_error("no formats")),
            std::optional<BackendResult<PlaybackSource>>() }) {
        WorkerHarness harness;
        if (source) {
            auto script = std::make_shared<InnertubeScript>();
            script->source = *source;
            harness.use_primary(script);
        } else {
            harness.without_ytdlp();
        }
        // A 200 reply with an empty body replaces the harness's playable handler, so Invidious
        // serves nothing usable.
        harness.server.serve("/invidious/latest_version", 200, "");
        harness.start();
        // Without yt-dlp the start sends three messages, otherwise two.
        harness.next(source ? 2 : 3);
        harness.submit(WorkerRequest::resolve_stream("vid_a"));
        EXPECT_EQ(harness.next(1), (Lines { failed }));
        EXPECT_EQ(harness.quiet(), Lines {});
    }
}

TEST(FetchWorker, TheThirtyThirdRequestWaitingIsRefused)
{
    auto script = std::make_shared<InnertubeScript>();
    script->hold_search = true;
    WorkerHarness harness;
    harness.use_primary(script);
    harness.start();
    ASSERT_TRUE(harness.submit(WorkerRequest::search("busy")));
    auto deadline = std::chrono::steady_clock::now() + 5s;
    // Waiting until the worker is inside the held search means the queue is empty when counting
    // starts.
    while (!script->search_entered && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(script->search_entered);
    // Exactly 32 requests are accepted while the worker is busy; the 33rd is refused.
    for (int index = 0; index < 32; ++index)
        ASSERT_TRUE(harness.submit(WorkerRequest::enrich("v" + std::to_string(index)))) << index;
    EXPECT_FALSE(harness.submit(WorkerRequest::enrich("one too many")));
    script->release();
    // The worker then answers all it took: 2 start messages, 3 for the search, 3 for each enrichment.
    EXPECT_EQ(harness.next(2 + 3 + 32 * 3).size(), 101u);
    EXPECT_EQ(harness.quiet(), Lines {});
}

TEST(FetchWorker, DrainTakesAtMostThirtyTwoMessages)
{
    WorkerHarness harness;
    harness.without_ytdlp();
    harness.start();
    // 13 enrichments give 39 answers, plus 3 start messages: 42 in all.
    for (int index = 0; index < 13; ++index)
        harness.submit(WorkerRequest::enrich("v" + std::to_string(index)));
    // 3 start messages and 39 answers; wait until the last service was asked, then a little more.
    auto deadline = std::chrono::steady_clock::now() + 8s;
    // A request to the dislikes path shows the last service of each enrichment was asked; the 200
    // ms let the last answers reach the queue.
    while (harness.server.requests_to("/ryd/votes").size() < 13 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    std::this_thread::sleep_for(200ms);
    // 42 messages drain as 32, then the remaining 10, then none.
    EXPECT_EQ(harness.worker->drain_results().size(), 32u);
    EXPECT_EQ(harness.worker->drain_results().size(), 10u);
    EXPECT_TRUE(harness.worker->drain_results().empty());
}

TEST(FetchWorker, DroppingTheHandleEndsTheWorker)
{
    auto script = std::make_shared<InnertubeScript>();
    {
        WorkerHarness harness;
        harness.use_primary(script);
        harness.start();
        harness.next(2);
    }
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (script->destroyed.load() < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(script->destroyed.load(), 1);
}

// A backend that throws (an answer too large for the memory left) ends the request as its
// ordinary failure; the worker, and the process, go on.
TEST(FetchWorker, ARequestThatThrowsEndsAsItsFailure)
{
    auto script = std::make_shared<InnertubeScript>();
    // The same script serves as primary and enrichment backend, so every request kind meets the
    // throw.
    script->throws = true;
    WorkerHarness harness;
    harness.use_primary(script);
    harness.use_innertube(script);
    harness.server.serve("/invidious/latest_version", 200, "");
    harness.start();
    harness.next(2);
    std::string const reason(request_failed_reason);
    struct Case {
        WorkerRequest request;
        Lines expected;
    };
    Case const cases[] = {
        { WorkerRequest::search("cats"), { note("Search(\"cats\") failed: std::bad_alloc"), describe(worker_message::SearchFailed { "cats", reason }) } },
        { WorkerRequest::trending(), { note("Trending failed: std::bad_alloc"), status("offline — no live data", false) } },
        { WorkerRequest::related("vid_a"), { note("Related(\"vid_a\") failed: std::bad_alloc") } },
        { WorkerRequest::channel("UCalpha"), { note("Channel(\"UCalpha\") failed: std::bad_alloc") } },
        { WorkerRequest::playlist("PLx"), { note("Playlist(\"PLx\") failed: std::bad_alloc"), note("playlist PLx: unavailable") } },
        { WorkerRequest::resolve_stream("vid_a"),
            { note("ResolveStream(\"vid_a\") failed: std::bad_alloc"), describe(worker_message::StreamFailed { "vid_a", reason }) } },
    };
    for (auto const& test : cases) {
        ASSERT_TRUE(harness.submit(test.request));
        EXPECT_EQ(harness.next(test.expected.size()), test.expected) << describe(test.request);
    }
    EXPECT_EQ(harness.quiet(), Lines {});

    // With the throw gone a search succeeds, showing the worker went on after every failure.
    script->throws = false;
    script->search = FetchedVideos { { test_video("a") } };
    harness.submit(WorkerRequest::search("cats"));
    EXPECT_EQ(harness.next(2), (Lines { status("live (rustypipe)", true), R"(SearchResults("cats", 1 videos, 0 playlists, 0 channels))" }));
}

// The stream of the opened video does not wait for the optional requests sent before it, even
// when every service holds its request open.
TEST(FetchWorker, TheStreamArrivesWhileOptionalServicesHoldTheirRequests)
{
    // The primary resolves the stream directly, so the stream does not depend on yt-dlp or
    // Invidious.
    auto script = script_with_source("https://media.example/v.mp4", "720p", true);
    WorkerHarness harness;
    harness.use_primary(script);
    struct Hold {
        std::mutex mutex;
        std::condition_variable released_signal;
        bool released { false };
        std::atomic<int> holding { 0 };
    };
    auto hold = std::make_shared<Hold>();
    // Each service request blocks for up to 20 s until released, then answers 404; holding counts
    // the requests that reached a handler.
    auto holding_handler = [hold](httplib::Request const&, httplib::Response& response) {
        ++hold->holding;
        std::unique_lock lock(hold->mutex);
        hold->released_signal.wait_for(lock, 20s, [&] { return hold->released; });
        response.status = 404;
    };
    for (auto const* path : { "/sponsorblock/api/skipSegments", "/sponsorblock/api/branding", "/ryd/votes" })
        harness.server.handle(path, holding_handler);
    harness.start();
    harness.next(2);
    // What opening a video sends, in its order; the stream request comes a frame later.
    harness.submit(WorkerRequest::enrich("vid_a"));
    harness.submit(WorkerRequest::channel("UCalpha"));
    harness.submit(WorkerRequest::related("vid_a"));
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (hold->holding.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    // Only one handler is reached while the first is held, so the optional services are asked one
    // after another on a thread the stream must not wait for.
    ASSERT_EQ(hold->holding.load(), 1);
    harness.submit(WorkerRequest::resolve_stream("vid_a"));

    std::optional<worker_message::Stream> stream;
    deadline = std::chrono::steady_clock::now() + 5s;
    while (!stream && std::chrono::steady_clock::now() < deadline) {
        for (auto& message : harness.take(100)) {
            if (auto* found = std::get_if<worker_message::Stream>(&message))
                stream = *found;
        }
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(stream.has_value()) << "no stream while the services held their requests";
    EXPECT_EQ(stream->url, "https://media.example/v.mp4");
    // The stream arrived while the first optional request was still held.
    EXPECT_EQ(hold->holding.load(), 1); // still the first service's request, held open
    {
        std::lock_guard lock(hold->mutex);
        hold->released = true;
    }
    hold->released_signal.notify_all();
    // The optional requests then end as they would have: three notes, the channel, the related.
    auto rest = harness.next(6);
    EXPECT_EQ(rest.size(), 6u);
}

// Streams asked for one after another while the stream worker was busy: only the newest, the
// video now on screen, is resolved; nothing announces the worker's start.
TEST(StreamWorker, ResolvesOnlyTheNewestWaitingStream)
{
    auto script = script_with_source("https://media.example/v.mp4", "360p", false);
    auto environment = FetchWorkerEnvironment::with_settings(ServiceSettings::loopback("http://127.0.0.1:9"));
    environment.make_ytdlp = vexa::testing::primary_maker(script);
    Lines lines;
    // All three requests are queued before the body runs, so it sees them together and resolves
    // only "c".
    auto requests = { WorkerRequest::resolve_stream("a"), WorkerRequest::resolve_stream("b"), WorkerRequest::resolve_stream("c") };
    for (auto const& message : run_on_this_thread(run_stream_worker, requests, std::move(environment)))
        lines.push_back(describe(message));
    EXPECT_EQ(lines, (Lines { note("stream: 360p video only [media.example]"), R"(Stream("c", "https://media.example/v.mp4", "360p", false))" }));
    // One backend made and destroyed, and no start note among the lines.
    EXPECT_EQ(script->made.load(), 1);
    EXPECT_EQ(script->destroyed.load(), 1);
}

TEST(StreamNote, NamesTheHostOrStream)
{
    // The host and port come from the URL itself, not from the URL in its query.
    EXPECT_EQ(stream_note("720p", true, "https://r1.host.example:443/videoplayback?x=https://other/"), "stream: 720p video+audio [r1.host.example:443]");
    // A value with no scheme names no host and is shown as "stream".
    EXPECT_EQ(stream_note("360p", false, "host/path"), "stream: 360p video only [stream]");
    // An empty quality leaves two spaces after "stream:".
    EXPECT_EQ(stream_note("", false, "http://h"), "stream:  video only [h]");
}

}
