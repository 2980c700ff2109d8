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
    return read ? read->document : json();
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
    // Nor do entries left out for a value that cannot be stored.
    auto mixed = listing_of(R"({"entries": [null, {"title": "no id"}, {"id": ""}, {"id": 7}, 3, "v", [], {"id": "x", "view_count": 1e999},
        {"id": "a"}, {"id": "b"}]})", 2);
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

// Values that are JSON but that no number or text here can hold. Each entry of the table sits
// between two ordinary entries; it is kept or left out, and the others stay either way.
TEST(YtDlpListing, AnEntryHoldingAValueThatCannotBeStoredIsLeftOutAlone)
{
    struct Case {
        char const* what;
        std::string entry;
        char const* kept; // the entry's id when it is kept
    };
    std::vector<Case> const cases {
        { "a view count beyond a double", R"({"id": "huge", "title": "t", "view_count": 1e999})", nullptr },
        { "a negative duration beyond a double", R"({"duration": -1e999, "id": "negative"})", nullptr },
        { "an exponent beyond any range", R"({"id": "exponent", "like_count": 1e99999999999999999999})", nullptr },
        { "an integer beyond a double", R"({"id": "digits", "view_count": 1)" + std::string(400, '0') + "}", nullptr },
        { "a lone high surrogate", R"({"id": "high", "title": "Cats \ud800"})", nullptr },
        { "a lone low surrogate", R"({"id": "low", "title": "\udc00 cats"})", nullptr },
        { "a high surrogate before a non-surrogate escape", R"({"id": "high_escape", "channel": "\ud800\u0041"})", nullptr },
        { "a high surrogate before plain text", R"({"id": "high_text", "description": "\uD800abc"})", nullptr },
        { "an unpaired surrogate as the id", R"({"id": "\udbff", "title": "t"})", nullptr },
        { "a value beyond a double in an image", R"({"id": "image", "thumbnails": [{"url": "https://i/a", "width": 1e999}]})", nullptr },
        { "an integer beyond 64 bits, which reads as a double", R"({"id": "u64", "view_count": 18446744073709551616})", "u64" },
        { "an exponent below any range, which reads as 0", R"({"id": "tiny", "duration": 1e-999})", "tiny" },
        { "a surrogate pair", R"({"id": "pair", "title": "\ud83d\ude00"})", "pair" },
        { "values no reader looks at", R"({"id": "unread", "formats": [{"tbr": 1e999}], "tags": ["\ud800"], "extra": -1e999, "\ud800": 1})", "unread" },
    };
    std::string all = R"({"entries": [)";
    std::vector<std::string> all_kept;
    size_t all_skipped = 0;
    for (auto const& [what, entry, kept] : cases) {
        auto text = R"({"entries": [{"id": "before"}, )" + entry + R"(, {"id": "after"}]})";
        auto read = ytdlp::read_listing(text);
        ASSERT_TRUE(read.has_value()) << what << ": " << read.error().message;
        auto kept_id = kept ? std::vector<std::string> { kept } : std::vector<std::string> {};
        std::vector<std::string> expected { "before" };
        expected.insert(expected.end(), kept_id.begin(), kept_id.end());
        expected.push_back("after");
        EXPECT_EQ(ids_of(ytdlp::entries(read->document, "Search", thumbs)), expected) << what;
        EXPECT_EQ(read->skipped_entries, kept ? 0u : 1u) << what;
        EXPECT_EQ(read->left_out_values, 0u) << what;

        all += entry + ", ";
        all_kept.insert(all_kept.end(), kept_id.begin(), kept_id.end());
        all_skipped += kept ? 0 : 1;
    }
    // All of them in one listing, whose last entry ends on its bad value.
    all += R"({"id": "last", "view_count": 1e999}]})";
    auto read = ytdlp::read_listing(all);
    ASSERT_TRUE(read.has_value()) << read.error().message;
    auto videos = ytdlp::entries(read->document, "Search", thumbs);
    EXPECT_EQ(ids_of(videos), all_kept);
    EXPECT_EQ(read->skipped_entries, all_skipped + 1);
    ASSERT_EQ(videos.size(), 4u);
    EXPECT_EQ(videos[0].views, 0u); // a double is not a count
    EXPECT_EQ(videos[1].duration, 0u);
    EXPECT_EQ(videos[2].title, "\U0001F600");
}

// A number a double holds, however it is written, is read as the whole document reads it: in an
// entry, in an image and at the top. Exponents of twenty digits and more are where the listing's
// parser gives up on its own.
TEST(YtDlpListing, ANumberWithinRangeReadsAsTheWholeDocumentReadsIt)
{
    for (std::string number : { "1.0e+0000000000000000000000001", "1e00000000000000000001", "0e-99999999999999999999", "-0e-99999999999999999999",
             "1e-99999999999999999999", "0.0e99999999999999999999", "2.5E-0000000000000000000000000001", "1e-400", "-1e-400", "1e-310",
             "1.7976931348623157e308", "123456789012345678901234567890e-10" }) {
        auto text = R"({"channel_follower_count": )" + number + R"(, "entries": [{"id": "a", "duration": )" + number
            + R"(, "thumbnails": [{"url": "https://i/a", "width": )" + number + "}]}]}";
        auto whole = json_input::parse(text, 8 << 20);
        ASSERT_TRUE(whole.has_value()) << number;
        auto read = ytdlp::read_listing(text);
        ASSERT_TRUE(read.has_value()) << number << ": " << read.error().message;
        EXPECT_EQ(read->skipped_entries, 0u) << number;
        EXPECT_EQ(read->left_out_values, 0u) << number;
        auto const& entry = read->document["entries"][0];
        // Written out, so that -0.0 and 0.0 tell apart.
        auto expected = (*whole)["channel_follower_count"].dump();
        EXPECT_EQ(read->document["channel_follower_count"].dump(), expected) << number;
        EXPECT_EQ(entry["duration"].dump(), expected) << number;
        EXPECT_EQ(entry["thumbnails"][0]["width"].dump(), expected) << number;
    }
}

// Every member at the top of a channel or playlist page is optional: one that cannot be stored
// reads as missing, and an image holding one is left out of the images.
TEST(YtDlpListing, ATopLevelValueThatCannotBeStoredReadsAsMissing)
{
    std::string text = R"({"id": "PLodd", "title": "Odd \ud800", "playlist_title": "Fallback", "channel": "Alpha",
        "channel_follower_count": 1e999, "playlist_count": -1e999,
        "thumbnails": [{"url": "https://i/uncropped", "id": "avatar_uncropped", "width": 1e999}, {"url": "https://i/square", "width": 900, "height": 900}],
        "entries": [{"id": "a"}, {"id": "b", "title": "\udc00"}], "description": "\udc00"})";
    auto read = ytdlp::read_listing(text);
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(read->left_out_values, 5u); // title, follower count, playlist count, one image, description
    EXPECT_EQ(read->skipped_entries, 1u);

    auto channel = ytdlp::channel_from_json(read->document);
    EXPECT_EQ(channel.name, "Alpha");
    EXPECT_EQ(channel.subscribers, 0u);
    EXPECT_EQ(channel.avatar_url, "https://i/square");
    EXPECT_EQ(channel.description, "");
    auto [playlist, videos] = ytdlp::playlist_from_json(read->document, "PLodd", thumbs);
    EXPECT_EQ(playlist.title, "Fallback");
    EXPECT_EQ(playlist.video_count, 1u);
    EXPECT_EQ(ids_of(videos), (std::vector<std::string> { "a" }));
}

