/*
 * Builds the library's search catalog from the model. Videos, creators, playlists and watch
 * history each get up to `group_limit` entries, each upserted under a key made from its result's
 * action address, with NUL-joined search text. Videos are titled by the model's display title,
 * with the channel name as subtitle. The catalog is returned as a shared handle.
 */
#include "src/actions/LibraryListing.h"

#include <ranges>

#include "src/model/VexaModel.h"

namespace vexa {

namespace {

using kaso::search::SearchResult;

// Applied per group, so the catalog holds at most four times this many entries.
constexpr std::size_t group_limit = 100;

// The icon codes of the groups, as the pages number them.
constexpr uint8_t video_icon = 74;
constexpr uint8_t creator_icon = 4;
constexpr uint8_t playlist_icon = 64;
constexpr uint8_t history_icon = 60;

// The parts joined by NUL; a video shown under another title is found by that title too, which
// follows the others so that what they find is found as before.
std::string search_text(std::string_view title, std::string_view creator, std::string_view id, std::string_view shown_title = {})
{
    std::string text;
    // The 3 covers the NUL separators, of which there are at most three.
    text.reserve(title.size() + creator.size() + id.size() + shown_title.size() + 3);
    text.append(title).push_back('\0');
    text.append(creator).push_back('\0');
    text.append(id);
    // For example, title "A", creator "B", id "c" and shown title "D" give "A\0B\0c\0D"; a shown
    // title equal to "A", or an empty one, gives just "A\0B\0c".
    if (!shown_title.empty() && shown_title != title)
        text.append(1, '\0').append(shown_title);
    return text;
}

void insert(kaso::search::SearchCatalog& catalog, std::string resource, std::string group, uint8_t icon, std::string title, std::string subtitle, std::string text)
{
    SearchResult result { std::move(title), std::move(subtitle), std::move(group), std::move(resource), "open", icon };
    // The key is taken from the result before the result is moved into the catalog.
    auto key = result.action_address()->encode();
    // Every key is made from its own result, so no entry is refused.
    (void)catalog.upsert(std::move(key), std::move(text), std::move(result));
}

void insert_video(kaso::search::SearchCatalog& catalog, VexaModel const& model, Video const& video, std::string resource, std::string group, uint8_t icon)
{
    auto const& shown = model.display_title(video);
    insert(catalog, std::move(resource), std::move(group), icon, shown, video.channel_name, search_text(video.title, video.channel_name, video.id, shown));
}

}

kaso::search::SearchCatalogHandle build_library_listing(VexaModel const& model)
{
    auto catalog = std::make_shared<kaso::search::SearchCatalog>("Vexa");
    for (auto const& video : model.videos | std::views::take(group_limit))
        insert_video(*catalog, model, video, "vexa.video:" + video.id, "Videos", video_icon);
    for (auto const& channel : model.channels | std::views::take(group_limit))
        insert(*catalog, "vexa.channel:" + channel.id, "Creators", creator_icon, channel.name, channel.handle,
            search_text(channel.name, channel.handle, channel.id));
    for (auto const& playlist : model.playlists | std::views::take(group_limit))
        insert(*catalog, "vexa.playlist:" + playlist.id, "Playlists", playlist_icon, playlist.title, playlist.channel_name,
            search_text(playlist.title, playlist.channel_name, playlist.id));
    // Counts only inserted entries, unlike `take` above. A history id whose video the model does
    // not know is skipped and does not use up the limit.
    std::size_t listed = 0;
    for (auto const& id : model.history) {
        if (listed == group_limit)
            break;
        if (auto const* video = model.video(id)) {
            insert_video(*catalog, model, *video, "vexa.history:" + id, "Watch history", history_icon);
            ++listed;
        }
    }
    return catalog;
}

}
