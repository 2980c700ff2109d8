/*
 * Reads innertube's JSON answers for search, trending, channel and playlist pages into the
 * program's Video, Channel and Playlist models. Each reader follows fixed key paths with at() and
 * array(), and hands the item lists to collect_items together with the thumbnail origin. Channel
 * and playlist readers check for a "contents" object first and, without one, return an error built
 * from the page's alert text. Their fields are then filled from a chain of sources, where a later
 * source mostly only fills what an earlier one left empty.
 */
#include "src/backend/InnertubeBrowse.h"

#include "src/backend/InnertubeRenderers.h"
#include "src/backend/InnertubeText.h"

namespace vexa::innertube {

namespace {

// Copies the JSON string into a std::string, since the models keep their own text.
std::string string_at(JsonValue value) { return std::string(value.string()); }

// Gives the first non-empty alert message, trying alertRenderer before alertWithButtonRenderer
// within each alert. It gives an empty string when there is none, which callers read as "no
// alert".
std::string alert_text(JsonValue answer)
{
    for (auto alert : array(at(answer, { "alerts" }))) {
        for (auto const* kind : { "alertRenderer", "alertWithButtonRenderer" }) {
            auto message = text_of(at(alert, { kind, "text" }));
            if (!message.empty())
                return message;
        }
    }
    return {};
}

// The tab list that trending, channel and playlist pages all hang their content from.
JsonValue browse_tabs(JsonValue answer)
{
    return at(answer, { "contents", "twoColumnBrowseResultsRenderer", "tabs" });
}

// The uploads tab: the selected one, else the one whose address ends in "/videos".
JsonValue uploads_tab(JsonValue answer)
{
    auto tabs = browse_tabs(answer);
    for (auto tab : array(tabs)) {
        if (at(tab, { "tabRenderer", "selected" }).is_true())
            return at(tab, { "tabRenderer" });
    }
    for (auto tab : array(tabs)) {
        auto url = at(tab, { "tabRenderer", "endpoint", "commandMetadata", "webCommandMetadata", "url" }).string();
        if (url.ends_with("/videos"))
            return at(tab, { "tabRenderer" });
    }
    // Neither selected nor ending in "/videos": the first tab's renderer is taken as the uploads.
    return at(tabs, { 0, "tabRenderer" });
}

std::string handle_from_url(std::string_view url)
{
    auto at_sign = url.rfind("/@");
    if (at_sign == std::string_view::npos)
        return {};
    return std::string(url.substr(at_sign + 1));
}

// Runs after the metadata fields are set, so the name, avatar and handle fill only what is still
// empty. Verified is only ever set, never cleared, and a later "subscriber" part overwrites an
// earlier count.
void read_page_header(JsonValue header, Channel& channel)
{
    if (auto title = text_of(at(header, { "title", "dynamicTextViewModel", "text" })); !title.empty() && channel.name.empty())
        channel.name = title;
    for (auto run : array(at(header, { "title", "dynamicTextViewModel", "text", "attachmentRuns" }))) {
        for (auto source : array(at(run, { "element", "type", "imageType", "image", "sources" }))) {
            // A check-mark icon among the title's attachments marks the channel as verified.
            if (at(source, { "clientResource", "imageName" }) == "CHECK_CIRCLE_FILLED")
                channel.verified = true;
        }
    }
    if (channel.avatar_url.empty())
        channel.avatar_url = best_thumbnail_url(at(header, { "image", "decoratedAvatarViewModel", "avatar", "avatarViewModel", "image" }));
    for (auto row : array(at(header, { "metadata", "contentMetadataViewModel", "metadataRows" }))) {
        for (auto part : array(at(row, { "metadataParts" }))) {
            auto content = text_of(at(part, { "text" }));
            // The first part starting with '@' is the handle. Any other part containing
            // "subscriber" is parsed as the count.
            if (content.starts_with('@') && channel.handle.empty())
                channel.handle = content;
            else if (content.find("subscriber") != std::string::npos)
                channel.subscribers = parse_count(content);
        }
    }
}

// The older header shape, read only when the current page header is absent. It follows the same
// rule: the name, avatar and handle only fill blanks.
void read_legacy_header(JsonValue header, Channel& channel)
{
    if (channel.name.empty())
        channel.name = text_of(at(header, { "title" }));
    if (channel.avatar_url.empty())
        channel.avatar_url = best_thumbnail_url(at(header, { "avatar" }));
    if (verified_badge(at(header, { "badges" })))
        channel.verified = true;
    if (auto subscribers = text_of(at(header, { "subscriberCountText" })); !subscribers.empty())
        channel.subscribers = parse_count(subscribers);
    if (auto handle = text_of(at(header, { "channelHandleText" })); handle.starts_with('@') && channel.handle.empty())
        channel.handle = handle;
}

struct Owner {
    std::string id;
    std::string name;
};

// The id comes from the run's browse endpoint and the name from its text. Either may be empty.
Owner owner_of_run(JsonValue run)
{
    return { string_at(at(run, { "navigationEndpoint", "browseEndpoint", "browseId" })), text_of(at(run, { "text" })) };
}

// The playlist's creator, wherever the page's shape puts it: the older header's owner line; the
// current header's avatar stack ("by NAME", the creator's page behind it); the sidebar's
// owner.
Owner playlist_owner(JsonValue answer)
{
    // An owner counts as found when it has an id or a name. Otherwise the next shape is tried.
    if (auto owner = owner_of_run(at(answer, { "header", "playlistHeaderRenderer", "ownerText", "runs", 0 })); !owner.id.empty() || !owner.name.empty())
        return owner;
    auto rows = at(answer, { "header", "pageHeaderRenderer", "content", "pageHeaderViewModel", "metadata", "contentMetadataViewModel", "metadataRows" });
    for (auto row : array(rows)) {
        for (auto part : array(at(row, { "metadataParts" }))) {
            auto text = at(part, { "avatarStack", "avatarStackViewModel", "text" });
            Owner owner;
            owner.name = text_of(text);
            // "by Name" becomes "Name". A name without that prefix is kept as it is.
            if (owner.name.starts_with("by "))
                owner.name.erase(0, 3);
            owner.id = string_at(at(text, { "commandRuns", 0, "onTap", "innertubeCommand", "browseEndpoint", "browseId" }));
            if (!owner.id.empty() || !owner.name.empty())
                return owner;
        }
    }
    // The last resort is the first sidebar item whose owner run yields an id or a name.
    for (auto item : array(at(answer, { "sidebar", "playlistSidebarRenderer", "items" }))) {
        auto run = at(item, { "playlistSidebarSecondaryInfoRenderer", "videoOwner", "videoOwnerRenderer", "title", "runs", 0 });
        if (auto owner = owner_of_run(run); !owner.id.empty() || !owner.name.empty())
            return owner;
    }
    return {};
}

}

SearchItems search_answer(JsonValue answer, std::string_view thumbnail_origin)
{
    return collect_items(at(answer, { "contents", "twoColumnSearchResultsRenderer", "primaryContents", "sectionListRenderer", "contents" }), thumbnail_origin);
}

std::vector<Video> trending_answer(JsonValue answer, std::string_view thumbnail_origin)
{
    // Only the first tab's section list is read. Playlists and channels that collect_items finds
    // there are dropped.
    auto section = at(browse_tabs(answer), { 0, "tabRenderer", "content", "sectionListRenderer" });
    return collect_items(at(section, { "contents" }), thumbnail_origin).videos;
}

BackendResult<std::pair<Channel, std::vector<Video>>> channel_answer(JsonValue answer, std::string_view requested_id, std::string_view thumbnail_origin)
{
    // A page without a "contents" object is an error: the alert's wording when there is one, else
    // "channel not found".
    if (!at(answer, { "contents" }).is_object()) {
        auto alert = alert_text(answer);
        return backend_error(alert.empty() ? std::string("channel not found") : alert);
    }
    Channel channel;
    auto metadata = at(answer, { "metadata", "channelMetadataRenderer" });
    channel.id = string_at(at(metadata, { "externalId" }));
    // An answer without externalId still yields a channel under the id that was asked for.
    if (channel.id.empty())
        channel.id = std::string(requested_id);
    channel.seed = channel.id;
    channel.name = text_of(at(metadata, { "title" }));
    channel.description = text_of(at(metadata, { "description" }));
    channel.avatar_url = best_thumbnail_url(at(metadata, { "avatar" }));
    channel.handle = handle_from_url(at(metadata, { "vanityChannelUrl" }).string());

    // The current header shape takes precedence. The legacy one is read only when the current one
    // is not an object.
    if (auto header = at(answer, { "header", "pageHeaderRenderer", "content", "pageHeaderViewModel" }); header.is_object())
        read_page_header(header, channel);
    else if (auto legacy = at(answer, { "header", "c4TabbedHeaderRenderer" }); legacy.is_object())
        read_legacy_header(legacy, channel);
    // The handle falls back to the id, so it is empty only when the id is too.
    if (channel.handle.empty())
        channel.handle = channel.id;

    auto uploads = collect_items(at(uploads_tab(answer), { "content" }), thumbnail_origin).videos;
    for (auto& video : uploads) {
        // The items of a channel page name no creator: they are the channel's own.
        if (video.channel_id.empty()) {
            video.channel_id = channel.id;
            video.channel_seed = channel.id;
            // "Unknown" stands in when the page gave no name, so an upload never shows an empty
            // creator.
            video.channel_name = channel.name.empty() ? std::string("Unknown") : channel.name;
        }
    }
    return std::pair { std::move(channel), std::move(uploads) };
}

BackendResult<std::pair<Playlist, std::vector<Video>>> playlist_answer(JsonValue answer, std::string_view requested_id, std::string_view thumbnail_origin)
{
    // An alert becomes the error only when there is no "contents" object. A page with both is
    // still parsed.
    if (auto alert = alert_text(answer); !alert.empty() && !at(answer, { "contents" }).is_object())
        return backend_error(alert);
    if (!at(answer, { "contents" }).is_object())
        return backend_error("playlist not found");

    // The videos sit in the first tab's first section, in its first item section's list renderer.
    auto list = at(browse_tabs(answer), { 0, "tabRenderer", "content", "sectionListRenderer", "contents", 0, "itemSectionRenderer", "contents", 0,
        "playlistVideoListRenderer", "contents" });
    auto videos = collect_items(list, thumbnail_origin).videos;

    Playlist playlist;
    playlist.id = std::string(requested_id);
    playlist.seed = playlist.id;
    auto header = at(answer, { "header", "playlistHeaderRenderer" });
    auto page_header = at(answer, { "header", "pageHeaderRenderer" });
    // The title is tried in four places in turn: the older header, the page header's pageTitle,
    // the view-model title, then the metadata.
    playlist.title = text_of(at(header, { "title" }));
    if (playlist.title.empty())
        playlist.title = text_of(at(page_header, { "pageTitle" }));
    if (playlist.title.empty())
        playlist.title = text_of(at(page_header, { "content", "pageHeaderViewModel", "title", "dynamicTextViewModel", "text" }));
    if (playlist.title.empty())
        playlist.title = text_of(at(answer, { "metadata", "playlistMetadataRenderer", "title" }));
    auto owner = playlist_owner(answer);
    playlist.channel_name = std::move(owner.name);
    playlist.channel_id = std::move(owner.id);
    if (playlist.channel_name.empty())
        playlist.channel_name = "Unknown";

    auto primary = at(answer, { "sidebar", "playlistSidebarRenderer", "items", 0, "playlistSidebarPrimaryInfoRenderer" });
    playlist.thumbnail_url = best_thumbnail_url(at(primary, { "thumbnailRenderer", "playlistVideoThumbnailRenderer", "thumbnail" }));
    if (playlist.thumbnail_url.empty())
        playlist.thumbnail_url = best_thumbnail_url(at(answer, { "microformat", "microformatDataRenderer", "thumbnail" }));

    // The video count text comes from the sidebar's first stat, else the header's numVideosText.
    // Only when both are empty is the number of collected videos used instead.
    auto count = text_of(at(primary, { "stats", 0 }));
    if (count.empty())
        count = text_of(at(header, { "numVideosText" }));
    playlist.video_count = count.empty() ? videos.size() : parse_count(count);
    // The ids keep the page's order, matching the returned videos one for one.
    for (auto const& video : videos)
        playlist.video_ids.push_back(video.id);
    return std::pair { std::move(playlist), std::move(videos) };
}

}
