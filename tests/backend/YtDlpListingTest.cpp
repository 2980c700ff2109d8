#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "src/backend/JsonInput.h"
#include "src/backend/YtDlpJson.h"
#include "src/backend/YtDlpListing.h"

namespace {

using namespace vexa;
using nlohmann::json;

constexpr char const* thumbs = "http://thumbs.test";

std::string fixture(std::string const& name)
{
    char const* source = std::getenv("VEXA_SOURCE_DIR");
    std::ifstream file(std::filesystem::path(source ? source : ".") / "tests/backend/fixtures/ytdlp" / name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

json listing_of(std::string text, size_t max_entries = ytdlp::listing_max_entries)
{
    auto read = ytdlp::read_listing(text, max_entries);
    EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().message);
    return read ? *read : json();
}

std::vector<std::string> ids_of(std::vector<Video> const& videos)
{
    std::vector<std::string> ids;
    for (auto const& video : videos)
        ids.push_back(video.id);
    return ids;
}

std::string entries_of(size_t count)
{
    std::string text = R"({"id": "PLlong", "entries": [)";
    for (size_t index = 0; index < count; ++index)
        text += (index ? "," : "") + (R"({"id": "v)" + std::to_string(index) + R"(", "title": "t"})");
    return text + "]}";
}

// What the readers make of a fixture is the same whether the whole document was read or only
// the listing.
TEST(YtDlpListing, ReadsEveryFixtureAsTheWholeDocumentDoes)
{
    for (auto const* name : { "search.out", "trending.out", "channel.out", "playlist.out", "missing-search.out", "missing-trending.out",
             "missing-channel.out", "missing-playlist.out" }) {
        auto text = fixture(name);
        auto whole = json_input::parse(text, 8 << 20);
        ASSERT_TRUE(whole.has_value()) << name;
        auto listing = listing_of(text);
        EXPECT_EQ(ytdlp::entries(listing, "Search", thumbs), ytdlp::entries(*whole, "Search", thumbs)) << name;
        auto channel = ytdlp::channel_from_json(listing);
        EXPECT_EQ(channel, ytdlp::channel_from_json(*whole)) << name;
        EXPECT_EQ(ytdlp::channel_uploads(listing, channel, thumbs), ytdlp::channel_uploads(*whole, channel, thumbs)) << name;
        EXPECT_EQ(ytdlp::playlist_from_json(listing, "PL", thumbs), ytdlp::playlist_from_json(*whole, "PL", thumbs)) << name;
    }
}

TEST(YtDlpListing, StopsAtThePageOfEntriesThatHaveAnId)
{
    auto read = listing_of(entries_of(200'000));
    auto videos = ytdlp::entries(read, "Search", thumbs);
    ASSERT_EQ(videos.size(), ytdlp::listing_max_entries);
    EXPECT_EQ(videos.front().id, "v0");
    EXPECT_EQ(videos.back().id, "v29");

    // Nulls, entries without an id or with an empty one, and entries that are not objects do
    // not count toward the page.
    auto mixed = listing_of(R"({"entries": [null, {"title": "no id"}, {"id": ""}, {"id": 7}, 3, "v", [], {"id": "a"}, {"id": "b"}]})", 2);
    EXPECT_EQ(ids_of(ytdlp::entries(mixed, "Search", thumbs)), (std::vector<std::string> { "a", "b" }));
}

TEST(YtDlpListing, KeepsOnlyWhatTheReadersUse)
{
    std::string many_thumbnails;
    for (int index = 0; index < 5000; ++index)
        many_thumbnails += (index ? "," : "") + (R"({"url": "https://i/)" + std::to_string(index) + R"(", "width": 10, "height": 10, "extra": [1, 2]})");
    auto read = listing_of(R"({"title": {"deep": [[[[1]]]]}, "tags": [)" + std::string(100'000, '1') + R"(], "channel": "first", "channel": "second",
        "thumbnails": [)" + many_thumbnails + R"(], "playlist_count": 123456789012345678901234567890,
        "entries": [{"id": "a", "thumbnails": [)" + many_thumbnails + R"(], "duration": 1.5, "view_count": 7, "formats": [{}, {}]}]})");
    EXPECT_EQ(read.size(), 5u) << read.dump().substr(0, 200); // title, channel, thumbnails, playlist_count, entries
    EXPECT_TRUE(read["title"].is_null());
    EXPECT_EQ(read["channel"], "second");
    EXPECT_EQ(read["thumbnails"].size(), ytdlp::listing_max_thumbnails);
    EXPECT_TRUE(read["playlist_count"].is_number_float());
    auto const& entry = read["entries"][0];
    EXPECT_EQ(entry["thumbnails"].size(), ytdlp::listing_max_thumbnails);
    EXPECT_EQ(entry["thumbnails"][0], (json { { "url", "https://i/0" }, { "width", 10 }, { "height", 10 } }));
    EXPECT_EQ(entry["duration"], 1.5);
    EXPECT_EQ(entry["view_count"], 7);
    EXPECT_FALSE(entry.contains("formats"));
}

TEST(YtDlpListing, TextThatIsNotJsonIsAnError)
{
    for (std::string text : { R"({"entries": [{"id": "abc", "title": )", R"({"entries": []} trailing)", R"({"id": tru})", "", R"({"id": "a" "b"})" }) {
        auto read = ytdlp::read_listing(text);
        EXPECT_FALSE(read.has_value()) << text;
    }
    // Nothing is read from a document that is not an object.
    for (std::string text : { "[1, 2]", "null", "\"text\"" })
        EXPECT_TRUE(listing_of(text).is_null()) << text;
}

}
