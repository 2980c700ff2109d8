/*
 * Turns model data into clickable cards and rows for videos, playlists and creators. Each builder
 * looks up what it needs in VexaModel (display title, thumbnail, channel, history). It attaches an
 * action that is queued when the card is activated, an id built from the item's id, and a label.
 * Scale chooses between a layout with an avatar and separate text lines and a larger one that
 * hands the text to LargeVideoMeta. The helpers at the end format the meta and subscriber text and
 * pick a channel's avatar URL.
 */
#include "src/screens/Cards.h"

#include <fmt/format.h>

#include "kaso/ui/format/Format.h"
#include "src/model/Formatting.h"
#include "src/model/Text.h"
#include "src/screens/Buttons.h"
#include "src/screens/Builders.h"
#include "src/widgets/LargeVideoMeta.h"
#include "src/widgets/Thumbnail.h"

namespace vexa {

using namespace kaso::ui;

namespace {

// The watched share shown on the card of the most recently watched video.
constexpr float recent_progress = 0.35f;
// The icon of a verified creator and of playlists.
constexpr Icon verified_icon = Icon::Verified;
constexpr Icon list_icon = Icon::List;

// Every video thumbnail goes through here. The image comes from thumbnail_for rather than straight
// from the video, and the duration and live flag are passed to the thumbnail.
Thumbnail video_thumbnail(VexaModel const& model, ImageStoreHandle const& images, Video const& video, float height)
{
    return Thumbnail(video.seed, video.duration).height(height).with_image(images, model.thumbnail_for(video)).live(video.live);
}

}

Flex video_card(VexaModel const& model, Theme const& theme, float scale, OperationQueueHandle const& queue, ImageStoreHandle const& images,
    Video const& video)
{
    auto const& title = model.display_title(video);
    auto thumbnail = video_thumbnail(model, images, video, 169);
    // Only the card of history's front entry gets the fixed progress share. With empty history, no
    // card gets it.
    if (!model.history.empty() && model.history.front() == video.id)
        thumbnail = std::move(thumbnail).progress(recent_progress);
    // Unlike join_meta, this always joins both parts, so a zero count is still formatted and the
    // separator always appears.
    auto meta = fmt::format("{} • {}", format_view_count(video.views), video.published);

    Flex meta_block = Flex::column();
    // Below scale 1.5: the avatar sits beside a column of title, creator line and meta. The
    // verified mark appears only when the channel is known and verified.
    if (scale < 1.5f) {
        auto const* channel = model.channel(video.channel_id);
        auto creator_line = Flex::row()
                                .width(Length::fill())
                                .gap(5)
                                .align(Align::Center)
                                .with_child(Flex::row().grow(1).with_child(colored_label(video.channel_name, 12.5f, theme.text_muted)))
                                .with_child_if(channel && channel->verified, icon(verified_icon, 12, theme.text_muted));
        auto text_column = Flex::column()
                               .gap(3)
                               .grow(1)
                               .with_child(text_label(theme, title, 14.5f))
                               .with_child(std::move(creator_line))
                               .with_child(colored_label(meta, 12.5f, theme.text_muted));
        meta_block = Flex::row()
                         .width(Length::fill())
                         .gap(10)
                         .align(Align::Start)
                         .with_child(channel_avatar_for(images, model, video.channel_id, video.channel_name, 36))
                         .with_child(std::move(text_column));
    } else {
        // At scale 1.5 and above, the avatar and the verified mark are left out.
        meta_block = Flex::column().width(Length::fill()).with_child(LargeVideoMeta(title, video.channel_name, meta));
    }

    BoxStyle hover;
    hover.fill = theme.control_fill_hover;
    hover.radius = theme.card_radius;
    return Flex::column()
        .with_id("video_card_" + video.id)
        .width(Length::fill())
        .gap(9)
        .padding(6)
        .hover_style(hover)
        .with_action(queue, UiAction::open_video(video.id))
        .with_label("Open video: " + title)
        .with_child(std::move(thumbnail))
        .with_child(std::move(meta_block));
}

std::vector<Flex> video_cards(VexaModel const& model, Theme const& theme, float scale, OperationQueueHandle const& queue,
    ImageStoreHandle const& images, std::vector<Video const*> const& videos)
{
    std::vector<Flex> cards;
    cards.reserve(videos.size());
    // Each pointer is dereferenced, so every entry must be non-null.
    for (auto const* video : videos)
        cards.push_back(video_card(model, theme, scale, queue, images, *video));
    return cards;
}

Flex compact_video_row(VexaModel const& model, Theme const& theme, OperationQueueHandle const& queue, ImageStoreHandle const& images,
    Video const& video)
{
    auto const& title = model.display_title(video);
    // join_meta leaves out a zero count and a blank date, and the meta line is added only when
    // something remains.
    auto meta = join_meta(video.views, video.published);
    auto text = Flex::column()
                    .grow(1)
                    .gap(4)
                    .with_child(text_label(theme, title, 13))
                    .with_child(colored_label(video.channel_name, 12, theme.text_muted))
                    .with_child_if(!meta.empty(), colored_label(meta, 11.5f, theme.text_muted));
    return Flex::row()
        .width(Length::fill())
        .padding(6)
        .gap(10)
        .align(Align::Start)
        .hover_style(BoxStyle::filled(theme.control_fill_hover, theme.row_radius))
        .with_action(queue, UiAction::open_video(video.id))
        .with_label("Open video: " + title)
        .with_child(Flex::column().width(Length::px(160)).with_child(video_thumbnail(model, images, video, 90)))
        .with_child(std::move(text));
}

Flex playlist_card(Theme const& theme, OperationQueueHandle const& queue, ImageStoreHandle const& images, Playlist const& playlist)
{
    Color white { 1, 1, 1, 1 };
    // Formatted once, and used both in the badge and in the text column.
    auto count = kaso::ui::format::compact_count(playlist.video_count);
    auto badge = Flex::row()
                     .gap(5)
                     .align(Align::Center)
                     .padding_each(8, 4, 8, 4)
                     .style(BoxStyle::filled(Color::rgba(0, 0, 0, 200), 6))
                     .with_child(icon(list_icon, 12, white))
                     .with_child(colored_label(fmt::format("{} videos", count), 11, white));
    // The overlay covers the whole picture and aligns its content to the end on both axes, which
    // places the badge in a corner over the thumbnail.
    auto overlay = Flex::column()
                       .overlay(true)
                       .width(Length::fill())
                       .height(Length::fill())
                       .padding(8)
                       .align(Align::End)
                       .justify(Justify::End)
                       .with_child(std::move(badge));
    auto picture = Flex::column()
                       .width(Length::fill())
                       .height(Length::px(169))
                       .with_child(Thumbnail(playlist.seed, 0).with_image(images, playlist.thumbnail_url))
                       .with_child(std::move(overlay));
    auto text = Flex::column()
                    .grow(1)
                    .gap(3)
                    .with_child(text_label(theme, playlist.title, 14.5f))
                    .with_child(colored_label(fmt::format("{} • Playlist", playlist.channel_name), 12.5f, theme.text_muted))
                    .with_child(colored_label(fmt::format("{} videos", count), 12.5f, theme.text_muted));
    auto info = Flex::row()
                    .width(Length::fill())
                    .gap(10)
                    .align(Align::Start)
                    .with_child(icon(list_icon, 22, theme.icon_accent))
                    .with_child(std::move(text));
    return Flex::column()
        .with_id("playlist_card_" + playlist.id)
        .width(Length::fill())
        .gap(9)
        .padding(6)
        .hover_style(BoxStyle::filled(theme.control_fill_hover, theme.card_radius))
        .with_action(queue, UiAction::open_playlist(playlist.id))
        .with_label("Open playlist: " + playlist.title)
        .with_child(std::move(picture))
        .with_child(std::move(info));
}

Flex creator_card(VexaModel const& model, Theme const& theme, OperationQueueHandle const& queue, ImageStoreHandle const& images,
    Channel const& creator)
{
    // Subtitle cases: a handle that differs from the id, plus a count, gives "handle • 12K
    // subscribers". A handle alone gives just the handle. An empty handle, or one equal to the id
    // as in channel stubs, gives only the count, or nothing.
    auto subscribers = subscriber_count_text(&creator);
    std::string subtitle;
    if (!creator.handle.empty() && creator.handle != creator.id)
        subtitle = subscribers ? fmt::format("{} • {}", creator.handle, *subscribers) : creator.handle;
    else
        subtitle = subscribers.value_or("");
    auto name_line = Flex::row()
                         .gap(6)
                         .align(Align::Center)
                         .with_child(text_label(theme, creator.name, 16))
                         .with_child_if(creator.verified, icon(verified_icon, 14, theme.text_muted));
    auto text = Flex::column()
                    .grow(1)
                    .gap(3)
                    .with_child(std::move(name_line))
                    .with_child_if(!subtitle.empty(), colored_label(subtitle, 12.5f, theme.text_muted));
    // The card and its View button queue the same open_channel action.
    return Flex::row()
        .with_id("creator_card_" + creator.id)
        .width(Length::fill())
        .padding(8)
        .gap(14)
        .align(Align::Center)
        .hover_style(BoxStyle::filled(theme.control_fill_hover, theme.row_radius))
        .with_action(queue, UiAction::open_channel(creator.id))
        .with_label("Open creator: " + creator.name)
        .with_child(channel_avatar_for(images, model, creator.id, creator.name, 56))
        .with_child(std::move(text))
        .with_child(action_button(theme, queue, "View", Icon::None, UiAction::open_channel(creator.id), ButtonKind::Secondary));
}

std::string join_meta(uint64_t views, std::string_view published)
{
    std::string joined;
    // A zero count is left out, and the published text is trimmed. So (0, " 3 days ago ") gives "3
    // days ago", and (0, "  ") gives an empty string.
    if (views > 0)
        joined = format_view_count(views);
    auto trimmed = text::trim(published);
    if (!trimmed.empty()) {
        if (!joined.empty())
            joined += " • ";
        joined += trimmed;
    }
    return joined;
}

std::optional<std::string> subscriber_count_text(Channel const* channel)
{
    // Null and zero both give nothing, so callers can pass a lookup result without checking it
    // first.
    if (!channel || channel->subscribers == 0)
        return std::nullopt;
    return fmt::format("{} subscribers", kaso::ui::format::compact_count(channel->subscribers));
}

ChannelAvatar channel_avatar_for(ImageStoreHandle const& images, VexaModel const& model, std::string_view channel_id, std::string_view name,
    float size)
{
    std::string url;
    // An unknown channel, or one without an avatar, leaves the url empty. The name is still passed
    // along.
    if (auto const* channel = model.channel(channel_id))
        url = channel->avatar_url;
    return ChannelAvatar(images, std::move(url), name, size);
}

// No image store and no url, so only the name is given.
ChannelAvatar initials_avatar(std::string_view name) { return ChannelAvatar(nullptr, {}, name, 36); }

}
