/*
 * Keeps the model's collections current as new data arrives, and records the user's own actions.
 * Videos, channels and playlists are upserted by id: an unknown id is appended, and a known one is
 * overwritten by the incoming copy, except for a few fields that the incoming copy leaves empty.
 * Avatars are only ever filled where a channel has none, by id, by normalized name, or by sharing
 * among channels with the same name. Likes and subscriptions are toggled. History and the three
 * notice lists are pushed newest-first and trimmed to their limits, and tell picks a notice list
 * from the current route.
 */
#include "src/model/VexaModel.h"

#include <algorithm>
#include <utility>

#include "src/model/Formatting.h"
#include "src/model/ModelIndex.h"

namespace vexa {

// incoming is taken by value, so the kept fields can be moved out of known into it before known is
// overwritten. dearrow_title is tested for presence rather than emptiness.
void merge_video(Video& known, Video incoming)
{
    // A partial answer (say, a listing without segments or comments) keeps what we already had.
    if (incoming.sponsor.empty())
        incoming.sponsor = std::move(known.sponsor);
    if (incoming.comments.empty())
        incoming.comments = std::move(known.comments);
    if (!incoming.dearrow_title)
        incoming.dearrow_title = std::move(known.dearrow_title);
    if (incoming.thumbnail_url.empty())
        incoming.thumbnail_url = std::move(known.thumbnail_url);
    // Every other field comes from incoming, even when it is empty or zero.
    known = std::move(incoming);
}

// Same rule as merge_video, for the two picture URLs only. A stored name, handle or subscriber
// count is replaced even by an empty one.
void merge_channel(Channel& known, Channel incoming)
{
    if (incoming.avatar_url.empty())
        incoming.avatar_url = std::move(known.avatar_url);
    if (incoming.banner_url.empty())
        incoming.banner_url = std::move(known.banner_url);
    known = std::move(incoming);
}

// A placeholder known only by id and name. Handle and seed fall back to the id, and because
// creator_card hides a handle equal to the id, a stub shows no handle.
Channel channel_stub(std::string_view channel_id, std::string_view name)
{
    Channel stub;
    stub.id = std::string(channel_id);
    stub.name = std::string(name);
    stub.handle = stub.id;
    stub.seed = stub.id;
    return stub;
}

void VexaModel::upsert_video(Video incoming)
{
    // When the id is new the video is appended as it is, so a first partial answer stays partial
    // until a fuller one is merged into it.
    if (auto* known = video(incoming.id))
        merge_video(*known, std::move(incoming));
    else
        videos.push_back(std::move(incoming));
}

void VexaModel::upsert_channel(Channel incoming)
{
    if (auto* known = channel(incoming.id))
        merge_channel(*known, std::move(incoming));
    else
        channels.push_back(std::move(incoming));
}

void VexaModel::upsert_playlist(Playlist incoming)
{
    auto* known = playlist(incoming.id);
    if (!known) {
        playlists.push_back(std::move(incoming));
        return;
    }
    // Only the video list survives from the stored playlist. Title, thumbnail and count always
    // come from incoming.
    if (incoming.video_ids.empty())
        incoming.video_ids = std::move(known->video_ids);
    *known = std::move(incoming);
}

void VexaModel::ensure_channel(std::string_view channel_id, std::string_view name)
{
    // Adds a stub only for a non-empty, unknown id, so repeated calls never duplicate a channel
    // and never overwrite a real one.
    if (channel_id.empty() || channel(channel_id))
        return;
    channels.push_back(channel_stub(channel_id, name));
}

void set_missing_avatar(Channel* known, std::string_view url)
{
    // Sets the avatar only when the channel exists, the url is non-empty and no avatar is stored
    // yet. An existing avatar is never replaced.
    if (known && !url.empty() && known->avatar_url.empty())
        known->avatar_url = std::string(url);
}

void VexaModel::set_channel_avatar(std::string_view channel_id, std::string_view url)
{
    if (!channel_id.empty())
        set_missing_avatar(channel(channel_id), url);
}

// Unlike set_channel_avatar, this can fill several channels: every channel without an avatar whose
// id matches, or whose normalized name equals the given one, gets the url. It returns whether any
// channel changed. An empty id or name never matches, so with both empty nothing changes.
bool VexaModel::fill_channel_avatar(std::string_view channel_id, std::string_view name, std::string_view url)
{
    if (url.empty())
        return false;
    auto normalized = normalized_name(name);
    bool changed = false;
    for (auto& candidate : channels) {
        if (!candidate.avatar_url.empty())
            continue;
        bool same_id = !channel_id.empty() && candidate.id == channel_id;
        bool same_name = !normalized.empty() && normalized_name(candidate.name) == normalized;
        if (same_id || same_name) {
            candidate.avatar_url = std::string(url);
            changed = true;
        }
    }
    return changed;
}

void VexaModel::share_avatars_by_name()
{
    // A blank name says nothing about who the creator is, so it never shares an avatar.
    std::map<std::string, std::string> avatar_by_name;
    // First pass: when several channels with avatars share a name, insert_or_assign leaves the
    // last of them in list order as the one shared.
    for (auto const& candidate : channels) {
        if (candidate.avatar_url.empty())
            continue;
        auto name = normalized_name(candidate.name);
        if (!name.empty())
            avatar_by_name.insert_or_assign(std::move(name), candidate.avatar_url);
    }
    // Second pass: each channel still without an avatar takes its name's entry.
    for (auto& candidate : channels) {
        if (!candidate.avatar_url.empty())
            continue;
        auto shared = avatar_by_name.find(normalized_name(candidate.name));
        if (shared != avatar_by_name.end())
            candidate.avatar_url = shared->second;
    }
}

void VexaModel::replace_feed(std::vector<Video> feed, std::string status)
{
    // A ModelIndex is built over this model just for this one call.
    ModelIndex(*this).replace_feed(std::move(feed), std::move(status));
}

void VexaModel::toggle_like(std::string_view video_id)
{
    // A linear search: a liked id is removed, and an unliked one is appended at the end.
    auto found = std::ranges::find(liked_videos, video_id);
    if (found != liked_videos.end())
        liked_videos.erase(found);
    else
        liked_videos.emplace_back(video_id);
}

void VexaModel::toggle_subscription(std::string_view channel_id)
{
    auto const* known = channel(channel_id);
    // An entry matches when subscription_names accepts it for this id and the known channel, which
    // is null when the channel is unknown. Only the first match is removed. With no match, the raw
    // id is appended.
    auto found = std::ranges::find_if(subscriptions, [&](std::string const& entry) {
        return subscription_names(entry, channel_id, known);
    });
    if (found != subscriptions.end())
        subscriptions.erase(found);
    else
        subscriptions.emplace_back(channel_id);
}

void VexaModel::record_history(std::string_view video_id)
{
    // Copied first: the id may point into the list that is about to change.
    std::string recorded(video_id);
    // Erasing before inserting keeps each id once and moves a re-watched video to the front. For
    // example, [b, a, c] with a recorded becomes [a, b, c]. The trim then drops the oldest entries
    // beyond max_history.
    std::erase(history, recorded);
    history.insert(history.begin(), std::move(recorded));
    if (history.size() > max_history)
        history.resize(max_history);
}

void VexaModel::rebuild_history(std::map<std::string, uint64_t> const& watched_at_ms)
{
    // The views point into the map's keys and are copied into strings when pushed to history.
    std::vector<std::pair<uint64_t, std::string_view>> entries;
    entries.reserve(watched_at_ms.size());
    for (auto const& [video_id, watched_at] : watched_at_ms)
        entries.emplace_back(watched_at, video_id);
    // Newest watch time comes first, and equal times fall back to id order. For example, {a:5,
    // x:5, y:9} becomes [y, a, x].
    std::ranges::sort(entries, [](auto const& a, auto const& b) {
        if (a.first != b.first)
            return a.first > b.first;
        return a.second < b.second;
    });
    if (entries.size() > max_history)
        entries.resize(max_history);
    // History is replaced entirely, so ids absent from the map are dropped.
    history.clear();
    for (auto const& entry : entries)
        history.emplace_back(entry.second);
}

void VexaModel::push_notice(std::string notice)
{
    // newest_notice takes a copy before notice is moved into the list. Unlike the page and device
    // lists, this list keeps duplicates.
    newest_notice = notice;
    notices.insert(notices.begin(), std::move(notice));
    if (notices.size() > max_notices)
        notices.resize(max_notices);
}

void VexaModel::push_page_notice(Route page, std::string text)
{
    // A repeat of the same text on the same page is removed first, so it reappears only once, at
    // the front. The comparison runs before text is moved.
    std::erase_if(page_notices, [&](PageNotice const& shown) { return shown.page == page && shown.text == text; });
    newest_notice = text;
    page_notices.insert(page_notices.begin(), PageNotice { std::move(page), std::move(text) });
    if (page_notices.size() > max_notices)
        page_notices.resize(max_notices);
}

void VexaModel::push_device_notice(std::string notice)
{
    // An equal notice is removed first, so each text appears once, with the newest at the front.
    std::erase(device_notices, notice);
    newest_notice = notice;
    device_notices.insert(device_notices.begin(), std::move(notice));
    if (device_notices.size() > max_notices)
        device_notices.resize(max_notices);
}

void VexaModel::tell(std::string notice)
{
    // On the watch page the message joins the general list. Anywhere else it is tied to the
    // current route, so it appears only on that page.
    if (route.is(RouteKind::Watch))
        push_notice(std::move(notice));
    else
        push_page_notice(route, std::move(notice));
}

bool VexaModel::drop_page_notices(Route const& page)
{
    // Returns true when at least one notice of that page was removed.
    return std::erase_if(page_notices, [&](PageNotice const& shown) { return shown.page == page; }) > 0;
}

std::vector<std::string> VexaModel::page_notices_for(Route const& page) const
{
    std::vector<std::string> texts;
    // Keeps list order, so the page's newest notice comes first.
    for (auto const& notice : page_notices) {
        if (notice.page == page)
            texts.push_back(notice.text);
    }
    return texts;
}

std::vector<std::string> VexaModel::notices_on(Route const& page) const
{
    std::vector<std::string> texts;
    // The library notice leads, on its first page and on Home, Settings and Watch. The page's own
    // notices follow it.
    if (library_notice
        && (page == library_notice->first_page || page.is(RouteKind::Home) || page.is(RouteKind::Settings) || page.is(RouteKind::Watch)))
        texts.push_back(library_notice->text);
    for (auto& text : page_notices_for(page))
        texts.push_back(std::move(text));
    return texts;
}

}
