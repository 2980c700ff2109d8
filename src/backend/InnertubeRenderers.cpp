/*
 * Turns innertube's item renderers and lockup view models into the model's Video, Playlist and
 * Channel records, and walks a whole answer to gather them. collect and collect_object recurse
 * through the containers that item_key recognizes. collect_member hands each recognized member to
 * one of the readers, which give missing fields their defaults and drop only items without an id.
 * Videos are built in place at the end of items.videos and popped off again when their reader
 * rejects them. The shared SearchItems is also the stop signal: is_full is checked before each
 * member and each array element, so the walk ends at innertube_max_items.
 */
#include "src/backend/InnertubeRenderers.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "src/backend/InnertubeText.h"
#include "src/backend/YtDlpJson.h"

namespace vexa::innertube {

namespace {

// Becomes the channel name whenever a byline or lockup row gives no text, even when it does give
// an id.
constexpr char const* unknown_creator = "Unknown";

// The creator named by a byline: the first run's text and its browse endpoint.
struct Byline {
    std::string id;
    std::string name;
};

// The first of the byline texts whose first run names a creator.
Byline byline_of(std::initializer_list<JsonValue> bylines)
{
    // Bylines are tried in the caller's order. The first one whose first run has either a name or
    // an id wins, even if a later byline would have both.
    for (auto byline_text : bylines) {
        // Only the first run counts; a byline with no runs, or an empty runs array, gives a
        // non-object and is passed over.
        auto run = at(byline_text, { "runs", 0 });
        if (!run.is_object())
            continue;
        JsonValue text, endpoint;
        read_members(run, { { "text", &text }, { "navigationEndpoint", &endpoint } });
        Byline byline;
        byline.name = text_of(text);
        byline.id = std::string(at(endpoint, { "browseEndpoint", "browseId" }).string());
        if (!byline.name.empty() || !byline.id.empty())
            return byline;
    }
    // No byline named anyone: an empty id and name, which set_creator turns into unknown_creator
    // and a cleared avatar.
    return {};
}

bool has_live_badge(JsonValue badges, JsonValue overlays)
{
    // Either signal is enough: a metadata badge styled live-now, or a time-status overlay styled
    // LIVE.
    for (auto badge : array(badges)) {
        if (at(badge, { "metadataBadgeRenderer", "style" }) == "BADGE_STYLE_TYPE_LIVE_NOW")
            return true;
    }
    for (auto overlay : array(overlays)) {
        if (at(overlay, { "thumbnailOverlayTimeStatusRenderer", "style" }) == "LIVE")
            return true;
    }
    return false;
}

// Takes the first length source that is present, in this order: lengthSeconds as a string,
// lengthSeconds as an unsigned number, lengthText, then the first time-status overlay with text. A
// string lengthSeconds is returned even when it parses to 0, so the later sources are not tried
// then.
uint32_t length_of(JsonValue seconds, JsonValue length_text, JsonValue overlays)
{
    if (seconds.is_string())
        return parse_length(seconds.string());
    // Counts too large for 32 bits are clamped, e.g. 5,000,000,000 is stored as 4,294,967,295.
    if (auto count = seconds.unsigned_integer())
        return static_cast<uint32_t>(std::min<uint64_t>(*count, UINT32_MAX));
    if (auto length = text_of(length_text); !length.empty())
        return parse_length(length);
    for (auto overlay : array(overlays)) {
        auto length = text_of(at(overlay, { "thumbnailOverlayTimeStatusRenderer", "text" }));
        if (!length.empty())
            return parse_length(length);
    }
    return 0;
}

// The seed copies the id before the name is moved. The avatar is cleared only when neither id nor
// name is known, so a creator shown as Unknown but with an id keeps its avatar.
void set_creator(Video& video, std::string id, std::string name)
{
    bool named = !id.empty() || !name.empty();
    video.channel_id = std::move(id);
    video.channel_seed = video.channel_id;
    video.channel_name = name.empty() ? std::string(unknown_creator) : std::move(name);
    if (!named)
        video.channel_avatar_url.clear();
}

// Common start of every video reader. The thumbnail is always the standard address built from the
// id, never the renderer's own images, and the category is always Search, whatever container the
// item came from.
void start_video(Video& video, std::string_view id, std::string_view thumbnail_origin)
{
    video.id = std::string(id);
    video.seed = video.id;
    video.thumbnail_url = ytdlp::hq_thumbnail_url(thumbnail_origin, video.id);
    video.category = "Search";
}

// Calls `visit` with each badge text over a lockup's thumbnail (a length, "LIVE" or "25
// videos") until it returns false.
template<typename Visit>
void visit_lockup_badges(JsonValue content_image, Visit&& visit)
{
    JsonValue thumbnail, collection;
    read_members(content_image, { { "thumbnailViewModel", &thumbnail }, { "collectionThumbnailViewModel", &collection } });
    // Video lockups keep their overlays on thumbnailViewModel, and collection lockups keep them on
    // the primary thumbnail of collectionThumbnailViewModel. Both lists are walked, the plain one
    // first.
    for (auto overlays : { thumbnail["overlays"], at(collection, { "primaryThumbnail", "thumbnailViewModel", "overlays" }) }) {
        for (auto overlay : array(overlays)) {
            JsonValue badge_view, bottom_view;
            read_members(overlay, { { "thumbnailOverlayBadgeViewModel", &badge_view }, { "thumbnailBottomOverlayViewModel", &bottom_view } });
            // An overlay may hold badges in either view model; thumbnailBadges are visited before
            // the bottom overlay's badges.
            for (auto badges : { badge_view["thumbnailBadges"], bottom_view["badges"] }) {
                for (auto badge : array(badges)) {
                    // A false return ends the whole walk, not just the current list.
                    if (!visit(text_of(at(badge, { "thumbnailBadgeViewModel", "text" }))))
                        return;
                }
            }
        }
    }
}

// The members of a lockup that its readers use.
struct LockupMembers {
    JsonValue content_id;
    JsonValue content_image;
    JsonValue title;
    JsonValue image;
    JsonValue rows;

