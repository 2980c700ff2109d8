/*
 * Checks the innertube page readers that turn parsed answers into Video, Channel, Playlist and
 * Comment values. Each test loads a stored answer with innertube_fixture_answer, or a literal one
 * with answer_of, and passes its root and the fake thumbnail origin to one reader: search_answer,
 * watch_page, comment_page, channel_answer, playlist_answer or trending_answer. It then compares
 * the fields one by one. Missing or wrongly typed fields are expected to take defaults, such as an
 * empty string, 0 or "Unknown", rather than fail. The second group builds large synthetic search
 * answers to check that reading stops at innertube_max_items.
 */
#include <gtest/gtest.h>

#include "src/backend/InnertubeBrowse.h"
#include "src/backend/InnertubeRenderers.h"
#include "src/backend/InnertubeWatch.h"
#include "tests/backend/innertube/InnertubeAnswers.h"

namespace {

using namespace vexa;
using namespace vexa::innertube;
using vexa::testing::answer_of;
using vexa::testing::innertube_fixture_answer;

// The readers build each video's thumbnail from this origin as origin + "/vi/" + id +
// "/hqdefault.jpg", so any thumbnail URL that starts with it was derived rather than copied from
// the answer.
constexpr char const* thumbs = "http://thumbs.test";

// Collects ids in order, so one assertion checks both which videos were read and in what order.
std::vector<std::string> ids_of(std::vector<Video> const& videos)
{
    std::vector<std::string> ids;
    for (auto const& video : videos)
        ids.push_back(video.id);
    return ids;
}

TEST(InnertubeMapping, LegacySearchRenderersMapToVideosChannelsAndPlaylists)
{
    // search_answer returns separate videos, channels and playlists vectors, each kept in the
    // order the items appear in the document.
    auto items = search_answer(innertube_fixture_answer("search_legacy.json").root(), thumbs);
    // Items in known containers only, in document order; the ad slot and the item without an id are skipped.
    ASSERT_EQ(ids_of(items.videos), (std::vector<std::string> { "vidcat1", "vidlive", "vidshelf" }));

    auto const& cat = items.videos[0];
    EXPECT_EQ(cat.title, "Cats compilation");
    // The seed equals the id for a video read from search, and channel_seed likewise equals
    // channel_id.
    EXPECT_EQ(cat.seed, "vidcat1");
    EXPECT_EQ(cat.channel_id, "UCcats");
    EXPECT_EQ(cat.channel_seed, "UCcats");
    EXPECT_EQ(cat.channel_name, "Cat Channel");
    EXPECT_EQ(cat.channel_avatar_url, "https://yt3.example/av68");
    EXPECT_EQ(cat.views, 1'234'567u);
    EXPECT_EQ(cat.published, "3 days ago");
    // 3723 seconds is 1:02:03, so an hour-long length has to be read with its hours place.
    EXPECT_EQ(cat.duration, 3723u);
    EXPECT_EQ(cat.description, "The best cats");
    EXPECT_EQ(cat.thumbnail_url, "http://thumbs.test/vi/vidcat1/hqdefault.jpg"); // never the item's own list
    // Search results are tagged "Search", while a watch page's video is tagged "Video".
    EXPECT_EQ(cat.category, "Search");
    // Search items carry no like count, so likes stays at 0.
    EXPECT_EQ(cat.likes, 0u);
    EXPECT_FALSE(cat.live);
    // No reader here fills dearrow_title, so it stays unset.
    EXPECT_FALSE(cat.dearrow_title.has_value());

    // A live item reads with duration 0; the fuzz target checks this for every reader.
    EXPECT_TRUE(items.videos[1].live);
    EXPECT_EQ(items.videos[1].duration, 0u);
    EXPECT_EQ(items.videos[1].views, 1'234u);

    // An item with no channel information gets "Unknown" as its name and empty strings for its id
    // and avatar.
    auto const& bare = items.videos[2];
    EXPECT_EQ(bare.channel_name, "Unknown");
    EXPECT_EQ(bare.channel_id, "");
    EXPECT_EQ(bare.channel_avatar_url, "");
    EXPECT_EQ(bare.duration, 245u); // from the time-status overlay
    EXPECT_EQ(bare.description, "From a shelf");
    EXPECT_EQ(bare.views, 0u);

    ASSERT_EQ(items.channels.size(), 1u);
    auto const& channel = items.channels[0];
    EXPECT_EQ(channel.id, "UCcats");
    EXPECT_EQ(channel.name, "Cat Channel");
    EXPECT_EQ(channel.handle, "@catchannel");
    EXPECT_EQ(channel.subscribers, 1'200'000u);
    EXPECT_TRUE(channel.verified);
    EXPECT_EQ(channel.description, "All cats");
    EXPECT_EQ(channel.avatar_url, "https://yt3.example/cat176");
    // No banner is read from a search channel item.
    EXPECT_EQ(channel.banner_url, "");

    ASSERT_EQ(items.playlists.size(), 1u);
    auto const& playlist = items.playlists[0];
    EXPECT_EQ(playlist.id, "PLcats");
    EXPECT_EQ(playlist.title, "Cat playlist");
    EXPECT_EQ(playlist.channel_id, "UCcats");
    EXPECT_EQ(playlist.channel_name, "Cat Channel");
    EXPECT_EQ(playlist.thumbnail_url, "https://i.example/pl.jpg");
    EXPECT_EQ(playlist.video_count, 25u);
    // A search playlist carries only its count; its video ids are filled only when the playlist
    // page itself is read.
    EXPECT_TRUE(playlist.video_ids.empty());
}

TEST(InnertubeMapping, CurrentSearchLockupsMapLikeTheirOlderRenderers)
{
    // The newer lockup-style items must fill the same fields as the older renderers do.
    auto items = search_answer(innertube_fixture_answer("search_current.json").root(), thumbs);
    ASSERT_EQ(ids_of(items.videos), (std::vector<std::string> { "vidnew1", "vidnew2" }));
    auto const& dog = items.videos[0];
    EXPECT_EQ(dog.title, "Dogs today");
    EXPECT_EQ(dog.channel_id, "UCdogs");
    EXPECT_EQ(dog.channel_name, "Dog Channel");
    EXPECT_EQ(dog.channel_avatar_url, "https://yt3.example/dog88"); // the largest, "//" made https
    EXPECT_EQ(dog.views, 3'400u);
    EXPECT_EQ(dog.published, "2 weeks ago");
    EXPECT_EQ(dog.duration, 754u);
    EXPECT_FALSE(dog.live);
    EXPECT_TRUE(items.videos[1].live);
    // A lockup with no channel also falls back to "Unknown".
    EXPECT_EQ(items.videos[1].channel_name, "Unknown");

    ASSERT_EQ(items.playlists.size(), 1u);
    EXPECT_EQ(items.playlists[0].id, "PLdogs");
    EXPECT_EQ(items.playlists[0].title, "Dog mix");
    EXPECT_EQ(items.playlists[0].channel_id, "UCdogs");
    EXPECT_EQ(items.playlists[0].video_count, 12u);
    EXPECT_EQ(items.playlists[0].thumbnail_url, "https://i.example/dogpl.jpg");

    ASSERT_EQ(items.channels.size(), 1u);
    EXPECT_EQ(items.channels[0].handle, "@dogchannel"); // the handle where the count used to be
    EXPECT_EQ(items.channels[0].subscribers, 3'400u);
    EXPECT_TRUE(items.channels[0].verified);
    // The channel avatar URL is kept exactly as given in this fixture.
    EXPECT_EQ(items.channels[0].avatar_url, "https://yt3.example/dogch");
}

TEST(InnertubeMapping, RenderersWithEveryFieldMissingTakeTheDefaults)
{
    // Items here carry an id and nothing else, so every other field must come from the defaults.
    auto items = search_answer(innertube_fixture_answer("hostile_empty_renderers.json").root(), thumbs);
    ASSERT_EQ(ids_of(items.videos), (std::vector<std::string> { "vidbare", "vidbarelock" }));
    for (auto const& video : items.videos) {
        EXPECT_EQ(video.title, "");
        EXPECT_EQ(video.channel_name, "Unknown");
        EXPECT_EQ(video.channel_id, "");
        EXPECT_EQ(video.views, 0u);
        EXPECT_EQ(video.duration, 0u);
        // The thumbnail is still built from the id, even when the item has nothing else.
        EXPECT_EQ(video.thumbnail_url, "http://thumbs.test/vi/" + video.id + "/hqdefault.jpg");
    }
    ASSERT_EQ(items.channels.size(), 1u);
    EXPECT_EQ(items.channels[0].handle, "UCbare"); // no handle: the id
    EXPECT_EQ(items.channels[0].subscribers, 0u);
    ASSERT_EQ(items.playlists.size(), 2u);
    // A playlist's channel name defaults to "Unknown", the same as a video's.
    EXPECT_EQ(items.playlists[0].channel_name, "Unknown");
    EXPECT_EQ(items.playlists[1].id, "PLbarelock");
    // With no count in the answer, video_count stays at 0.
    EXPECT_EQ(items.playlists[1].video_count, 0u);
}

TEST(InnertubeMapping, WrongTypesEverywhereReadAsDefaults)
{
    // Fields of the wrong JSON type are read as if absent, not coerced.
    auto items = search_answer(innertube_fixture_answer("hostile_wrong_types.json").root(), thumbs);
    ASSERT_EQ(ids_of(items.videos), (std::vector<std::string> { "vidodd", "vidlock" }));
    EXPECT_EQ(items.videos[0].title, "");
    EXPECT_EQ(items.videos[0].channel_name, "Unknown");
    EXPECT_EQ(items.videos[0].views, 0u);
    EXPECT_FALSE(items.videos[0].live);
    ASSERT_EQ(items.channels.size(), 1u);
    EXPECT_EQ(items.channels[0].avatar_url, "https://x.example/a");
    // A handle that reads as just "@" is kept as it is; the id replaces the handle only when it is
    // missing altogether, as in the empty-renderer test.
    EXPECT_EQ(items.channels[0].handle, "@");
    ASSERT_EQ(items.playlists.size(), 1u);
    // A count field of the wrong type gives 0.
    EXPECT_EQ(items.playlists[0].video_count, 0u);
    // A document of the wrong shape altogether is no items.
    auto none = search_answer(answer_of(R"({"contents": [1, 2, {"videoRenderer": {"videoId": "x"}}]})").root(), thumbs);
    // Only the videos vector is checked here; the literal holds no channel or playlist items at
    // all.
    EXPECT_TRUE(none.videos.empty());
}

// Table-driven over the legacy and current watch fixtures; both carry the same video id and
// channel, so only the fields in Case differ.
TEST(InnertubeMapping, WatchPagesGiveTheVideoRelatedVideosAndTheCommentsToken)
{
    struct Case {
        char const* fixture;
        char const* title;
        uint64_t views;
        uint64_t likes;
        bool live;
        char const* published;
        char const* avatar;
        char const* description;
        uint32_t duration;
        char const* token;
        std::vector<std::string> related;
    };
    Case const cases[] = {
        { "watch_legacy.json", "Watch me", 98'765, 4'321, false, "Mar 5, 2021", "https://yt3.example/w88", "Line one\nline two", 0, "TOKEN_LEGACY", { "relA", "relB" } },
        { "watch_current.json", "Watch me now", 1'500, 1'234, true, "Started streaming 2 hours ago", "https://yt3.example/w176", "Current description", 754, "TOKEN_CURRENT", { "relC" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.fixture);
        // watch_page is given the id that was asked for; it returns either the page or an error
        // whose message is printed when the assertion fails.
        auto page = watch_page(innertube_fixture_answer(c.fixture).root(), "vidwatch", thumbs);
        ASSERT_TRUE(page.has_value()) << page.error().message;
        auto const& video = page->video;
        EXPECT_EQ(video.id, "vidwatch");
        // The id and seed both equal the requested id.
        EXPECT_EQ(video.seed, "vidwatch");
        EXPECT_EQ(video.title, c.title);
        EXPECT_EQ(video.views, c.views);
        EXPECT_EQ(video.likes, c.likes);
        EXPECT_EQ(video.live, c.live);
        EXPECT_EQ(video.published, c.published);
        EXPECT_EQ(video.channel_id, "UCwatch");
        EXPECT_EQ(video.channel_seed, "UCwatch");
        EXPECT_EQ(video.channel_name, "Watch Channel");
        EXPECT_EQ(video.channel_avatar_url, c.avatar);
        EXPECT_EQ(video.description, c.description);
        EXPECT_EQ(video.duration, c.duration); // unknown (0) unless the answer carries a length
        EXPECT_EQ(video.category, "Video");
        EXPECT_EQ(video.thumbnail_url, "http://thumbs.test/vi/vidwatch/hqdefault.jpg");
        EXPECT_EQ(page->comments_token, c.token);
        EXPECT_EQ(ids_of(page->related), c.related);
    }
    // Reads the legacy fixture again to check the related videos' own fields. The loop above has
    // already asserted that this answer reads.
    auto related = watch_page(innertube_fixture_answer("watch_legacy.json").root(), "vidwatch", thumbs)->related;
    EXPECT_EQ(related[0].channel_name, "Other");
    EXPECT_EQ(related[0].duration, 300u);
    // A related video with no channel name becomes "Unknown".
    EXPECT_EQ(related[1].channel_name, "Unknown");
}

TEST(InnertubeMapping, AWatchAnswerForAnotherVideoOrForNoneIsAnError)
{
    // The answer names a different video than the one asked for, so it is refused, and the error
    // names the video the answer is for.
    auto other = watch_page(innertube_fixture_answer("watch_legacy.json").root(), "videlse", thumbs);
    ASSERT_FALSE(other.has_value());
    EXPECT_EQ(other.error().message, "answer is for video vidwatch");
    // An answer with no video at all names the requested id in its error.
    auto empty = watch_page(answer_of("{}").root(), "videlse", thumbs);
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().message, "answer holds no video videlse");
}

TEST(InnertubeMapping, CommentPagesInBothShapes)
{
    // The second argument caps how many comments are returned.
    auto legacy = comment_page(innertube_fixture_answer("comments_legacy.json").root(), 60);
    ASSERT_EQ(legacy.size(), 3u);
    // Initials come from the first characters of the first two words of the author's name, so
    // "jane q public" gives "JQ", "42" gives "4" and "@alice smith" gives "@S".
    EXPECT_EQ(legacy[0], (Comment { "jane q public", "JQ", "First comment", 1'500, "2 days ago", true, true, 7 }));
    EXPECT_EQ(legacy[1], (Comment { "42", "4", "Second", 0, "1 day ago", false, false, 0 }));
    // A comment with no author gets "Unknown" and the initials "?", and its published text is left
    // empty.
    EXPECT_EQ(legacy[2], (Comment { "Unknown", "?", "Nameless", 0, "", false, false, 0 }));

    auto current = comment_page(innertube_fixture_answer("comments_current.json").root(), 60);
    ASSERT_EQ(current.size(), 3u);
    EXPECT_EQ(current[0], (Comment { "@alice smith", "@S", "Current first", 2'300, "3 hours ago", true, true, 12 }));
    EXPECT_EQ(current[1], (Comment { "bob", "B", "Current second", 0, "1 hour ago", false, false, 0 }));
    EXPECT_EQ(current[2].author, "Unknown"); // its payload is missing: every field defaults

    // With a cap of 2, only the first two of the three legacy comments are returned.
    EXPECT_EQ(comment_page(innertube_fixture_answer("comments_legacy.json").root(), 2).size(), 2u);
    // An answer with an empty endpoint list gives no comments and no error.
    EXPECT_TRUE(comment_page(answer_of(R"({"onResponseReceivedEndpoints": []})").root(), 60).empty());
}

TEST(InnertubeMapping, ChannelPagesInBothShapesCarryTheChannelIntoTheirUploads)
{
    // channel_answer returns a pair: the Channel, and its uploads as the second member.
    auto legacy = channel_answer(innertube_fixture_answer("channel_legacy.json").root(), "UCold", thumbs);
    ASSERT_TRUE(legacy.has_value()) << legacy.error().message;
    // The seventh Channel field repeats the requested id, and the banner stays empty in both
    // shapes.
    EXPECT_EQ(legacy->first, (Channel { "UCold", "Old Channel", "@oldchannel", 12'500, true, "Old style", "UCold", "https://yt3.example/old900", "" }));
    ASSERT_EQ(ids_of(legacy->second), (std::vector<std::string> { "up1", "up2" }));
    // Uploads that name no channel inherit the page's channel id, seed and name.
    EXPECT_EQ(legacy->second[0].channel_id, "UCold");
    EXPECT_EQ(legacy->second[0].channel_seed, "UCold");
    EXPECT_EQ(legacy->second[0].channel_name, "Old Channel");
    EXPECT_EQ(legacy->second[0].duration, 600u);

    auto current = channel_answer(innertube_fixture_answer("channel_current.json").root(), "UCnew", thumbs);
    ASSERT_TRUE(current.has_value()) << current.error().message;
    EXPECT_EQ(current->first, (Channel { "UCnew", "New Channel", "@newchannel", 2'500'000, true, "New style", "UCnew", "https://yt3.example/new900", "" }));
    ASSERT_EQ(ids_of(current->second), (std::vector<std::string> { "up3", "up4" }));
    EXPECT_EQ(current->second[0].channel_name, "New Channel");
    EXPECT_EQ(current->second[1].channel_name, "Guest"); // an upload naming its own creator keeps it
    EXPECT_EQ(current->second[1].channel_id, "UCguest");
}

TEST(InnertubeMapping, ChannelAndPlaylistPagesWithoutContentsGiveTheAlert)
{
    auto channel = channel_answer(innertube_fixture_answer("channel_alert.json").root(), "UCnone", thumbs);
    ASSERT_FALSE(channel.has_value());
    // When the answer has no contents but does carry an alert, the alert's text becomes the error
    // message.
    EXPECT_EQ(channel.error().message, "This channel does not exist.");
    auto silent = channel_answer(answer_of("{}").root(), "UCnone", thumbs);
    ASSERT_FALSE(silent.has_value());
    // With neither contents nor an alert, a generic message is used.
    EXPECT_EQ(silent.error().message, "channel not found");
    auto playlist = playlist_answer(innertube_fixture_answer("playlist_alert.json").root(), "PLnone", thumbs);
    ASSERT_FALSE(playlist.has_value());
    // Playlists follow the same rule, reporting their alert text.
    EXPECT_EQ(playlist.error().message, "The playlist does not exist.");
}

TEST(InnertubeMapping, PlaylistPagesInBothShapes)
{
    auto legacy = playlist_answer(innertube_fixture_answer("playlist_legacy.json").root(), "PLold", thumbs);
    ASSERT_TRUE(legacy.has_value()) << legacy.error().message;
    // The count of 42 comes from the answer, not from the two entries fetched; video_ids lists
    // only the entries that were actually read.
    EXPECT_EQ(legacy->first, (Playlist { "PLold", "Old playlist", "UCowner", "List Owner", "https://i.example/plold.jpg", "PLold", { "pl1", "pl2" }, 42 }));
    ASSERT_EQ(legacy->second.size(), 2u);
    EXPECT_EQ(legacy->second[0].duration, 125u);
    // Each entry keeps the channel name it carries itself.
    EXPECT_EQ(legacy->second[0].channel_name, "Maker");
    // A playlist entry's views and publication text are only in its videoInfo.
    EXPECT_EQ(legacy->second[0].views, 1'100'000u);
    EXPECT_EQ(legacy->second[0].published, "2 years ago");
    EXPECT_EQ(legacy->second[1].duration, 180u);

    auto current = playlist_answer(innertube_fixture_answer("playlist_current.json").root(), "PLnew", thumbs);
    ASSERT_TRUE(current.has_value()) << current.error().message;
    // No count anywhere: the number fetched.
    EXPECT_EQ(current->first, (Playlist { "PLnew", "New playlist", "", "Unknown", "https://i.example/plnew.jpg", "PLnew", { "pl3" }, 1 }));
}

// The page-header shape seen from 2024: the creator under the header's avatar stack ("by NAME")
// and in the sidebar's owner; each entry's views and publication text in its videoInfo.
TEST(InnertubeMapping, PlaylistPagesOfTheCurrentHeaderShape)
{
    // The id is repeated in the sixth field, and the count of 3 matches the three entries.
    Playlist const expected { "PLheader", "Header playlist", "UCheaderowner", "Header Owner", "https://i.example/plheader.jpg", "PLheader",
        { "ph1", "ph2", "ph3" }, 3 };
    auto page = playlist_answer(innertube_fixture_answer("playlist_page_header.json").root(), "PLheader", thumbs);
    ASSERT_TRUE(page.has_value()) << page.error().message;
    EXPECT_EQ(page->first, expected);
    ASSERT_EQ(page->second.size(), 3u);
    struct Entry {
        uint64_t views;
        char const* published;
        uint32_t duration;
        char const* creator;
    };
    // Entries that carry no view count or length read 0, and those with no creator read "Unknown".
    Entry const entries[] = { { 15'000'000, "4 years ago", 245, "Entry Maker" }, { 0, "3 hours ago", 61, "Unknown" }, { 0, "Premiered 2 days ago", 0, "Unknown" } };
    for (size_t index = 0; index < 3; ++index) {
        auto const& video = page->second[index];
        EXPECT_EQ(video.views, entries[index].views) << video.id;
        EXPECT_EQ(video.published, entries[index].published) << video.id;
        EXPECT_EQ(video.duration, entries[index].duration) << video.id;
        EXPECT_EQ(video.channel_name, entries[index].creator) << video.id;
    }

    // Without the avatar stack, the sidebar names the creator.
    auto sidebar = playlist_answer(innertube_fixture_answer("playlist_sidebar_owner.json").root(), "PLheader", thumbs);
    ASSERT_TRUE(sidebar.has_value()) << sidebar.error().message;
    // The sidebar owner supplies both the channel id and the name.
    EXPECT_EQ(sidebar->first.channel_id, "UCsidebarowner");
    EXPECT_EQ(sidebar->first.channel_name, "Sidebar Owner");
}

TEST(InnertubeMapping, TrendingReadsItsShelvesAndARetiredPageHasNoVideos)
{
    auto videos = trending_answer(innertube_fixture_answer("trending_legacy.json").root(), thumbs);
    ASSERT_EQ(ids_of(videos), (std::vector<std::string> { "tr1", "tr2" }));
    // Counts in the billions still read exactly, held in uint64_t.
    EXPECT_EQ(videos[0].views, 2'000'000'000u);
    // A retired trending page gives an empty list, not an error.
    EXPECT_TRUE(trending_answer(innertube_fixture_answer("trending_retired.json").root(), thumbs).empty());
}

}

namespace {

using namespace vexa;
using namespace vexa::innertube;

namespace bounds {

std::string search_answer_around(std::string const& contents)
{
    // Wraps the given element text in the nested containers that the search reader walks down to
    // its contents array.
    return R"({"contents": {"twoColumnSearchResultsRenderer": {"primaryContents": {"sectionListRenderer": {"contents": [)" + contents + "]}}}}}";
}

// Joins count copies of element with commas; a count of 0 gives an empty string.
std::string repeated(std::string const& element, size_t count)
{
    std::string out;
    for (size_t index = 0; index < count; ++index) {
        if (index > 0)
            out += ',';
        out += element;
    }
    return out;
}

// Builds a minimal video item whose id is "v" followed by the index; for example, 7 gives "v7".
std::string video_item(size_t index) { return R"({"videoRenderer": {"videoId": "v)" + std::to_string(index) + R"("}})"; }

}

// A list of a million numbers is no list of a million videos: nothing is set aside for the
// elements before they are read.
TEST(InnertubeBounds, AListOfNonItemsMakesNoRoomForItems)
{
    // A million non-object elements, none of which is an item.
    auto answer = answer_of(bounds::search_answer_around(bounds::repeated("0", 1'000'000)));
    auto items = search_answer(answer.root(), thumbs);
    EXPECT_TRUE(items.videos.empty());
    // Checking the capacity shows that the reader does not reserve space according to the array's
    // length.
    EXPECT_LE(items.videos.capacity(), innertube_max_items);
}

TEST(InnertubeBounds, ReadingStopsAtTheItemBound)
{
    struct Case {
        char const* what;
        std::string contents;
        size_t videos;
        size_t playlists;
        size_t channels;
    };
    std::string many_videos;
    for (size_t index = 0; index < 1000; ++index)
        many_videos += (index ? "," : "") + bounds::video_item(index);
    // 150 channels followed by 100 videos; the bound is shared by all item kinds, so only 50
    // videos fit after the channels and 150 + 50 = 200.
    std::string channels_then_videos = bounds::repeated(R"({"channelRenderer": {"channelId": "UCc"}})", 150) + ",";
    for (size_t index = 0; index < 100; ++index)
        channels_then_videos += (index ? "," : "") + bounds::video_item(index);
    // Items nested in shelves count the same as items at the top.
    std::string shelves = bounds::repeated(R"({"itemSectionRenderer": {"contents": [)" + bounds::repeated(bounds::video_item(7), 30) + "]}}", 20);
    Case const cases[] = {
        { "a thousand videos", many_videos, 200, 0, 0 },
        { "channels, then videos", channels_then_videos, 50, 0, 150 },
        { "videos in shelves", shelves, 200, 0, 0 },
        { "at the bound exactly", bounds::repeated(R"({"playlistRenderer": {"playlistId": "PL"}})", 200), 0, 200, 0 },
    };
    for (auto const& test : cases) {
        auto answer = answer_of(bounds::search_answer_around(test.contents));
        auto items = search_answer(answer.root(), thumbs);
        EXPECT_EQ(items.videos.size(), test.videos) << test.what;
        EXPECT_EQ(items.playlists.size(), test.playlists) << test.what;
        EXPECT_EQ(items.channels.size(), test.channels) << test.what;
    }
    auto answer = answer_of(bounds::search_answer_around(many_videos));
    auto items = search_answer(answer.root(), thumbs);
    // The bound keeps the first items in document order and drops the rest, so v0 through v199
    // survive.
    ASSERT_EQ(items.videos.size(), innertube_max_items);
    EXPECT_EQ(items.videos.front().id, "v0");
    EXPECT_EQ(items.videos.back().id, "v199");
}

}
