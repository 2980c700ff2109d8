#include <chrono>
#include <cstdint>

#include <gtest/gtest.h>

#include "src/backend/YtDlpBackend.h"
#include "tests/LogCapture.h"
#include "tests/backend/StandInYtDlp.h"

namespace {

using namespace vexa;
using vexa::testing::LogCapture;
using vexa::testing::StandInYtDlp;
using Args = std::vector<std::string>;
using namespace std::chrono_literals;

// The expected addresses below are built from this object's youtube_origin and thumbnail_origin
// rather than spelled out, so they follow whatever loopback settings derive.
ServiceSettings settings() { return ServiceSettings::loopback("http://127.0.0.1:9"); }

// Creation runs the program once with --version. The EXPECT records a failure with the backend's
// message but does not stop the test, so tests that must stop early call create and ASSERT
// themselves.
YtDlpBackend make_backend()
{
    auto backend = YtDlpBackend::create(settings());
    EXPECT_TRUE(backend.has_value()) << backend.error().message;
    return std::move(*backend);
}

TEST(YtDlpBackend, NamesItselfAfterTheTrimmedVersion)
{
    StandInYtDlp stand_in;
    auto backend = make_backend();
    // The name is "yt-dlp " followed by the trimmed version line, and so far the only run is the
    // version check.
    EXPECT_EQ(backend.name(), "yt-dlp 2099.01.01");
    EXPECT_EQ(stand_in.runs(), (std::vector<Args> { { "--version" } }));
}

TEST(YtDlpBackend, TextsThatAreNotUtf8HaveEachBadSequenceReplacedOnce)
{
    // A sequence cut short is one replacement character however many of its bytes arrived; a
    // byte that can begin nothing, and each byte of an encoded surrogate, is one each.
    StandInYtDlp stand_in("undecodable");
    auto backend = YtDlpBackend::create(settings());
    ASSERT_TRUE(backend.has_value()) << backend.error().message;
    // The version line is not valid UTF-8, so the name keeps its readable text and has U+FFFD
    // where each bad sequence stood.
    EXPECT_EQ(backend->name(), "yt-dlp 2099.01.01\uFFFD-nightly \uFFFD");

    auto failed = backend->search("x");
    ASSERT_FALSE(failed.has_value());
    // The failing run's error text follows "yt-dlp failed: ", decoded the same way. The valid
    // four-byte character passes through untouched.
    EXPECT_EQ(failed.error().message, "yt-dlp failed: ERROR: caf\uFFFD \uFFFD \uFFFD \uFFFD\uFFFD\uFFFD \U0001F600 end");
}

TEST(YtDlpBackend, CannotBeMadeWithoutARunnableProgram)
{
    StandInYtDlp stand_in("broken-version");
    auto broken = YtDlpBackend::create(settings());
    ASSERT_FALSE(broken.has_value());
    // A program that starts but fails --version gives this fixed message. A program that cannot be
    // started gets the start error appended, so only that message's prefix is checked.
    EXPECT_EQ(broken.error().message, "yt-dlp --version failed");

    auto missing_settings = settings();
    // A program name that cannot be found, so the run cannot start at all.
    missing_settings.ytdlp_program = "vexa-no-such-yt-dlp";
    auto missing = YtDlpBackend::create(missing_settings);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().message.starts_with("yt-dlp not runnable: ")) << missing.error().message;
}

