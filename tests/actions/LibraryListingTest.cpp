/*
 * Tests build_library_listing, which turns a VexaModel into a search catalog with one "open" entry
 * per video, creator, playlist and watch-history item. It also tests CatalogSearchProvider, which
 * wraps that catalog. small_library gives a two-video library whose history names one video the
 * library lacks. The tests check each entry's SearchResult, the order of entries, which text a
 * query matches, and the cut of each group at a hundred.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "src/actions/LibraryListing.h"
#include "src/model/VexaModel.h"

namespace vexa {
namespace {

using kaso::search::SearchResult;

// Every video gets the same channel name, so a query for "orbit" matches each of them. A DeArrow
// title is set only when one is passed.
Video video(std::string id, std::string title, std::optional<std::string> dearrow = std::nullopt)
{
    Video made;
    made.id = std::move(id);
    made.title = std::move(title);
    made.dearrow_title = std::move(dearrow);
    made.channel_name = "Orbit Lab";
    return made;
}

VexaModel small_library()
{
    auto model = VexaModel::empty();
    // Only the moon video has a DeArrow title, so the two videos test a replaced title and a plain
    // one side by side.
    model.videos = { video("vid_moon", "MOON BASE!!!", "A lunar habitat"), video("vid_comet", "Comet Watch") };
    Channel creator;
    creator.id = "ch_orbit";
    creator.name = "Orbit Lab";
    creator.handle = "@orbitlab";
    model.channels = { creator };
    Playlist playlist;
    playlist.id = "pl_space";
    playlist.title = "Space Picks";
    playlist.channel_name = "Orbit Lab";
    model.playlists = { playlist };
    // "vid_gone" names no video, so it yields no entry. The library lists five: two videos, one
    // creator, one playlist and one history item.
    model.history = { "vid_gone", "vid_comet" };
    return model;
}

TEST(LibraryListing, ListsEachGroupUnderItsOpenAction)
{
    auto catalog = build_library_listing(small_library());
    EXPECT_EQ(catalog->name(), "Vexa");
    EXPECT_EQ(catalog->stats().entries, 5u) << "the unknown history entry is left out";
    struct Case {
        char const* key;
        SearchResult result;
    };
    // Each key is the entry's resource followed by "#open". The creator entry shows the handle
    // where a video shows its channel name. The history entry repeats its video's title and
    // channel under the group "Watch history".
    Case const cases[] = {
        { "vexa.video:vid_moon#open", { "A lunar habitat", "Orbit Lab", "Videos", "vexa.video:vid_moon", "open", 74 } },
        { "vexa.video:vid_comet#open", { "Comet Watch", "Orbit Lab", "Videos", "vexa.video:vid_comet", "open", 74 } },
        { "vexa.channel:ch_orbit#open", { "Orbit Lab", "@orbitlab", "Creators", "vexa.channel:ch_orbit", "open", 4 } },
        { "vexa.playlist:pl_space#open", { "Space Picks", "Orbit Lab", "Playlists", "vexa.playlist:pl_space", "open", 64 } },
        { "vexa.history:vid_comet#open", { "Comet Watch", "Orbit Lab", "Watch history", "vexa.history:vid_comet", "open", 60 } },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.key);
        EXPECT_EQ(catalog->result(test.key), test.result);
    }
    // Entries are numbered in the order of the groups.
    EXPECT_LT(catalog->document_number("vexa.video:vid_comet#open"), catalog->document_number("vexa.channel:ch_orbit#open"));
    EXPECT_LT(catalog->document_number("vexa.playlist:pl_space#open"), catalog->document_number("vexa.history:vid_comet#open"));
    // The history item for the missing video has no result at all.
    EXPECT_FALSE(catalog->result("vexa.history:vid_gone#open"));
}

// Keeps the catalog's order for at most ten results, so each expected list fixes ranking as well
// as membership.
std::vector<std::string> resources_found(kaso::search::SearchCatalog const& catalog, std::string_view query)
{
    std::vector<std::string> resources;
    for (auto const& result : catalog.search_limited(query, 10))
        resources.push_back(result.resource);
    return resources;
}

TEST(LibraryListing, FindsAVideoByTheTitleItShowsItsOwnTitleCreatorAndId)
{
    auto catalog = build_library_listing(small_library());
    using Resources = std::vector<std::string>;
    struct Case {
        char const* query;
        Resources found;
    };
    // Queries match the shown title, the channel name and the id. "orbit comet" finds both the
    // video entry and its history entry, with the video first.
    Case const cases[] = {
        { "moon base", { "vexa.video:vid_moon" } },
        // The DeArrow title the entry shows.
        { "lunar", { "vexa.video:vid_moon" } },
        { "lunar habitat", { "vexa.video:vid_moon" } },
        { "vid_moon", { "vexa.video:vid_moon" } },
        { "orbit comet", { "vexa.video:vid_comet", "vexa.history:vid_comet" } },
    };
    for (auto const& test : cases)
        EXPECT_EQ(resources_found(*catalog, test.query), test.found) << test.query;
    // Titles are shown replaced only while both settings are on; shown under its own title, the
    // entry is not found by the DeArrow one.
    auto plain = small_library();
    // The first catalog showed the DeArrow title, so the other setting the existing comment speaks
    // of must be on by default. Turning this one off is enough to show the plain title.
    plain.settings.dearrow_titles = false;
    auto plain_catalog = build_library_listing(plain);
    EXPECT_EQ(plain_catalog->result("vexa.video:vid_moon#open")->title, "MOON BASE!!!");
    EXPECT_TRUE(resources_found(*plain_catalog, "lunar").empty());
    EXPECT_EQ(resources_found(*plain_catalog, "moon base"), (Resources { "vexa.video:vid_moon" }));
}

TEST(LibraryListing, CutsEachGroupAtAHundred)
{
    auto model = VexaModel::empty();
    // The model has 150 videos, 150 playlists and 150 history items, but no channels. The three
    // groups are each cut to 100, which gives 300 entries.
    for (int i = 0; i < 150; ++i) {
        model.videos.push_back(video(fmt::format("v{}", i), "match"));
        Playlist playlist;
        playlist.id = fmt::format("p{}", i);
        playlist.title = "match";
        model.playlists.push_back(playlist);
        model.history.push_back(fmt::format("v{}", i));
    }
    auto catalog = build_library_listing(model);
    EXPECT_EQ(catalog->stats().entries, 300u);
    EXPECT_TRUE(catalog->result("vexa.video:v99#open"));
    // v99 is kept and v100 is dropped, so each cut keeps the first hundred in model order.
    EXPECT_FALSE(catalog->result("vexa.video:v100#open"));
    EXPECT_FALSE(catalog->result("vexa.playlist:p100#open"));
    EXPECT_FALSE(catalog->result("vexa.history:v100#open"));

    CatalogSearchProvider provider(catalog);
    EXPECT_EQ(provider.name(), "Vexa");
    // Here the provider's statistics equal the catalog's generation, which matches its 300
    // entries.
    EXPECT_EQ(provider.statistics(), catalog->stats().generation);
    EXPECT_EQ(provider.statistics(), 300u);
    // All 300 entries match "match", so search is bounded by search_limit and search_limited by
    // its own argument of 10.
    EXPECT_EQ(provider.search("match").size(), CatalogSearchProvider::search_limit);
    EXPECT_EQ(provider.search_limited("match", 10).size(), 10u);
    // A page of 100 out of 300 matches has a next cursor. The cursor stays current while the
    // catalog is unchanged.
    auto page = provider.query_page("match", std::nullopt, 100);
    ASSERT_TRUE(page.next);
    EXPECT_TRUE(provider.cursor_is_current(*page.next));
}

}
}
