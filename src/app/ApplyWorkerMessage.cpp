/*
 * Turns a batch of worker messages into model updates and a record of what the application must
 * still do. apply_worker_messages builds one BatchApplier per batch. The applier sends each
 * message, by its variant type, to an on() overload and gathers an AppliedWorkerMessages. Video
 * and creator updates go through a ModelIndex that is built once per batch. Segments and branding
 * for a video not yet known are parked in the caller's WorkerApplyState and applied when that
 * video's record arrives, in this batch or a later one. tell_not_played and apply_request_refusal
 * are called from outside to show failures on the model.
 */
#include "src/app/ApplyWorkerMessage.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "kaso/platform/Http.h"
#include "kaso/platform/Log.h"
#include "src/app/FetchWorker.h"
#include "src/model/ModelIndex.h"
#include "src/model/Text.h"

namespace vexa {

namespace msg = worker_message;

// Returns the existing entry for the video, or appends a new one. The oldest entry is dropped only
// when a new video is added to a full list: with 16 entries a seventeenth id evicts the first,
// while updating one of the 16 evicts nothing.
PendingEnrichment::Entry& PendingEnrichment::ensure(std::string const& video_id)
{
    auto found = std::ranges::find(entries, video_id, &Entry::video_id);
    if (found != entries.end())
        return *found;
    if (entries.size() >= capacity)
        entries.pop_front();
    Entry entry;
    entry.video_id = video_id;
    entries.push_back(std::move(entry));
    return entries.back();
}

// Only what arrived is copied. Segments are copied when present. For branding, the title is copied
// only when one was given, while the thumbnail flag is set either way. The entry is then erased,
// so a later record of the same video gets nothing twice.
void PendingEnrichment::apply_to(Video& video)
{
    auto found = std::ranges::find(entries, video.id, &Entry::video_id);
    if (found == entries.end())
        return;
    if (found->segments)
        video.sponsor = std::move(*found->segments);
    if (found->has_branding) {
        if (found->title)
            video.dearrow_title = std::move(found->title);
        video.dearrow_thumb = found->thumbnail_present;
    }
    entries.erase(found);
}

namespace {

// Lives for one batch. It holds the model and the cross-batch state by reference, along with the
// index built on demand and the output gathered so far, which take() hands over.
class BatchApplier {
public:
    BatchApplier(VexaModel& model, WorkerApplyState& state, bool live)
        : m_model(model)
        , m_state(state)
        , m_live(live)
    {
    }

    void apply(WorkerMessage message) { std::visit([&](auto& m) { on(m); }, message); }
    AppliedWorkerMessages take() { return std::move(m_out); }

private:
    void changed() { m_out.changed = true; }

    // Every lookup and update of videos and creators goes through the index, made on first need
    // and kept for the batch: an answer of hundreds of videos costs the same on a model of any size.
    ModelIndex& index()
    {
        if (!m_index)
            m_index.emplace(m_model);
        return *m_index;
    }

    void apply_pending(std::string const& video_id)
    {
        // Checking for parked entries first avoids building the index when there is nothing to
        // apply.
        if (m_state.pending.entries.empty())
            return;
        if (auto* video = index().video(video_id))
            m_state.pending.apply_to(*video);
    }

    // A record of a video: a duration of 0 keeps the one already known, and enrichment kept
    // for it is applied.
    void adopt_video(Video video)
    {
        // Example: a known video of 640 seconds listed again with duration 0 keeps 640, while a
        // nonzero incoming duration replaces it.
        if (video.duration == 0) {
            if (auto const* known = index().video(video.id))
                video.duration = known->duration;
        }
        // The id is copied before the record is moved into the index, since apply_pending needs it
        // afterwards.
        auto id = video.id;
        index().upsert_video(std::move(video));
        apply_pending(id);
    }

    // The creator of a listed video, then the video.
    void adopt_listed_video(Video video)
    {
        // The creator is ensured first, so the video's channel exists before its avatar is filled
        // and the video is stored.
        index().ensure_channel(video.channel_id, video.channel_name);
        index().fill_channel_avatar(video.channel_id, video.channel_name, video.channel_avatar_url);
        adopt_video(std::move(video));
    }

    void on(msg::Segments& m)
    {
        if (auto* video = index().video(m.video_id)) {
            video->sponsor = std::move(m.segments);
            changed();
            return;
        }
        // For an unknown video the segments are parked and no change is reported, since nothing on
        // screen differs yet.
        m_state.pending.ensure(m.video_id).segments = std::move(m.segments);
    }

