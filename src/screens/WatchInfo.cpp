/*
 * Builds the information column for the Watch page, in order: a settings shortcut, any notices,
 * the display title, a row of counts and actions, the creator row, the description and the
 * comments. Every piece reads from the model and video passed in, and its buttons post UiActions
 * to the operation queue. Settings flags decide whether the dislike count and the comment list
 * appear at all. watch_info_column stacks the helpers in that fixed order. comment_row sits
 * outside the anonymous namespace, so other files can reach it.
 */
#include "src/screens/WatchInfo.h"

#include <fmt/format.h>

#include "kaso/ui/format/Format.h"
#include "src/model/Formatting.h"
#include "src/screens/Builders.h"
#include "src/screens/Buttons.h"

namespace vexa {

using namespace kaso::ui;
using kaso::ui::format::compact_count;

namespace {

constexpr Icon settings_icon = Icon::Settings;
constexpr Icon share_icon = Icon::Onward;
constexpr Icon like_icon = Icon::Like;
constexpr Icon dislike_icon = Icon::Dislike;
constexpr Icon subscribed_icon = Icon::Check;

// Unlike the settings page's helper of the same name, the fill is always set; the border is added
// on top of a filled style.
BoxStyle bordered(Color fill, Color border, double radius)
{
    auto style = BoxStyle::filled(fill, radius);
    style.border = Border { 1, border };
    return style;
}

// A fill spacer pushes the settings icon to the row's end, and the button navigates to the
// settings route.
Flex settings_row(Theme const& theme, OperationQueueHandle const& queue)
{
    return Flex::row()
        .width(Length::fill())
        .gap(12)
        .align(Align::Center)
        .with_child(fill_spacer())
        .with_child(icon_button(theme, queue, settings_icon, UiAction::navigate(Route::settings())).with_id("watch_settings"));
}

// What the Watch page tells: why its video could not be played, the library's notice and the
// changes made on it that could not be saved, then the application's notices.
std::vector<std::string> watch_notices(VexaModel const& model, Video const& video)
{
    std::vector<std::string> notices;
    // A playback failure is listed only when it belongs to this video, so a failure left from
    // another video stays hidden.
    if (model.playback_failure && model.playback_failure->video_id == video.id)
        notices.push_back(model.playback_failure->notice);
    for (auto& notice : model.notices_on(Route::watch(video.id)))
        notices.push_back(std::move(notice));
    // Application-wide notices come last and are copied, leaving model.notices as it was.
    notices.insert(notices.end(), model.notices.begin(), model.notices.end());
    return notices;
}

Flex dislike_pill(VexaModel const& model, Theme const& theme, Video const& video)
{
    auto known = model.dislikes.find(video.id);
    // With no known count for this video, the pill shows a dash instead of a number. The pill has
    // no action.
    std::string count = known == model.dislikes.end() ? "—" : compact_count(known->second);
    return Flex::row()
        .with_id("dislike_pill")
        .gap(8)
        .padding_each(16, 9, 16, 9)
        .align(Align::Center)
        .style(bordered(theme.control_fill, theme.divider, theme.control_radius))
        .with_child(icon(dislike_icon, 16, theme.text))
        .with_child(colored_label(std::move(count), 14, theme.text));
}

Flex meta_row(VexaModel const& model, Theme const& theme, OperationQueueHandle const& queue, Video const& video, ControlBindings const& bindings)
{
    // The like button becomes Primary when the video is liked, and its count comes from
    // display_likes rather than the raw view data.
    auto like_kind = model.is_liked(video.id) ? ButtonKind::Primary : ButtonKind::Secondary;
    // The dislike pill is added only while settings.return_dislike is set.
    return Flex::row()
        .width(Length::fill())
        .gap(12)
        .wrap(true)
        .align(Align::Center)
        .with_child(colored_label(fmt::format("{} • {}", format_view_count(video.views), video.published), 13, theme.text_muted))
        .with_child(fill_spacer())
        .with_child(action_button(theme, queue, compact_count(model.display_likes(video)), like_icon, UiAction::toggle_like(video.id), like_kind)
                .with_id("like_btn"))
        .with_child_if(model.settings.return_dislike, dislike_pill(model, theme, video))
        .with_child(queue_button(model, theme, video.id, bindings))
        .with_child(action_button(theme, queue, "Share", share_icon, UiAction::share(video.id), ButtonKind::Secondary).with_id("share_btn"));
}

Flex creator_row(VexaModel const& model, Theme const& theme, OperationQueueHandle const& queue, ImageStoreHandle const& images, Video const& video)
{
    auto const* channel = model.channel(video.channel_id);
    auto subscribers = subscriber_count_text(channel);
    auto names = Flex::column()
                     .grow(1)
                     .gap(2)
                     .with_action(queue, UiAction::open_channel(video.channel_id))
                     .with_label("Open creator: " + video.channel_name)
                     .with_child(text_label(theme, video.channel_name, 15));
    // The subscriber line is added only when subscriber_count_text yields one.
    if (subscribers)
        names.with_child(colored_label(*subscribers, 12, theme.text_muted));
    // Both buttons post the same toggle_subscription action; only the label, icon and kind follow
    // the current state.
    auto toggle = UiAction::toggle_subscription(video.channel_id);
    auto subscribe = model.is_subscribed(video.channel_id)
        ? action_button(theme, queue, "Subscribed", subscribed_icon, std::move(toggle), ButtonKind::Secondary)
        : action_button(theme, queue, "Subscribe", Icon::None, std::move(toggle), ButtonKind::Primary);
    return Flex::row()
        .width(Length::fill())
        .gap(12)
        .align(Align::Center)
        .with_child(channel_avatar_for(images, model, video.channel_id, video.channel_name, 48))
        .with_child(std::move(names))
        .with_child(std::move(subscribe).with_id("subscribe_btn"));
}

Flex description_panel(Theme const& theme, Video const& video)
{
    return Flex::column()
        .width(Length::fill())
        .gap(6)
        .padding(14)
        .style(bordered(theme.panel_fill, theme.divider, theme.card_radius))
        .with_child(colored_label(video.description, 13.5f, theme.text_muted));
}

Flex comments_block(VexaModel const& model, Theme const& theme, Video const& video)
{
    // The header counts every comment on the video, even when the list itself is hidden.
    auto block = Flex::column().width(Length::fill()).gap(14).with_child(
        Flex::row().gap(10).align(Align::Center).with_child(
            text_label(theme, fmt::format("{} Comments", compact_count(video.comments.size())), 17)));
    // With show_comments off, no comment rows are built; a hint pointing to the settings takes
    // their place.
    if (model.settings.show_comments) {
        for (auto const& comment : video.comments)
            block.with_child(comment_row(theme, comment));
    } else {
        block.with_child(colored_label("Comments hidden (enable in settings).", 13, theme.text_muted));
    }
    return block;
}

}

// The header runs: an optional Pinned badge, the author, the age, then a like icon in the accent
// colour when the comment is hearted.
Flex comment_row(Theme const& theme, Comment const& comment)
{
    auto header = Flex::row().gap(8).align(Align::Center);
    if (comment.pinned) {
        header.with_child(Flex::row()
                              .padding_each(6, 2, 6, 2)
                              .style(BoxStyle::filled(theme.control_fill, 4))
                              .with_child(colored_label("Pinned", 10.5f, theme.text_muted)));
    }
    header.with_child(colored_label(comment.author, 13, theme.text));
    header.with_child(colored_label(comment.time_ago, 11.5f, theme.text_muted));
    if (comment.hearted)
        header.with_child(icon(like_icon, 12, theme.accent));

    // Shows the like count and, after an 8×1 gap box, the reply count, which is left out when it
    // is zero.
    auto likes = Flex::row()
                     .gap(6)
                     .align(Align::Center)
                     .with_child(icon(like_icon, 13, theme.text_muted))
                     .with_child(colored_label(compact_count(comment.likes), 11.5f, theme.text_muted))
                     .with_child(fixed_box(8, 1));
    if (comment.replies != 0)
        likes.with_child(colored_label(fmt::format("{} replies", comment.replies), 11.5f, theme.text_muted));

    return Flex::row()
        .width(Length::fill())
        .gap(12)
        .align(Align::Start)
        .with_child(initials_avatar(comment.author))
        .with_child(Flex::column()
                        .grow(1)
                        .gap(4)
                        .with_child(std::move(header))
                        .with_child(text_label(theme, comment.text, 13.5f))
                        .with_child(std::move(likes)));
}

Flex watch_info_column(VexaModel const& model, Theme const& theme, OperationQueueHandle const& queue, ImageStoreHandle const& images,
    Video const& video, ControlBindings const& bindings)
{
    auto column = Flex::column().gap(14).with_child(settings_row(theme, queue));
    // The notices block is added only when watch_notices returns something.
    if (auto notices = watch_notices(model, video); !notices.empty())
        column.with_child(notices_block(theme, notices));
    return std::move(column)
        .with_child(text_label(theme, model.display_title(video), 22))
        .with_child(meta_row(model, theme, queue, video, bindings))
        .with_child(divider(theme))
        .with_child(creator_row(model, theme, queue, images, video))
        .with_child(description_panel(theme, video))
        .with_child(divider(theme))
        .with_child(comments_block(model, theme, video));
}

}
