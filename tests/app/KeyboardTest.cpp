// The application driven from the keyboard alone, on the sample catalogue at 1280x800: Tab
// through the top bar, the rail and the page, Enter on a focused card, the palette's own cycle,
// switches and the Like button used one after another, the focus kept through the rebuilds that
// each brings.

#include <gtest/gtest.h>

#include <algorithm>

#include "kaso/actions/LibraryStore.h"
#include "kaso/ui/FocusState.h"
#include "kaso/ui/FrameDriver.h"
#include "kaso/ui/KeyboardFocus.h"
#include "src/app/VexaApp.h"

using namespace kaso::ui;
using vexa::Route;

namespace {

struct Keyboard {
    kaso::actions::LibraryStore store = kaso::actions::LibraryStore::in_memory();
    vexa::VexaApp* app { nullptr };
    std::unique_ptr<FrameDriver> driver;
    uint64_t now { 0 };

    explicit Keyboard(Route route = Route::home())
    {
        FocusState::current().reset();
        auto owned = vexa::VexaApp::create_for_owner("user:test");
        app = owned.get();
        app->apply_launch_route(route);
        app->set_viewport(1280, 800);
        driver = std::make_unique<FrameDriver>(std::move(owned), Theme::dark());
        driver->attach_library(store);
        driver->set_viewport(1280, 800, 1.0f);
        frame();
    }
    void frame() { driver->frame(now += 16); }
    void key(Key key, Modifiers modifiers = {}, std::string text = {})
    {
        driver->dispatch(KeyDown { key, std::move(text), false }, modifiers);
        frame();
    }
    void type(std::string text)
    {
        driver->dispatch(kaso::ui::TextInput { std::move(text) }, {});
        frame();
    }
    std::string focused()
    {
        auto* widget = keyboard_focused(driver->root());
        return widget ? widget->widget_id().value_or(widget->type_name()) : "";
    }
    // Presses Tab until the widget with `id` has the focus; false after a whole cycle without it.
    bool tab_to(std::string_view id)
    {
        auto length = focus_chain(driver->root()).size();
        for (std::size_t i = 0; i <= length; ++i) {
            if (focused() == id)
                return true;
            key(Key::Tab);
        }
        return focused() == id;
    }
    std::vector<std::string> first_stops(std::size_t count)
    {
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < count; ++i) {
            key(Key::Tab);
            ids.push_back(focused());
        }
        return ids;
    }
};

}

TEST(Keyboard, TabGoesThroughTheTopBarTheRailAndThePageAndWraps)
{
    Keyboard keyboard;
    EXPECT_EQ(keyboard.focused(), "");
    auto chain = focus_chain(keyboard.driver->root());
    std::vector<std::string> ids;
    for (auto* widget : chain)
        ids.push_back(widget->widget_id().value_or(widget->type_name()));
    auto position = [&](std::string_view id) { return std::ranges::find(ids, id) - ids.begin(); };
    // In tree order: the top bar, then the rail, then the page's cards.
    ASSERT_LT(position("search_input"), std::ptrdiff_t(ids.size()));
    ASSERT_LT(position("nav_home"), std::ptrdiff_t(ids.size()));
    ASSERT_LT(position("video_card_vid_moon_base"), std::ptrdiff_t(ids.size()));
    EXPECT_LT(position("search_input"), position("nav_home"));
    EXPECT_LT(position("nav_home"), position("nav_settings"));
    EXPECT_LT(position("nav_settings"), position("video_card_vid_moon_base"));

    EXPECT_EQ(keyboard.first_stops(2), (std::vector<std::string> { ids[0], ids[1] }));
    // Shift+Tab twice goes back to before the first: the last.
    keyboard.key(Key::Tab, { .shift = true });
    keyboard.key(Key::Tab, { .shift = true });
    EXPECT_EQ(keyboard.focused(), ids.back());
    keyboard.key(Key::Tab);
    EXPECT_EQ(keyboard.focused(), ids.front());
}

TEST(Keyboard, EnterOnAFocusedCardOpensItsVideo)
{
    Keyboard keyboard;
    ASSERT_TRUE(keyboard.tab_to("video_card_vid_solder"));
    keyboard.key(Key::Enter);
    EXPECT_EQ(keyboard.app->model().route, Route::watch("vid_solder"));
    // The card is not on the new page: nothing has the focus until Tab starts again from the first.
    EXPECT_EQ(keyboard.focused(), "");
    auto first = focus_chain(keyboard.driver->root()).front()->widget_id();
    keyboard.key(Key::Tab);
    EXPECT_EQ(keyboard.focused(), first);
}

TEST(Keyboard, ThePaletteIsUsedByTheKeyboardAlone)
{
    Keyboard keyboard;
    ASSERT_TRUE(keyboard.tab_to("nav_trending")); // somewhere on the page, to come back to
    keyboard.key(Key::Character, { .control = true }, "k");
    ASSERT_TRUE(keyboard.app->model().palette_open);
    EXPECT_EQ(keyboard.focused(), "palette_input");
    keyboard.type("lunar");
    ASSERT_EQ(keyboard.app->model().palette_query, "lunar");

    // Only the palette's input and rows take the focus while it is open, round and round.
    std::vector<std::string> cycle = keyboard.first_stops(3);
    EXPECT_EQ(cycle, (std::vector<std::string> { "palette_row_0", "palette_input", "palette_row_0" }));
    keyboard.key(Key::Enter);
    EXPECT_FALSE(keyboard.app->model().palette_open);
    EXPECT_EQ(keyboard.app->model().route, Route::watch("vid_moon_base"));
    // Another page: nothing is focused, not even what had the focus before the palette opened.
    EXPECT_EQ(keyboard.focused(), "");
}