TEST(YtDlpBackend, RunsEachListingWithItsArguments)
{
    StandInYtDlp stand_in;
    auto backend = make_backend();
    auto origin = settings().youtube_origin;

    auto found = backend.search("funny cats");
    ASSERT_TRUE(found.has_value()) << found.error().message;
    // A search answers with the FetchedVideos alternative of the result variant.
    auto const& videos = std::get<FetchedVideos>(*found).videos;
    ASSERT_EQ(videos.size(), 3u); // the null entry and the one without an id are skipped
    EXPECT_EQ(videos[0].id, "vid_a");
    // A picked thumbnail is used as it is. vid_c has none, so its address is thumbnail_origin +
    // /vi/<id>/hqdefault.jpg, the same fallback YtDlpJsonTest checks.
    EXPECT_EQ(videos[0].thumbnail_url, "https://img/a-big.jpg");
    EXPECT_EQ(videos[0].duration, 61u);
    EXPECT_EQ(videos[0].published, "Jan 2, 2020");
    EXPECT_EQ(videos[1].title, "Cat B");
    // A view count of 0 and the channel name "Unknown" are the defaults the mapper gives for
    // missing or unusable fields.
    EXPECT_EQ(videos[1].views, 0u);
    EXPECT_TRUE(videos[1].live);
    EXPECT_EQ(videos[2].channel_name, "Unknown");
    EXPECT_EQ(videos[2].thumbnail_url, settings().thumbnail_origin + "/vi/vid_c/hqdefault.jpg");

    ASSERT_TRUE(backend.trending().has_value());
    ASSERT_TRUE(backend.channel("@alpha").has_value());
    ASSERT_TRUE(backend.playlist("PLfun").has_value());

    auto runs = stand_in.runs();
    // There is one --version run plus one run per listing, four listings in all.
    ASSERT_EQ(runs.size(), 5u);
    // A search asks for 30 results through the ytsearch30: prefix. The other listings cap the page
    // with --playlist-end 30 on an address under the YouTube origin.
    EXPECT_EQ(runs[1], (Args { "-J", "--flat-playlist", "--no-warnings", "ytsearch30:funny cats" }));
    EXPECT_EQ(runs[2], (Args { "-J", "--flat-playlist", "--no-warnings", "--playlist-end", "30", origin + "/feed/trending" }));
    EXPECT_EQ(runs[3], (Args { "-J", "--flat-playlist", "--no-warnings", "--playlist-end", "30", origin + "/@alpha/videos" }));
    EXPECT_EQ(runs[4], (Args { "-J", "--flat-playlist", "--no-warnings", "--playlist-end", "30", origin + "/playlist?list=PLfun" }));
}

// An output at the limit that lists 200,000 entries gives the page of 30, whichever listing it
// answers.
TEST(YtDlpBackend, ListingsGiveOnePageWhateverTheOutputHolds)
{
    StandInYtDlp stand_in("long-listing");
    auto backend = make_backend();
    // Reads the page size whichever alternative a listing answers with. SIZE_MAX marks an error or
    // an unexpected alternative, so it can never equal 30.
    auto size_of = [](BackendResult<FetchResult> const& result) -> size_t {
        if (!result)
            return SIZE_MAX;
        if (auto const* listed = std::get_if<FetchedVideos>(&*result))
            return listed->videos.size();
        if (auto const* page = std::get_if<FetchedChannel>(&*result))
            return page->uploads.size();
        return SIZE_MAX;
    };
    EXPECT_EQ(size_of(backend.search("x")), 30u);
    EXPECT_EQ(size_of(backend.trending()), 30u);
    EXPECT_EQ(size_of(backend.channel("UCx")), 30u);
    // A playlist answers with a pair: the record, whose video_ids also hold one page, and the
    // videos themselves.
    auto playlist = backend.playlist("PLx");
    ASSERT_TRUE(playlist.has_value()) << playlist.error().message;
    EXPECT_EQ(playlist->second.size(), 30u);
    EXPECT_EQ(playlist->first.video_ids.size(), 30u);
}

// Every listing holds an entry with a number beyond a double and one with an unpaired surrogate,
// and top-level members as bad: the other entries are listed, and one line per answer says what
// was left out.
TEST(YtDlpBackend, ListingsKeepTheEntriesAroundValuesThatCannotBeStored)
{
    StandInYtDlp stand_in("unstorable");
    auto backend = make_backend();
    // Captures the lines logged under vexa::api, so the summary count at the end sees one line per
    // listing.
    LogCapture log("vexa::api");
    std::vector<std::string> const kept { "vid_a", "vid_b", "vid_c" };
    auto ids_of = [](std::vector<Video> const& videos) {
        std::vector<std::string> ids;
        for (auto const& video : videos)
            ids.push_back(video.id);
        return ids;
    };

    auto found = backend.search("cats");
    ASSERT_TRUE(found.has_value()) << found.error().message;
    EXPECT_EQ(ids_of(std::get<FetchedVideos>(*found).videos), kept);
    // A kept title that holds a valid character outside the basic plane arrives intact, even
    // though its neighbours were dropped.
    EXPECT_EQ(std::get<FetchedVideos>(*found).videos[1].title, "Cat \U0001F63A B");
    auto trending = backend.trending();
    ASSERT_TRUE(trending.has_value()) << trending.error().message;
    EXPECT_EQ(ids_of(std::get<FetchedVideos>(*trending).videos), kept);

    auto page = backend.channel("UCalpha");
    ASSERT_TRUE(page.has_value()) << page.error().message;
    auto const& [channel, uploads] = std::get<FetchedChannel>(*page);
    EXPECT_EQ(channel.name, "Alpha");
    EXPECT_EQ(channel.avatar_url, "https://img/avatar-900.jpg"); // the uncropped one has no usable width
    EXPECT_EQ(ids_of(uploads), kept);

    auto playlist = backend.playlist("PLodd");
    ASSERT_TRUE(playlist.has_value()) << playlist.error().message;
    EXPECT_EQ(playlist->first.title, "");
    EXPECT_EQ(playlist->first.video_count, 3u); // the listed count cannot be stored: the videos are counted
    EXPECT_EQ(ids_of(playlist->second), kept);

    // Each of the four listings logs one summary with the same counts: two entries skipped and
    // three top-level members left out.
    EXPECT_EQ(log.count("yt-dlp listing held values that cannot be stored skipped_entries=2 left_out=3"), 4u) << log.text();
}