    void on(msg::Branding& m)
    {
        if (auto* video = index().video(m.video_id)) {
            if (m.title)
                video->dearrow_title = m.title;
            // A present but empty URL still sets the thumbnail flag; only a non-empty URL is
            // stored in the thumbnail map below.
            video->dearrow_thumb = m.thumbnail_url.has_value();
            changed();
        } else {
            auto& entry = m_state.pending.ensure(m.video_id);
            entry.has_branding = true;
            if (m.title)
                entry.title = m.title;
            entry.thumbnail_present = m.thumbnail_url.has_value();
        }
        // The thumbnail is stored by video id whether or not the video is known yet.
        if (m.thumbnail_url && !m.thumbnail_url->empty()) {
            m_model.dearrow_thumbnails.insert_or_assign(m.video_id, std::move(*m.thumbnail_url));
            changed();
        }
    }

    void on(msg::Dislikes& m)
    {
        m_model.dislikes.insert_or_assign(m.video_id, m.count);
        changed();
    }

    void on(msg::SearchResults& m)
    {
        m_model.searching = false;
        m_model.search_error.reset();

        // Ids are collected before the records are moved into the index, which keeps the worker's
        // order for the result lists; playlists and channels are handled the same way.
        std::vector<std::string> video_ids;
        for (auto const& video : m.videos)
            video_ids.push_back(video.id);
        for (auto& video : m.videos)
            adopt_listed_video(std::move(video));

        std::vector<std::string> playlist_ids;
        for (auto const& playlist : m.playlists)
            playlist_ids.push_back(playlist.id);
        for (auto& playlist : m.playlists) {
            index().ensure_channel(playlist.channel_id, playlist.channel_name);
            m_model.upsert_playlist(std::move(playlist));
        }

        std::vector<std::string> channel_ids;
        for (auto const& channel : m.channels)
            channel_ids.push_back(channel.id);
        for (auto& incoming : m.channels) {
            index().fill_channel_avatar(incoming.id, incoming.name, incoming.avatar_url);
            auto* known = index().channel(incoming.id);
            if (!known) {
                index().append_channel(std::move(incoming));
                continue;
            }
            // A known creator keeps what it already has. Only an empty avatar, a subscriber count
            // of 0, or a handle still equal to its id is filled from the result. The verified mark
            // can be gained but never lost.
            if (known->avatar_url.empty())
                known->avatar_url = incoming.avatar_url;
            if (known->subscribers == 0)
                known->subscribers = incoming.subscribers;
            if (known->handle == known->id && !incoming.handle.empty())
                known->handle = incoming.handle;
            known->verified = known->verified || incoming.verified;
        }
        index().share_avatars_by_name();

        m_model.search_query = m.query;
        m_model.search_video_ids = std::move(video_ids);
        m_model.search_playlist_ids = std::move(playlist_ids);
        m_model.search_channel_ids = std::move(channel_ids);
        // The route is offered only while the Search page is on screen and its text still matches.
        // Results of an older query update the lists without navigating.
        if (m_model.route.is(RouteKind::Search) && m.query == m_model.search_text)
            m_out.search_route = Route::search(m.query);

        // The creators of the first results that have no avatar yet, at most six.
        constexpr size_t max_lookups = 6;
        std::set<std::string> taken;
        // Walks the results in order, skipping unknown videos, empty channel ids, repeats and
        // creators that already have an avatar. Example: creators A, A, B (with an avatar), C give
        // the lookups A then C; a seventh distinct creator is never asked for.
        for (auto const& id : m_model.search_video_ids) {
            if (taken.size() >= max_lookups)
                break;
            auto const* video = index().video(id);
            if (!video || video->channel_id.empty() || taken.contains(video->channel_id))
                continue;
            auto const* known = index().channel(video->channel_id);
            if (known && !known->avatar_url.empty())
                continue;
            taken.insert(video->channel_id);
            m_out.channel_lookups.push_back(video->channel_id);
        }
        changed();
    }

    void on(msg::PlaylistLoaded& m)
    {
        for (auto& video : m.videos) {
            // Unlike listed videos, a playlist video's avatar is set rather than only filled. The
            // playlist's own creator is ensured after its videos.
            index().ensure_channel(video.channel_id, video.channel_name);
            index().set_channel_avatar(video.channel_id, video.channel_avatar_url);
            adopt_video(std::move(video));
        }
        index().ensure_channel(m.playlist.channel_id, m.playlist.channel_name);
        m_model.upsert_playlist(std::move(m.playlist));
        changed();
    }