TEST(Keyboard, ThePaletteClosedGivesTheFocusBack)
{
    Keyboard keyboard;
    ASSERT_TRUE(keyboard.tab_to("nav_trending"));
    keyboard.key(Key::Character, { .control = true }, "k");
    keyboard.type("lunar");
    keyboard.key(Key::Tab);
    keyboard.key(Key::Escape);
    EXPECT_FALSE(keyboard.app->model().palette_open);
    EXPECT_EQ(keyboard.focused(), "nav_trending");
}

TEST(Keyboard, EscapeClosesThePaletteWhateverHasTheFocusInIt)
{
    Keyboard keyboard;
    keyboard.key(Key::Character, { .control = true }, "k");
    keyboard.type("o");
    keyboard.key(Key::Tab);
    ASSERT_EQ(keyboard.focused(), "palette_row_0");
    keyboard.key(Key::Escape);
    EXPECT_FALSE(keyboard.app->model().palette_open);
    EXPECT_EQ(keyboard.app->model().route, Route::home());
}

TEST(Keyboard, SwitchesOneAfterAnotherKeepTheFocusThroughEachRebuild)
{
    Keyboard keyboard(Route::settings());
    auto before = keyboard.app->model().settings;
    ASSERT_TRUE(keyboard.tab_to("switch_autoplay"));
    keyboard.key(Key::Space);
    EXPECT_EQ(keyboard.app->model().settings.autoplay, !before.autoplay);
    EXPECT_EQ(keyboard.focused(), "switch_autoplay");
    keyboard.key(Key::Enter);
    EXPECT_EQ(keyboard.app->model().settings.autoplay, before.autoplay);
    keyboard.key(Key::Space);
    // Tab goes on from the switch to the next.
    keyboard.key(Key::Tab);
    EXPECT_EQ(keyboard.focused(), "switch_comments");
    keyboard.key(Key::Enter);
    keyboard.key(Key::Tab);
    keyboard.key(Key::Space);
    auto const& after = keyboard.app->model().settings;
    EXPECT_EQ(after.autoplay, !before.autoplay);
    EXPECT_EQ(after.show_comments, !before.show_comments);
    EXPECT_EQ(after.return_dislike, !before.return_dislike);
    EXPECT_EQ(keyboard.focused(), "switch_dislikes");
}

TEST(Keyboard, EnterLikesAndSpaceTakesTheLikeBack)
{
    Keyboard keyboard(Route::watch("vid_solder"));
    ASSERT_TRUE(keyboard.tab_to("like_btn"));
    auto offset = keyboard.app->state().ensure_scroll_offset("watch:vid_solder");
    auto scrolled = *offset;
    keyboard.key(Key::Enter);
    EXPECT_TRUE(keyboard.app->model().is_liked("vid_solder"));
    EXPECT_EQ(keyboard.focused(), "like_btn");
    keyboard.key(Key::Space);
    EXPECT_FALSE(keyboard.app->model().is_liked("vid_solder"));
    EXPECT_EQ(keyboard.focused(), "like_btn");
    EXPECT_EQ(*offset, scrolled);
}

TEST(Keyboard, EnterInTheSearchBoxStillSearches)
{
    Keyboard keyboard;
    ASSERT_TRUE(keyboard.tab_to("search_input"));
    keyboard.type("lunar");
    keyboard.key(Key::Enter);
    EXPECT_EQ(keyboard.app->model().route, Route::search("lunar"));
}

TEST(Keyboard, TheRingFollowsTheFocusOnlyOnceTheKeyboardMovedIt)
{
    auto rings = [](Keyboard& keyboard) {
        std::vector<StrokeRect> found;
        for (auto const& command : keyboard.driver->scene().commands())
            if (auto const* stroke = std::get_if<StrokeRect>(&command); stroke && stroke->color == Theme::dark().accent && stroke->width == 2)
                found.push_back(*stroke);
        return found;
    };
    Keyboard keyboard;
    EXPECT_TRUE(rings(keyboard).empty()); // the pages look as they always did
    ASSERT_TRUE(keyboard.tab_to("search_input"));
    EXPECT_TRUE(rings(keyboard).empty()); // the field shows its own focus
    ASSERT_TRUE(keyboard.tab_to("video_card_vid_solder"));
    auto* card = keyboard_focused(keyboard.driver->root());
    auto frame = card->layout_rect();
    auto found = rings(keyboard);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].rect, (Rect { frame.x0 + 1, frame.y0 + 1, frame.x1 - 1, frame.y1 - 1 }));
    EXPECT_EQ(found[0].radius, Theme::dark().card_radius - 1);
}