TEST(YtDlpBackend, RelatedRunsNothing)
{
    StandInYtDlp stand_in;
    auto backend = make_backend();
    // related answers an empty list without starting the program; the only recorded run is the one
    // from create.
    auto related = backend.related("vid_a");
    ASSERT_TRUE(related.has_value());
    EXPECT_TRUE(std::get<FetchedVideos>(*related).videos.empty());
    EXPECT_EQ(stand_in.runs().size(), 1u);
}

TEST(YtDlpBackend, ChannelAddresses)
{
    StandInYtDlp stand_in;
    auto backend = make_backend();
    auto origin = settings().youtube_origin;
    // A leading @ is kept, and a bare name gets one. A UC prefix is read as a channel id. A full
    // address loses its trailing slashes and gains /videos unless it already ends so. Any other
    // text is percent-encoded as one path segment, so "/" and ".." cannot leave it.
    EXPECT_EQ(backend.channel_address("@alpha"), origin + "/@alpha/videos");
    EXPECT_EQ(backend.channel_address("alpha"), origin + "/@alpha/videos");
    EXPECT_EQ(backend.channel_address("UCabc"), origin + "/channel/UCabc/videos");
    EXPECT_EQ(backend.channel_address("https://host/c/x///"), "https://host/c/x/videos");
    EXPECT_EQ(backend.channel_address("https://host/@x/videos"), "https://host/@x/videos");
    EXPECT_EQ(backend.channel_address("a b/../c"), origin + "/@a%20b%2F..%2Fc/videos");
}

TEST(YtDlpBackend, ChannelPageGivesTheRecordAndItsUploads)
{
    StandInYtDlp stand_in;
    auto backend = make_backend();
    auto page = backend.channel("UCalpha");
    ASSERT_TRUE(page.has_value()) << page.error().message;
    // The channel page alternative holds the channel record and its uploads.
    auto const& [channel, uploads] = std::get<FetchedChannel>(*page);
    EXPECT_EQ(channel.id, "UCalpha");
    EXPECT_EQ(channel.handle, "@alpha");
    EXPECT_EQ(channel.subscribers, 5100u);
    EXPECT_TRUE(channel.verified);
    EXPECT_EQ(channel.avatar_url, "https://img/avatar-900.jpg");
    EXPECT_EQ(channel.banner_url, "https://img/banner.jpg");
    ASSERT_EQ(uploads.size(), 3u);
    // An upload with an unknown channel takes the creator's name, while one naming another channel
    // keeps that name.
    EXPECT_EQ(uploads[0].channel_name, "Alpha");
    EXPECT_EQ(uploads[1].channel_name, "Guest");
}