    void on(msg::Feed& m)
    {
        // The feed replaces the known videos, but the video on the Watch page keeps its record.
        std::optional<Video> watched;
        // A copy is taken before replace_feed, which replaces the known videos.
        if (m_model.route.is(RouteKind::Watch)) {
            if (auto const* video = index().video(m_model.route.text))
                watched = *video;
        }
        // Zero durations are filled from the old records before the replacement, while the index
        // still holds them.
        for (auto& video : m.videos) {
            if (video.duration != 0)
                continue;
            if (auto const* known = index().video(video.id))
                video.duration = known->duration;
        }
        index().replace_feed(std::move(m.videos), "live (rustypipe)");
        // If the feed also lists the watched video, the kept record goes back into its slot and
        // the feed's record is then passed to upsert_video on top of it. Otherwise the kept record
        // is added.
        if (watched) {
            if (auto* fresh = index().video(watched->id)) {
                Video incoming = std::move(*fresh);
                *fresh = std::move(*watched);
                index().upsert_video(std::move(incoming));
            } else {
                index().upsert_video(std::move(*watched));
            }
        }
        // Pending entries are tried on every model video, since one feed can bring records for
        // many parked videos at once.
        if (!m_state.pending.entries.empty()) {
            for (auto& video : m_model.videos)
                m_state.pending.apply_to(video);
        }
        m_model.feed_loading = false;
        m_model.feed_error.reset();
        changed();
    }

    void on(msg::Related& m)
    {
        // Both ids are copied before the video is moved into the index.
        auto video_id = m.video.id;
        auto channel_id = m.video.channel_id;
        adopt_listed_video(std::move(m.video));
        if (!channel_id.empty()) {
            auto const* known = index().channel(channel_id);
            // A lookup is asked for the main video's creator when it is unknown, has no avatar, or
            // has 0 subscribers.
            if (!known || known->avatar_url.empty() || known->subscribers == 0)
                m_out.channel_lookups.push_back(channel_id);
        }
        std::vector<std::string> related_ids;
        for (auto const& video : m.related)
            related_ids.push_back(video.id);
        for (auto& video : m.related)
            adopt_listed_video(std::move(video));
        index().share_avatars_by_name();
        // An empty related list leaves the previous related_for and related_ids in place.
        if (!related_ids.empty()) {
            m_model.related_for = std::move(video_id);
            m_model.related_ids = std::move(related_ids);
        }
        changed();
    }

    void on(msg::Comments& m)
    {
        if (auto* video = index().video(m.video_id)) {
            video->comments = std::move(m.comments);
            changed();
        }
    }

    void on(msg::ChannelLoaded& m)
    {
        index().fill_channel_avatar(m.channel.id, m.channel.name, m.channel.avatar_url);
        index().upsert_channel(std::move(m.channel));
        for (auto& video : m.uploads)
            adopt_listed_video(std::move(video));
        index().share_avatars_by_name();
        changed();
    }

    void on(msg::Status& m)
    {
        // Any non-live status whose label contains "offline", in any letter case, ends both
        // loading states. This happens even when the status itself is then ignored below.
        if (!m.live && text::lowercase(m.label).find("offline") != std::string::npos) {
            m_model.feed_loading = false;
            m_model.searching = false;
        }
        // The worker's start-up "connecting…" promises a catalogue that only the live
        // application ever asks for. A non-live application keeps its own status instead, or its
        // top bar would show the connection as pending for ever.
        if (!m_live && !m.live && m.label == msg::connecting_label)
            return;
        // Repeating the current status reports no change.
        if (m.label != m_model.status_label || m.live != m_model.status_live) {
            m_model.status_label = std::move(m.label);
            m_model.status_live = m.live;
            changed();
        }
    }