TEST(YtDlpListing, TextThatIsNotJsonIsAnError)
{
    char const* const cut = R"({"entries": [{"id": "a", "view_count": 1e999}, {"id": "b")";
    for (std::string text : { R"({"entries": [{"id": "abc", "title": )", R"({"entries": []} trailing)", R"({"id": tru})", "", R"({"id": "a" "b"})",
             // Numbers, texts and names not written as JSON writes them.
             R"({"entries": [{"id": "a", "view_count": Infinity}]})", R"({"entries": [{"id": "a", "view_count": -Infinity}]})",
             R"({"entries": [{"id": "a", "view_count": NaN}]})", R"({"entries": [{"id": "a", "view_count": 01}]})",
             R"({"entries": [{"id": "a", "view_count": 1.}]})", R"({"entries": [{"id": "a", "view_count": 1e}]})",
             R"({"entries": [{"id": "a", "view_count": 1e999x}]})", R"({"entries": [{"id": "a", "view_count": -}]})",
             R"({"entries": [{"id": "a", "title": "\x"}]})", R"({"entries": [{"id": "a", "title": "\ud800\u12G4"}]})",
             R"({"entries": [{"id": "a", "\q": 1}]})", R"({"playlist_count": 1e999e1})",
             // In an entry left out for a value that cannot be stored, after that value or before it.
             R"({"entries": [{"id": "a", "view_count": 1e999, "title": tru}]})", R"({"entries": [{"id": "a", "duration": 01, "title": "\ud800"}]})",
             // After such an entry: trailing text, a cut answer.
             R"({"entries": [{"id": "a", "view_count": 1e999}]} x)", cut }) {
        auto read = ytdlp::read_listing(text);
        EXPECT_FALSE(read.has_value()) << text;
    }
    // Nothing is read from a document that is not an object.
    for (std::string text : { "[1, 2]", "null", "\"text\"", "1e999" })
        EXPECT_TRUE(listing_of(text).is_null()) << text;
}

}