TEST(YtDlpBackend, VideoAndSourceArePrintedFields)
{
    StandInYtDlp stand_in;
    auto backend = make_backend();
    auto video = backend.video("vid_a");
    ASSERT_TRUE(video.has_value()) << video.error().message;
    auto const& record = std::get<FetchedVideo>(*video).video;
    EXPECT_EQ(record.title, "Cat A");
    EXPECT_EQ(record.likes, 34u);
    EXPECT_EQ(record.duration, 61u);
    EXPECT_EQ(record.category, "Video");
    // The printed fields carry no thumbnail, so the address always comes from the thumbnail origin
    // and the id.
    EXPECT_EQ(record.thumbnail_url, settings().thumbnail_origin + "/vi/vid_a/hqdefault.jpg");

    auto source = backend.resolve_source("vid_a");
    ASSERT_TRUE(source.has_value()) << source.error().message;
    EXPECT_EQ(source->url, "https://media.example/v.mp4?sig=1");
    EXPECT_EQ(source->quality, "720p");
    EXPECT_EQ(source->fps, 30);
    EXPECT_TRUE(source->has_audio);

    auto runs = stand_in.runs();
    // video and resolve_source each run the program once, after the version check.
    ASSERT_EQ(runs.size(), 3u);
    auto watch = settings().youtube_origin + "/watch?v=vid_a";
    // Details come from one --print template. Each field is written as JSON through %(...)j, and
    // the fields are tab-separated, run on the watch address. --no-playlist keeps yt-dlp to the
    // single video.
    EXPECT_EQ(runs[1], (Args { "--no-warnings", "--no-playlist", "--print",
                           "%(id)j\t%(title)j\t%(channel)j\t%(channel_id)j\t%(uploader_id)j\t%(view_count)j\t%(like_count)j\t"
                           "%(duration)j\t%(upload_date)j\t%(description)j\t%(is_live)j",
                           watch }));
    // The source run adds -f with the backend's own format selector and prints the chosen format's
    // fields instead.
    EXPECT_EQ(runs[2], (Args { "--no-warnings", "--no-playlist", "-f", std::string(YtDlpBackend::format_selector), "--print",
                           "%(url)j\t%(width)j\t%(height)j\t%(fps)j\t%(format_note)j\t%(resolution)j\t%(ext)j\t%(vcodec)j\t%(acodec)j",
                           watch }));
}

TEST(YtDlpBackend, MissingFieldsAreNeverErrors)
{
    StandInYtDlp stand_in("missing-fields");
    auto backend = make_backend();
    auto found = backend.search("x");
    ASSERT_TRUE(found.has_value()) << found.error().message;
    // An entry with an id counts even when other fields are missing, and a missing title reads as
    // empty.
    ASSERT_EQ(std::get<FetchedVideos>(*found).videos.size(), 1u);
    EXPECT_EQ(std::get<FetchedVideos>(*found).videos[0].title, "");
    auto page = backend.channel("UCx");
    ASSERT_TRUE(page.has_value());
    EXPECT_TRUE(std::get<FetchedChannel>(*page).uploads.empty());
    auto playlist = backend.playlist("PLx");
    ASSERT_TRUE(playlist.has_value());
    // A playlist whose answer lacks its id keeps the requested one.
    EXPECT_EQ(playlist->first.id, "PLx");
    auto video = backend.video("vid_a");
    ASSERT_TRUE(video.has_value());
    EXPECT_EQ(std::get<FetchedVideo>(*video).video.id, "vid_a");
    auto source = backend.resolve_source("vid_a");
    // Only the source lookup fails, since without a url there is nothing to play.
    ASSERT_FALSE(source.has_value());
    EXPECT_EQ(source.error().message, "no directly-playable https format for vid_a! (DRM-only or extraction changed)");
}

TEST(YtDlpBackend, FailedRunsBecomeTheirMessages)
{
    StandInYtDlp stand_in;
    auto backend = make_backend();
    struct Case {
        char const* scenario;
        char const* prefix;
    };
    for (auto const& [scenario, prefix] : std::initializer_list<Case> {
             { "bad-json", "yt-dlp JSON parse: " },
             { "huge", "yt-dlp failed safely: " },
             { "fail", "yt-dlp failed: ERROR: [youtube] abc: Video unavailable" },
             { "hang", "yt-dlp failed safely: " },
         }) {
        stand_in.set_scenario(scenario);
        auto started = std::chrono::steady_clock::now();
        auto found = backend.search("x");
        ASSERT_FALSE(found.has_value()) << scenario;
        EXPECT_TRUE(found.error().message.starts_with(prefix)) << scenario << ": " << found.error().message;
        // A run left alive would take the hanging stand-in's 30 s; the time-out here is 2 s.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 15s) << scenario;
    }
    // The backend stays usable.
    stand_in.set_scenario("success");
    EXPECT_TRUE(backend.search("x").has_value());
}

}