    void on(msg::Stream& m)
    {
        // A stream for any video other than the one on the Watch page is dropped.
        if (!m_model.route.is(RouteKind::Watch) || m_model.route.text != m.video_id)
            return;
        if (!kaso::platform::is_http_url(m.url)) {
            kaso::log::target("vexa::app")->warn("dropped a stream address that is not http or https url={}", kaso::debug_text(m.url));
            return;
        }
        StreamToOpen open;
        open.video_id = m.video_id;
        open.url = std::move(m.url);
        open.quality = std::move(m.quality);
        open.has_audio = m.has_audio;
        if (auto const* video = index().video(m.video_id)) {
            NowPlaying record;
            record.video_id = video->id;
            // The DeArrow title is used only when both settings are on and a title is known;
            // otherwise the video's own title is used.
            bool replaced = m_model.settings.dearrow && m_model.settings.dearrow_titles && video->dearrow_title;
            record.title = replaced ? *video->dearrow_title : video->title;
            record.artist = video->channel_name;
            record.art_url = video->thumbnail_url;
            open.now_playing = std::move(record);
        }
        // Asked for only in the live application, and only until the state records the controls as
        // enabled.
        open.enable_media_controls = m_live && !m_state.media_controls_enabled;
        m_model.playing = true;
        // A failure shown for a different video stays.
        if (m_model.playback_failure && m_model.playback_failure->video_id == m.video_id)
            m_model.playback_failure.reset();
        kaso::log::target("vexa::app")->debug("stream loaded into player quality={} has_audio={}", kaso::debug_text(open.quality), open.has_audio);
        // A later stream in the same batch replaces this one.
        m_out.stream = std::move(open);
        changed();
    }

    void on(msg::Note& m) { kaso::log::target("vexa::app")->debug("vexa worker note note={}", kaso::debug_text(m.text)); }

    // Only the Watch page of the video is told: another page asks for no stream.
    void on(msg::StreamFailed& m)
    {
        kaso::log::target("vexa::app")->info("stream failed video_id={} reason={}", kaso::debug_text(m.video_id), kaso::debug_text(m.reason));
        if (!m_model.route.is(RouteKind::Watch) || m_model.route.text != m.video_id)
            return;
        tell_not_played(m_model, m.video_id, m.reason);
        m_out.stream_failed = std::move(m.video_id);
        changed();
    }

    // The search on screen ends. Its page shows the failure only in the live application and only
    // when nothing the model holds answers the query: a catalogue that matches is shown instead.
    void on(msg::SearchFailed& m)
    {
        kaso::log::target("vexa::app")->info("search failed query={} reason={}", kaso::debug_text(m.query), kaso::debug_text(m.reason));
        // A failure for any query other than the current search text changes nothing.
        if (m.query != m_model.search_text)
            return;
        m_model.searching = false;
        bool answered = !m_model.search_results(m.query).empty() || !m_model.search_playlists(m.query).empty()
            || !m_model.search_channels(m.query).empty();
        if (m_live && !answered)
            m_model.search_error = std::move(m.reason);
        changed();
    }

    VexaModel& m_model;
    WorkerApplyState& m_state;
    bool m_live { false };
    std::optional<ModelIndex> m_index;
    AppliedWorkerMessages m_out;
};

}

AppliedWorkerMessages apply_worker_messages(VexaModel& model, std::vector<WorkerMessage> messages, WorkerApplyState& state, bool live)
{
    BatchApplier applier(model, state, live);
    // Messages are applied in order, so one message can build on an earlier one in the same batch,
    // such as branding that follows its video's record.
    for (auto& message : messages)
        applier.apply(std::move(message));
    return applier.take();
}

void tell_not_played(VexaModel& model, std::string video_id, std::string_view reason)
{
    // Trailing dots and spaces are stripped so the sentence ends with a single period. Example:
    // the reason "timed out. " gives "This video could not be played: timed out.", while an empty
    // reason or one made only of dots and spaces gives the plain sentence.
    while (reason.ends_with('.') || reason.ends_with(' '))
        reason.remove_suffix(1);
    auto notice = reason.empty() ? std::string("This video could not be played.") : fmt::format("This video could not be played: {}.", reason);
    model.playback_failure = PlaybackFailure { std::move(video_id), std::move(notice) };
    model.playing = false;
}

void apply_request_refusal(VexaModel& model, WorkerRequest const& refused)
{
    switch (refused.kind) {
    case WorkerRequest::Kind::Search:
        // A refused search touches the model only when it is still the search on screen.
        if (refused.text == model.search_text) {
            model.searching = false;
            model.search_error = request_refused_notice;
        }
        return;
    case WorkerRequest::Kind::Trending:
        model.feed_loading = false;
        model.feed_error = request_refused_notice;
        return;
    // Refused as it is asked for: told on the page the user just went to (a channel's, a
    // playlist's, a video's).
    default: model.tell(request_refused_notice); return;
    }
}

}