    // Any level that is absent leaves the members below it at JsonValue's default, which the
    // readers' accessors then treat as missing.
    explicit LockupMembers(JsonValue lockup)
    {
        JsonValue metadata;
        read_members(lockup, { { "contentId", &content_id }, { "contentImage", &content_image }, { "metadata", &metadata } });
        JsonValue inner_metadata;
        read_members(metadata["lockupMetadataViewModel"], { { "title", &title }, { "image", &image }, { "metadata", &inner_metadata } });
        rows = at(inner_metadata, { "contentMetadataViewModel", "metadataRows" });
    }
};

// The creator is the first part of the first metadata row. Its id comes from the tap command's
// browse endpoint, so a part that is plain text gives a name with an empty id.
Byline lockup_creator(JsonValue rows)
{
    auto part = at(rows, { 0, "metadataParts", 0, "text" });
    Byline creator;
    creator.name = text_of(part);
    creator.id = std::string(at(part, { "commandRuns", 0, "onTap", "innertubeCommand", "browseEndpoint", "browseId" }).string());
    return creator;
}

// The view count and publication text of a playlist entry, which carries them only as its
// "videoInfo": "15M views", " • ", "4 years ago". The parts between the bullets that are not
// blank: the one that counts views, then the first other one.
void read_video_info(JsonValue info, Video& video)
{
    // The bullet is a multi-byte UTF-8 sequence, so the loop skips bullet.size() bytes, not one.
    constexpr std::string_view bullet = "\u2022";
    auto whole = text_of(info);
    std::string_view rest = whole;
    bool counted = false;
    // Each pass takes the text up to the next bullet, or the rest when none is left. For "15M
    // views • 4 years ago", the first part "15M views" contains "view" and sets views, and the
    // second part "4 years ago" sets published.
    while (true) {
        auto end = rest.find(bullet);
        auto part = rest.substr(0, end);
        while (!part.empty() && (part.front() == ' ' || part.front() == '\t'))
            part.remove_prefix(1);
        while (!part.empty() && (part.back() == ' ' || part.back() == '\t'))
            part.remove_suffix(1);
        // Only the first part that mentions views is counted. A later one is handled like any
        // other part and may become published if that is still empty.
        if (!counted && part.find("view") != std::string_view::npos) {
            video.views = parse_count(part);
            counted = true;
        } else if (!part.empty() && video.published.empty()) {
            video.published = std::string(part);
        }
        // The last part has been handled; the loop ends here and nowhere else.
        if (end == std::string_view::npos)
            return;
        rest.remove_prefix(end + bullet.size());
    }
}

// Fills a fresh `video` from a video renderer; false when it has no id.
bool read_video_renderer(JsonValue renderer, std::string_view thumbnail_origin, Video& video)
{
    JsonValue id, title, short_byline, owner_byline, long_byline, channel_thumbnail_renderers, channel_thumbnail, view_count, published,
        length_seconds, length_text, overlays, snippets, description_snippet, badges, video_info;
    read_members(renderer,
        { { "videoId", &id }, { "title", &title }, { "shortBylineText", &short_byline }, { "ownerText", &owner_byline },
            { "longBylineText", &long_byline }, { "channelThumbnailSupportedRenderers", &channel_thumbnail_renderers },
            { "channelThumbnail", &channel_thumbnail }, { "viewCountText", &view_count }, { "publishedTimeText", &published },
            { "lengthSeconds", &length_seconds }, { "lengthText", &length_text }, { "thumbnailOverlays", &overlays },
            { "detailedMetadataSnippets", &snippets }, { "descriptionSnippet", &description_snippet }, { "badges", &badges },
            { "videoInfo", &video_info } });
    // Without a videoId nothing else is read; the caller discards the video it passed in.
    if (id.string().empty())
        return false;
    start_video(video, id.string(), thumbnail_origin);
    video.title = text_of(title);
    // The short byline is preferred, then the owner text, then the long byline.
    auto creator = byline_of({ short_byline, owner_byline, long_byline });
    // The avatar inside channelThumbnailSupportedRenderers is preferred, with channelThumbnail as
    // the fallback.
    auto avatar = best_thumbnail_url(at(channel_thumbnail_renderers, { "channelThumbnailWithLinkRenderer", "thumbnail" }));
    if (avatar.empty())
        avatar = best_thumbnail_url(channel_thumbnail);
    // This must be set before set_creator, which clears it again when no creator is named.
    video.channel_avatar_url = std::move(avatar);
    set_creator(video, std::move(creator.id), std::move(creator.name));
    video.views = parse_count(text_of(view_count));
    video.published = text_of(published);
    // videoInfo is read only when both fields are absent, not merely empty. It then overwrites
    // views if a part mentions views, and sets published only if it is still empty.
    if (view_count.is_missing() && published.is_missing())
        read_video_info(video_info, video);
    video.duration = length_of(length_seconds, length_text, overlays);
    // The first detailed snippet's text wins, and descriptionSnippet is used only when that is
    // empty.
    video.description = text_of(at(snippets, { 0, "snippetText" }));
    if (video.description.empty())
        video.description = text_of(description_snippet);
    video.live = has_live_badge(badges, overlays);
    // A live video reports no length, even if one of the length sources gave one.
    if (video.live)
        video.duration = 0;
    return true;
}

// Fills a fresh `video` from a video lockup; false when it has no id.
bool read_video_lockup(JsonValue lockup, std::string_view thumbnail_origin, Video& video)
{
    LockupMembers members(lockup);
    if (members.content_id.string().empty())
        return false;
    start_video(video, members.content_id.string(), thumbnail_origin);
    video.title = text_of(members.title);
    video.channel_avatar_url = best_thumbnail_url(at(members.image, { "decoratedAvatarViewModel", "avatar", "avatarViewModel", "image" }));
    auto creator = lockup_creator(members.rows);
    set_creator(video, std::move(creator.id), std::move(creator.name));
    // In the second row, the first part is the view count and the second part is the publication
    // text.
    auto second_row = at(members.rows, { 1, "metadataParts" });
    video.views = parse_count(text_of(at(second_row, { 0, "text" })));
    video.published = text_of(at(second_row, { 1, "text" }));
    // The lambda never stops the walk. LIVE marks the video live, and the first badge that parses
    // to a positive length sets the duration, so later lengths are ignored.
    visit_lockup_badges(members.content_image, [&](std::string const& badge) {
        if (badge == "LIVE")
            video.live = true;
        else if (auto seconds = parse_length(badge); seconds > 0 && video.duration == 0)
            video.duration = seconds;
        return true;
    });
    if (video.live)
        video.duration = 0;
    return true;
}

// Declared ahead because collect_member and collect recurse into each other.
void collect(JsonValue node, std::string_view thumbnail_origin, SearchItems& items);

// What a member of a container stands for, by its key.
enum class ItemKey {
    VideoRenderer,
    Lockup,
    ChannelRenderer,
    PlaylistRenderer,
    HoldsContents, // its items are under "contents"
    HoldsContent,  // its item is under "content"
    HoldsItems,    // its items are under "items"
};

// Maps a member's key to its role. Every other key gives nullopt, and collect_object skips it.
std::optional<ItemKey> item_key(std::string_view key)
{
    if (key == "videoRenderer" || key == "compactVideoRenderer" || key == "gridVideoRenderer" || key == "playlistVideoRenderer")
        return ItemKey::VideoRenderer;
    if (key == "lockupViewModel")
        return ItemKey::Lockup;
    if (key == "channelRenderer")
        return ItemKey::ChannelRenderer;
    if (key == "playlistRenderer")
        return ItemKey::PlaylistRenderer;
    if (key == "itemSectionRenderer" || key == "richGridRenderer" || key == "sectionListRenderer" || key == "playlistVideoListRenderer")
        return ItemKey::HoldsContents;
    if (key == "richItemRenderer" || key == "richSectionRenderer" || key == "shelfRenderer")
        return ItemKey::HoldsContent;
    if (key == "expandedShelfContentsRenderer" || key == "verticalListRenderer" || key == "horizontalListRenderer" || key == "gridRenderer")
        return ItemKey::HoldsItems;
    return std::nullopt;
}

struct ItemMember {
    std::string_view key;
    JsonValue value;
    ItemKey kind;
};

// Declared ahead for collect_member's check at its entry.
bool is_full(SearchItems const& items);

void collect_member(ItemMember const& member, std::string_view thumbnail_origin, SearchItems& items)
{
    // Checked before any work, so a container reached at the limit adds nothing and is not walked.
    if (is_full(items))
        return;
    auto value = member.value;
    switch (member.kind) {
    // A rejected renderer is popped at once, so items.videos only ever holds videos that have an
    // id.
    case ItemKey::VideoRenderer:
        // Read in place: a video is large enough for its moves to show.
        if (!read_video_renderer(value, thumbnail_origin, items.videos.emplace_back()))
            items.videos.pop_back();
        break;
    case ItemKey::Lockup:
        // A lockup is read as a playlist only when contentType is one of the two playlist values.
        // Any other type, or none, is read as a video.
        if (auto type = value["contentType"]; type == "LOCKUP_CONTENT_TYPE_PLAYLIST" || type == "PLAYLIST") {
            if (auto playlist = playlist_from_lockup(value))
                items.playlists.push_back(std::move(*playlist));
        } else if (!read_video_lockup(value, thumbnail_origin, items.videos.emplace_back())) {
            items.videos.pop_back();
        }
        break;
    case ItemKey::ChannelRenderer:
        if (auto channel = channel_from_renderer(value))
            items.channels.push_back(std::move(*channel));
        break;
    case ItemKey::PlaylistRenderer:
        if (auto playlist = playlist_from_renderer(value))
            items.playlists.push_back(std::move(*playlist));
        break;
    // Containers recurse into their child, and the is_full checks inside the recursion stop the
    // deeper walks too.
    case ItemKey::HoldsContents:
        collect(value["contents"], thumbnail_origin, items);
        break;
    case ItemKey::HoldsContent:
        collect(value["content"], thumbnail_origin, items);
        break;
    case ItemKey::HoldsItems:
        collect(value["items"], thumbnail_origin, items);
        break;
    }
}

// The known members of an object are read in the order of their keys, and of a repeated key
// only the last one counts: the order and the rule of the reader before this one, which kept
// members sorted. Almost every item object has one known member, which needs neither.
void collect_object(JsonValue node, std::string_view thumbnail_origin, SearchItems& items)
{
    // only keeps the first known member. several is filled, starting with a copy of only, once a
    // second known member appears, so the usual single-member object needs no vector.
    std::optional<ItemMember> only;
    std::vector<ItemMember> several;
    for (auto [key, value] : node.members()) {
        auto kind = item_key(key);
        if (!kind)
            continue;
        ItemMember member { key, value, *kind };
        if (!only) {
            only = member;
            continue;
        }
        if (several.empty())
            several.push_back(*only);
        several.push_back(member);
    }
    if (several.empty()) {
        if (only)
            collect_member(*only, thumbnail_origin, items);
        return;
    }
    // stable_sort keeps members with equal keys in document order, so the last copy of a repeated
    // key ends its run.
    std::stable_sort(several.begin(), several.end(), [](ItemMember const& a, ItemMember const& b) { return a.key < b.key; });
    for (size_t index = 0; index < several.size(); ++index) {
        // Skips each member whose successor has the same key. For example, keys b, a, b sort to a,
        // b, b, and only a and the second b are collected.
        if (index + 1 < several.size() && several[index + 1].key == several[index].key)
            continue;
        collect_member(several[index], thumbnail_origin, items);
    }
}

// All three kinds count together: 150 videos, 40 playlists and 10 channels make 200, and nothing
// more is added.
bool is_full(SearchItems const& items)
{
    return items.videos.size() + items.playlists.size() + items.channels.size() >= innertube_max_items;
}

// Arrays are walked element by element and objects go to collect_object; strings, numbers and
// other scalars are ignored.
void collect(JsonValue node, std::string_view thumbnail_origin, SearchItems& items)
{
    // No room is made from the number of elements: a list holds what its sender put there, and
    // most of it may be no item at all. The walk ends once the answer gave all it may.
    if (node.is_array()) {
        for (auto element : node.elements()) {
            // The check comes before each element, so a long array stops as soon as the limit is
            // reached.
            if (is_full(items))
                return;
            collect(element, thumbnail_origin, items);
        }
    } else if (node.is_object()) {
        collect_object(node, thumbnail_origin, items);
    }
}

}

bool verified_badge(JsonValue badges)
{
    for (auto badge : array(badges)) {
        auto style = at(badge, { "metadataBadgeRenderer", "style" });
        // Either the verified style or the verified-artist style counts.
        if (style == "BADGE_STYLE_TYPE_VERIFIED" || style == "BADGE_STYLE_TYPE_VERIFIED_ARTIST")
            return true;
    }
    return false;
}

// Reads into a local Video and returns it only when the reader found an id.
std::optional<Video> video_from_renderer(JsonValue renderer, std::string_view thumbnail_origin)
{
    Video video;
    if (!read_video_renderer(renderer, thumbnail_origin, video))
        return std::nullopt;
    return video;
}

// Reads into a local Video and returns it only when the reader found an id, as with renderers.
std::optional<Video> video_from_lockup(JsonValue lockup, std::string_view thumbnail_origin)
{
    Video video;
    if (!read_video_lockup(lockup, thumbnail_origin, video))
        return std::nullopt;
    return video;
}

// Uses the same lockup layout as videos, but the thumbnail is the collection's primary image
// rather than an address built from the id.
std::optional<Playlist> playlist_from_lockup(JsonValue lockup)
{
    LockupMembers members(lockup);
    if (members.content_id.string().empty())
        return std::nullopt;
    Playlist playlist;
    playlist.id = std::string(members.content_id.string());
    playlist.seed = playlist.id;
    playlist.title = text_of(members.title);
    auto creator = lockup_creator(members.rows);
    playlist.channel_id = std::move(creator.id);
    // The channel id is kept even when the name falls back to unknown_creator.
    playlist.channel_name = creator.name.empty() ? std::string(unknown_creator) : std::move(creator.name);
    playlist.thumbnail_url = best_thumbnail_url(at(members.content_image, { "collectionThumbnailViewModel", "primaryThumbnail", "thumbnailViewModel", "image" }));
    // Badges without "video" are passed over. The first one that contains it, such as "25 videos",
    // sets video_count and ends the walk.
    visit_lockup_badges(members.content_image, [&](std::string const& badge) {
        if (badge.find("video") == std::string::npos)
            return true;
        playlist.video_count = parse_count(badge);
        return false;
    });
    return playlist;
}

std::optional<Playlist> playlist_from_renderer(JsonValue renderer)
{
    JsonValue id, title, short_byline, owner_byline, long_byline, thumbnails, thumbnail, video_count, short_video_count;
    read_members(renderer,
        { { "playlistId", &id }, { "title", &title }, { "shortBylineText", &short_byline }, { "ownerText", &owner_byline },
            { "longBylineText", &long_byline }, { "thumbnails", &thumbnails }, { "thumbnail", &thumbnail }, { "videoCount", &video_count },
            { "videoCountShortText", &short_video_count } });
    if (id.string().empty())
        return std::nullopt;
    Playlist playlist;
    playlist.id = std::string(id.string());
    playlist.seed = playlist.id;
    playlist.title = text_of(title);
    auto owner = byline_of({ short_byline, owner_byline, long_byline });
    playlist.channel_id = std::move(owner.id);
    playlist.channel_name = owner.name.empty() ? std::string(unknown_creator) : std::move(owner.name);
    // The first entry of thumbnails is preferred, with thumbnail as the fallback.
    playlist.thumbnail_url = best_thumbnail_url(thumbnails.element_at(0));
    if (playlist.thumbnail_url.empty())
        playlist.thumbnail_url = best_thumbnail_url(thumbnail);
    // The full videoCount text is preferred, and the short text is used only when that is empty.
    auto count = text_of(video_count);
    if (count.empty())
        count = text_of(short_video_count);
    playlist.video_count = parse_count(count);
    return playlist;
}

std::optional<Channel> channel_from_renderer(JsonValue renderer)
{
    JsonValue id, title, thumbnail, description, owner_badges, subscriber_count, video_count, endpoint;
    read_members(renderer,
        { { "channelId", &id }, { "title", &title }, { "thumbnail", &thumbnail }, { "descriptionSnippet", &description },
            { "ownerBadges", &owner_badges }, { "subscriberCountText", &subscriber_count }, { "videoCountText", &video_count },
            { "navigationEndpoint", &endpoint } });
    if (id.string().empty())
        return std::nullopt;
    Channel channel;
    channel.id = std::string(id.string());
    channel.seed = channel.id;
    channel.name = text_of(title);
    channel.avatar_url = best_thumbnail_url(thumbnail);
    channel.description = text_of(description);
    channel.verified = verified_badge(owner_badges);
    // The current shape shows the handle where the subscriber count was, and moves the count
    // to where the video count was.
    auto subscribers = text_of(subscriber_count);
    // A subscriber text starting with @ is the handle. In that case the subscriber count is read
    // from the video-count text instead.
    if (subscribers.starts_with('@')) {
        channel.handle = subscribers;
        channel.subscribers = parse_count(text_of(video_count));
    } else {
        channel.subscribers = parse_count(subscribers);
    }
    // The handle comes from, in order: the @ text above, the canonicalBaseUrl without its leading
    // slash ("/@name" gives "@name"), and finally the channel id. The id is never empty here, so
    // neither is the handle.
    if (channel.handle.empty()) {
        auto base = at(endpoint, { "browseEndpoint", "canonicalBaseUrl" }).string();
        if (base.starts_with("/@"))
            channel.handle = std::string(base.substr(1));
    }
    if (channel.handle.empty())
        channel.handle = channel.id;
    return channel;
}

// Each call starts a fresh SearchItems, so the limit counts from zero for every answer.
SearchItems collect_items(JsonValue root, std::string_view thumbnail_origin)
{
    SearchItems items;
    collect(root, thumbnail_origin, items);
    return items;
}

}
