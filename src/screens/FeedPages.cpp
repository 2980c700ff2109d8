/*
 * Builds the Home, Trending and Subscriptions pages. Each screen stacks a section header, any
 * notices for its route from page_notices_block, and a content block in the padded column from
 * page_column, then wraps the result in page_scroll. Video lists are gathered as pointers into
 * model.videos, so they are valid only while that vector is unchanged. Trending reorders these
 * pointers without touching the model.
 */
#include "src/screens/FeedPages.h"

#include <algorithm>

#include <fmt/format.h>

#include "src/model/Text.h"
#include "src/screens/Builders.h"
#include "src/screens/Grids.h"

namespace vexa {

using namespace kaso::ui;

namespace {

constexpr Icon home_icon = Icon::Home;
constexpr Icon trending_icon = Icon::Trending;
constexpr Icon subscriptions_icon = Icon::Person;
// This is the number of placeholder cards shown while the Home feed loads.
constexpr std::size_t home_skeletons = 12;

Flex page_column() { return Flex::column().width(Length::fill()).padding(24).gap(18); }

// Returns one pointer per video in model order; reserve avoids regrowth because the size is known
// up front.
std::vector<Video const*> all_videos(VexaModel const& model)
{
    std::vector<Video const*> videos;
    videos.reserve(model.videos.size());
    for (auto const& video : model.videos)
        videos.push_back(&video);
    return videos;
}

// Loaded videos win over every other state, so a refresh in progress or a feed error never
// replaces videos already present. The fallbacks then go in order: loading, error, offline, and
// finally a generic empty message.
Flex home_content(VexaModel const& model, Theme const& theme, float scale, OperationQueueHandle const& queue, ImageStoreHandle const& images)
{
    if (!model.videos.empty())
        return video_grid(scale, video_cards(model, theme, scale, queue, images, all_videos(model)));
    if (model.feed_loading)
        return loading_grid(theme, scale, home_skeletons);
    if (model.feed_error)
        return empty_state(theme, "Home refresh delayed", *model.feed_error);
    // Offline is detected by a case-insensitive search for "offline" in the status label, so
    // "Offline" and "OFFLINE" both match.
    if (text::lowercase(model.status_label).find("offline") != std::string::npos)
        return empty_state(theme, "You're offline",
            "Reconnect, then search or return Home to load videos. Your subscriptions and watch history remain available.");
    return empty_state(theme, "Nothing to show yet", "Search for something, or check back when the trending feed loads.");
}

// The tile has a fixed 96-pixel width, and its whole surface opens the channel; the accessible
// label names the creator.
Flex creator_tile(VexaModel const& model, Theme const& theme, OperationQueueHandle const& queue, ImageStoreHandle const& images,
    Channel const& creator)
{
    return Flex::column()
        .width(Length::px(96))
        .gap(6)
        .padding(6)
        .align(Align::Center)
        .hover_style(BoxStyle::filled(theme.control_fill_hover, theme.card_radius))
        .with_action(queue, UiAction::open_channel(creator.id))
        .with_label("Open creator: " + creator.name)
        .with_child(channel_avatar_for(images, model, creator.id, creator.name, 56))
        .with_child(colored_label(creator.name, 11.5f, theme.text));
}

}

Scrollable home_screen(VexaModel const& model, Theme const& theme, float scale, OperationQueueHandle const& queue, ImageStoreHandle const& images)
{
    auto page = page_column().with_child(section_header(theme, scale, home_icon, "Home", "Recent and popular"));
    if (auto notices = page_notices_block(theme, model, Route::home()))
        page.with_child(std::move(*notices));
    return page_scroll(std::move(page).with_child(home_content(model, theme, scale, queue, images)));
}

Scrollable trending_screen(VexaModel const& model, Theme const& theme, float scale, OperationQueueHandle const& queue,
    ImageStoreHandle const& images)
{
    auto videos = all_videos(model);
    // Videos are sorted by descending views. stable_sort keeps model order among equal counts, so
    // ties keep the same order on every rebuild.
    std::stable_sort(videos.begin(), videos.end(), [](Video const* a, Video const* b) { return a->views > b->views; });
    auto page = page_column().with_child(section_header(theme, scale, trending_icon, "Trending", "Most-watched right now"));
    if (auto notices = page_notices_block(theme, model, Route::trending()))
        page.with_child(std::move(*notices));
    return page_scroll(std::move(page).with_child(video_grid(scale, video_cards(model, theme, scale, queue, images, videos))));
}

Scrollable subscriptions_screen(VexaModel const& model, Theme const& theme, float scale, OperationQueueHandle const& queue,
    ImageStoreHandle const& images)
{
    auto strip = Flex::row().width(Length::fill()).gap(18).wrap(true);
    // Subscription ids the model has no channel for are skipped, so the strip can hold fewer tiles
    // than the header's count.
    for (auto const& id : model.subscriptions)
        if (auto const* creator = model.channel(id))
            strip.with_child(creator_tile(model, theme, queue, images, *creator));

    auto feed = model.subscription_feed();
    // The empty state is chosen by the feed, not by the subscription list, so subscriptions whose
    // channels have no videos also show it.
    Flex content = feed.empty() ? empty_state(theme, "No subscriptions yet", "Subscribe to channels and their latest uploads land here.")
                                : video_grid(scale, video_cards(model, theme, scale, queue, images, feed));
    auto page = page_column().with_child(
        section_header(theme, scale, subscriptions_icon, "Subscriptions", fmt::format("{} channels", model.subscriptions.size())));
    if (auto notices = page_notices_block(theme, model, Route::subscriptions()))
        page.with_child(std::move(*notices));
    return page_scroll(std::move(page)
                           .with_child(std::move(strip))
                           .with_child(divider(theme))
                           .with_child(text_label(theme, "Latest from your subscriptions", 16))
                           .with_child(std::move(content)));
}

}
