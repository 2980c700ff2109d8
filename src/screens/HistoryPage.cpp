/*
 * Builds the watch history page. It has a header with an optional Clear history button, then route
 * notices, then one compact row per history video. A recovery notice comes last when the model has
 * one.
 */
#include "src/screens/HistoryPage.h"

#include "src/screens/Builders.h"
#include "src/screens/Buttons.h"

namespace vexa {

using namespace kaso::ui;

namespace {

constexpr Icon history_icon = Icon::History;
constexpr Icon clear_icon = Icon::Clear;

}

Scrollable history_screen(VexaModel const& model, Theme const& theme, float scale, OperationQueueHandle const& queue, ImageStoreHandle const& images)
{
    auto rows = Flex::column().width(Length::fill()).gap(8);
    auto videos = model.history_videos();
    // Emptiness is judged on resolved videos, so a history made only of unknown ids still shows
    // "Nothing watched yet" next to the Clear button.
    if (videos.empty())
        rows.with_child(empty_state(theme, "Nothing watched yet", "Videos you watch show up here."));
    for (auto const* video : videos)
        rows.with_child(compact_video_row(model, theme, queue, images, *video));
    if (model.history_notice)
        rows.with_child(empty_state(theme, "History recovery needed", *model.history_notice));

    auto header = Flex::row()
                      .width(Length::fill())
                      .gap(12)
                      .align(Align::Center)
                      .with_child(Flex::row().grow(1).with_child(
                          section_header(theme, scale, history_icon, "Watch history", "Private to this profile — syncs across your devices")));
    // Offered for ids the model has no video for too: they are still in the history.
    if (!model.history.empty())
        header.with_child(
            action_button(theme, queue, "Clear history", clear_icon, UiAction::clear_history(), ButtonKind::Secondary).with_id("clear_history_btn"));

    auto page = Flex::column().width(Length::fill()).max_width(820).padding(24).gap(18).with_child(std::move(header));
    if (auto notices = page_notices_block(theme, model, Route::history()))
        page.with_child(std::move(*notices));
    return page_scroll(std::move(page).with_child(std::move(rows)));
}

}
