// The keyboard focus against the pointer and the routes, in the application object driven
// without a window on the sample catalogue: after a change of route nothing is focused but the
// control that made it; a press of the pointer leaves the focus only to what takes it on a click,
// and the next Tab goes on from what was clicked; the palette gives no focus back after a press;
// and every control that stays on its page keeps the focus through the rebuild its activation
// brings. Each case ends with Space, which must act on nothing the user did not choose.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "kaso/actions/ActionRegistry.h"
#include "kaso/actions/LibraryStore.h"
#include "kaso/ui/KeyboardFocus.h"
#include "kaso/ui/Scrollable.h"
#include "src/actions/TypedDispatch.h"
#include "src/app/VexaApp.h"
#include "src/backend/SampleCatalogue.h"
#include "tests/FailingWrites.h"
#include "tests/ScratchDirectory.h"
#include "tests/app/AppDriver.h"
#include "tests/screens/TreeSearch.h"

using namespace kaso::ui;
using vexa::Route;

namespace {

// The runtime's library and its action decoder, which outlive the window.
struct Library {
    kaso::actions::LibraryStore store = kaso::actions::LibraryStore::in_memory();
    kaso::actions::ActionRegistry registry;
};

struct App : Library, vexa::test::AppDriver {
    explicit App(Route route = Route::home(), double width = 1280)
        : AppDriver(width, Theme::dark(), [&](vexa::VexaApp& app) { app.apply_launch_route(route); })
    {
        vexa::register_vexa_action_decoder(registry);
        driver->attach_library(store);
        driver->set_action_registry(&registry);
        frame();
    }

    // The focused widget's id; its type for one without; "" for none.
    std::string focused()
    {
        auto* widget = keyboard_focused(root());
        return widget ? widget->widget_id().value_or(widget->type_name()) : "";
    }
    // The chain as `focused` names its widgets.
    std::vector<std::string> chain_ids()
    {
        std::vector<std::string> ids;
        for (auto* widget : focus_chain(root()))
            ids.push_back(widget->widget_id().value_or(widget->type_name()));
        return ids;
    }
    bool in_chain(std::string_view id)
    {
        auto chain = focus_chain(root());
        return std::ranges::any_of(chain, [&](Widget* widget) { return widget->widget_id() == id; });
    }
    // Presses Tab until the widget with `id` has the focus; false after a whole cycle without it.
    bool tab_to(std::string_view id)
    {
        auto length = focus_chain(root()).size();
        for (std::size_t i = 0; i <= length && focused() != id; ++i)
            key(Key::Tab);
        return focused() == id;
    }
    // Where `widget` is in the window: its rectangle less the offsets of the scroll views around it.
    Point on_screen(Widget& widget)
    {
        auto rect = widget.layout_rect();
        Point middle { (rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2 };
        for (auto* view : vexa::test::widgets_of_type<Scrollable>(root())) {
            auto inside = vexa::test::all_widgets(*view);
            if (view != &widget && std::ranges::find(inside, &widget) != inside.end()) {
                middle.x -= view->offset().x;
                middle.y -= view->offset().y;
            }
        }
        return middle;
    }
    // Clicks the element with `id`, brought into view first; the pointer then leaves.
    void click_id(std::string_view id)
    {
        auto* widget = vexa::test::find_by_id(root(), id);
        ASSERT_NE(widget, nullptr) << id;
        root().reveal_descendant(id);
        frame();
        auto at = on_screen(*widget);
        click_at(at.x, at.y);
        driver->dispatch(PointerMove { 0, 0 }, {});
        frame();
    }
    void space() { key(Key::Space); }
    void enter() { key(Key::Enter); }
    // Ctrl+K, the query in place of the last one, Tab to the first row.
    void palette_to_first_row(std::string const& query)
    {
        ctrl_k();
        control('a');
        type(query);
        key(Key::Tab);
    }
    // The videos the user likes now.
    std::vector<std::string> liked()
    {
        std::vector<std::string> ids;
        for (auto const& video : app->model().videos)
            if (app->model().is_liked(video.id))
                ids.push_back(video.id);
        return ids;
    }
    Route route() { return app->model().route; }
};

// Watch pages of three videos opened one from another through the palette, the keyboard alone:
// the last one on screen, the two before it on the back stack.
void open_three(App& a)
{
    for (auto query : { "moon", "donut" }) {
        a.palette_to_first_row(query);
        a.enter();
    }
    ASSERT_EQ(a.route(), Route::watch("vid_donut"));
}

}

TEST(Focus, AfterAChangeOfRouteNothingIsFocusedButTheControlThatMadeIt)
{
    struct Case {
        char const* what;
        Route start;
        std::function<void(App&)> prepare; // then the focus is put on `focused_before`
        char const* focused_before;
        std::function<void(App&)> change;
        Route after;
        char const* focused_after;
    };
    auto moon = Route::watch("vid_moon_base");
    auto solder = Route::watch("vid_solder");
    auto donut = Route::watch("vid_donut");
    auto nothing = [](App&) {};
    Case const cases[] = {
        { "a palette result chosen by the keyboard", solder, nothing, "like_btn",
            [](App& a) {
                a.palette_to_first_row("moon");
                a.enter();
            },
            moon, "" },
        { "a palette result clicked", solder, nothing, "like_btn",
            [](App& a) {
                a.ctrl_k();
                a.type("moon");
                a.click_id("palette_row_0");
            },
            moon, "" },
        { "Alt+Left", solder, open_three, "like_btn", [](App& a) { a.key(Key::ArrowLeft, { .alt = true }); }, moon, "" },
        { "the back key", solder, open_three, "like_btn", [](App& a) { a.key(Key::BrowserBack); }, moon, "" },
        { "Escape", solder, open_three, "like_btn", [](App& a) { a.key(Key::Escape); }, moon, "" },
        { "the edge swipe", solder, open_three, "like_btn",
            [](App& a) {
                a.driver->dispatch(PointerMove { 10, 400 }, {});
                a.driver->dispatch(PointerDown { 10, 400 }, {});
                a.driver->dispatch(PointerMove { 120, 400 }, {});
                a.driver->dispatch(PointerUp { 120, 400 }, {});
                a.frame();
            },
            moon, "" },
        { "Back chosen by the keyboard, still shown", solder, open_three, "back_btn", [](App& a) { a.enter(); }, moon, "back_btn" },
        { "Back chosen by the keyboard, no longer shown", solder,
            [](App& a) {
                a.palette_to_first_row("moon");
                a.enter();
            },
            "back_btn", [](App& a) { a.enter(); }, solder, "" },
        { "autoplay, at the end of a seek", solder, nothing, "like_btn",
            [](App& a) {
                // The player's timeline queues the seek with the pointer's move.
                a.app->state().model().settings.autoplay = true;
                a.app->operations()->push(vexa::UiAction::seek(1.0));
                a.driver->dispatch(PointerMove { 0, 0 }, {});
                a.frame();
            },
            Route::watch(vexa::sample_catalogue().related_videos("vid_solder").front()->id), "" },
        { "a rail item chosen by the keyboard", Route::home(), nothing, "nav_trending", [](App& a) { a.enter(); }, Route::trending(),
            "nav_trending" },
        { "the search field", Route::home(), nothing, "search_input",
            [](App& a) {
                a.type("moon");
                a.enter();
            },
            Route::search("moon"), "search_input" },
        { "a card chosen by the keyboard", Route::home(), nothing, "video_card_vid_donut", [](App& a) { a.enter(); }, donut, "" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.what);
        App a(test.start);
        test.prepare(a);
        ASSERT_TRUE(a.tab_to(test.focused_before));
        auto liked = a.liked();
        test.change(a);
        ASSERT_EQ(a.route(), test.after);
        EXPECT_EQ(a.focused(), test.focused_after);
        // Space acts on the control that made the change, or on nothing: Like of the new video
        // is not pressed.
        if (std::string_view(test.focused_after).empty()) {
            a.space();
            EXPECT_EQ(a.liked(), liked);
        }
    }
}

// Keys come in batches, all handled before the next frame builds the new page: Space right after
// Alt+Left must not act on the Like of the page left behind, still in the tree.
TEST(Focus, SpaceBeforeTheNewPageIsBuiltActsOnNothing)
{
    App a(Route::watch("vid_solder"));
    open_three(a);
    ASSERT_TRUE(a.tab_to("like_btn"));
    a.driver->dispatch(KeyDown { Key::ArrowLeft, {}, false }, { .alt = true });
    a.driver->dispatch(KeyDown { Key::Space, {}, false }, {});
    a.frame();
    EXPECT_EQ(a.route(), Route::watch("vid_moon_base"));
    EXPECT_TRUE(a.liked().empty());
    EXPECT_EQ(a.focused(), "");
}

// A press of the pointer takes the focus unless it lands on a control that takes it on a click;
// the next Tab goes on from the control clicked, or starts from the top when the press hit none.
TEST(Focus, AClickElsewhereLeavesNothingForSpaceToActOn)
{
    struct Case {
        char const* what;
        char const* clicked; // an id, or "" for a place in the top bar where no control is
        char const* focused;
        char const* next; // focused by the Tab after; "" for the first of the whole chain
    };
    Case const cases[] = {
        { "Add to queue", "queue_btn_vid_solder", "", "share_btn" },
        { "Subscribe", "subscribe_btn", "", "" }, // the control after it, whatever it is
        { "Share", "share_btn", "", "" },
        { "the page where no control is", "", "", "nav_toggle" },
        { "the Autoplay switch", "watch_autoplay", "watch_autoplay", "" },
        { "the player", "watch_video_surface", "watch_video_surface", "" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.what);
        App a(Route::watch("vid_solder"));
        ASSERT_TRUE(a.tab_to("like_btn"));
        auto chain = a.chain_ids();
        if (std::string_view(test.clicked).empty()) {
            // The top bar between the search box and the connection pill.
            a.click_at(1000, 33);
        } else {
            a.click_id(test.clicked);
        }
        EXPECT_EQ(a.focused(), test.focused);
        auto liked = a.liked();
        a.space();
        EXPECT_EQ(a.app->model().is_liked("vid_solder"), std::ranges::find(liked, "vid_solder") != liked.end()) << "Space liked the video";
        EXPECT_EQ(a.focused(), test.focused);
        if (!std::string_view(test.focused).empty())
            continue;
        // Tab: after the control clicked, or from the top.
        auto clicked = std::ranges::find(chain, test.clicked);
        std::string expected = test.next;
        if (expected.empty() && !std::string_view(test.clicked).empty()) {
            ASSERT_NE(clicked, chain.end());
            expected = clicked + 1 == chain.end() ? chain.front() : *(clicked + 1);
        }
        a.key(Key::Tab);
        EXPECT_EQ(a.focused(), expected);
    }
}

TEST(Focus, ThePaletteGivesNoFocusBackAfterAPress)
{
    struct Case {
        char const* what;
        std::function<void(App&)> close;
        char const* focused;
    };
    Case const cases[] = {
        { "closed by Escape", [](App& a) { a.key(Key::Escape); }, "like_btn" },
        { "closed by Ctrl+K", [](App& a) { a.ctrl_k(); }, "like_btn" },
        { "a click outside it", [](App& a) { a.click_at(8, 790); }, "" },
        { "a click in its field, then Escape",
            [](App& a) {
                a.click_id("palette_input");
                a.key(Key::Escape);
            },
            "" },
        { "a click on its card, then Escape",
            [](App& a) {
                a.click_id("palette_card");
                a.key(Key::Escape);
            },
            "" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.what);
        App a(Route::watch("vid_solder"));
        ASSERT_TRUE(a.tab_to("like_btn"));
        a.ctrl_k();
        ASSERT_EQ(a.focused(), "palette_input");
        test.close(a);
        ASSERT_FALSE(a.app->model().palette_open);
        EXPECT_EQ(a.focused(), test.focused);
        a.space();
        EXPECT_EQ(a.app->model().is_liked("vid_solder"), !std::string_view(test.focused).empty());
    }
}

namespace {

// A page to walk, reached from a new application on the sample catalogue.
struct Page {
    char const* name;
    std::function<void(App&)> open;
    double width { 1280 };
    bool failing_writes { false }; // every file write fails while a control acts
    char const* still_shown { "" }; // a control that must still be there once it acted
};

void go(App& a, Route route)
{
    a.app->apply_launch_route(std::move(route));
    a.frame();
}

// Adds each video to the shared queue from its Watch page, as the user would.
void queue_videos(App& a, std::initializer_list<char const*> ids)
{
    for (auto const* id : ids) {
        go(a, Route::watch(id));
        ASSERT_TRUE(a.driver->invoke_control(std::string("queue_btn_") + id));
        a.frame();
    }
}

}

// Every control of every page's focus chain, focused and activated with Space: one that leaves
// its page as it was (the same route) has an element id and keeps the focus (unless it took
// itself away, as "Clear history" does); one that changes the route keeps the focus only where
// the new page shows it, and otherwise leaves nothing focused. A control that opens the palette
// gets the focus back when the palette closes.
TEST(Focus, EveryControlThatStaysOnItsPageKeepsTheFocus)
{
    std::optional<vexa::testing::ScratchDirectory> history_home;
    Page const pages[] = {
        { "Home", [](App&) {} },
        { "Trending", [](App& a) { go(a, Route::trending()); } },
        { "Subscriptions", [](App& a) { go(a, Route::subscriptions()); } },
        { "Queue",
            [](App& a) {
                queue_videos(a, { "vid_solder", "vid_donut" });
                go(a, Route::queue());
            } },
        { "Watch, with a notice and a segment to skip",
            [](App& a) {
                auto& model = a.app->state().model();
                model.push_notice("A notice");
                model.settings.sponsor_categories["selfpromo"] = vexa::SegmentMode::Show;
                go(a, Route::watch("vid_solder"));
                model.playback_position = 40;
                a.app->state().mark_dirty();
                a.frame();
                ASSERT_NE(vexa::test::find_by_id(a.root(), "sb_skip_btn"), nullptr);
            } },
        { "Watch in a narrow window", [](App& a) { go(a, Route::watch("vid_moon_base")); }, 560 },
        { "Channel, followed", [](App& a) { go(a, Route::channel("ch_orbit")); } },
        { "Channel, not followed", [](App& a) { go(a, Route::channel("ch_trail")); } },
        { "Playlist",
            [](App& a) {
                vexa::Playlist playlist;
                playlist.id = "pl_test";
                playlist.title = "Test list";
                playlist.video_ids = { "vid_solder", "vid_donut" };
                playlist.video_count = 2;
                a.app->state().model().playlists.push_back(std::move(playlist));
                go(a, Route::playlist("pl_test"));
            } },
        { "Search", [](App& a) { go(a, Route::search("o")); } },
        { "History",
            [](App& a) {
                for (auto const* id : { "vid_solder", "vid_donut" })
                    a.app->state().open_video(id);
                go(a, Route::history());
            } },
        { "History whose clear is refused",
            [&history_home](App& a) {
                history_home.emplace("focus-history");
                a.app->state().set_history(vexa::OwnerHistory::open_in("user:test", history_home->path()));
                for (auto const* id : { "vid_solder", "vid_donut" })
                    a.app->state().open_video(id);
                go(a, Route::history());
            },
            1280, true, "clear_history_btn" },
        { "Settings, with devices", [](App& a) { a.app->show_device_sync(); a.frame(); } },
        { "the palette",
            [](App& a) {
                a.ctrl_k();
                a.type("o");
            } },
    };
    for (auto const& page : pages) {
        SCOPED_TRACE(page.name);
        auto open = [&] {
            auto a = std::make_unique<App>(Route::home(), page.width);
            page.open(*a);
            return a;
        };
        auto length = focus_chain(open()->root()).size();
        ASSERT_GT(length, 0u);
        for (std::size_t place = 0; place < length; ++place) {
            auto a = open();
            auto chain = focus_chain(a->root());
            ASSERT_EQ(chain.size(), length);
            auto* control = chain[place];
            auto id = control->widget_id().value_or("");
            auto name = control->accessibility() ? control->accessibility()->name : control->type_name();
            SCOPED_TRACE(::testing::Message() << "control " << place << " " << (id.empty() ? "(no id)" : id) << " \"" << name << "\"");
            move_focus(a->root(), FocusRequest { std::nullopt, control });
            remember_focus(a->root());
            auto route = a->route();
            bool palette = a->app->model().palette_open;
            {
                std::optional<vexa::testing::FailingWrites> failing;
                if (page.failing_writes)
                    failing.emplace();
                a->space();
            }
            if (!palette && a->app->model().palette_open) {
                // The palette took the focus into its field, and gives it back when it closes.
                EXPECT_EQ(a->focused(), "palette_input");
                a->key(Key::Escape);
                EXPECT_EQ(a->focused(), id);
            } else if (a->route() == route && a->app->model().palette_open == palette) {
                EXPECT_FALSE(id.empty()) << "a control that stays on its page has no element id";
                EXPECT_TRUE(id != page.still_shown || a->in_chain(id)) << "the control is gone";
                if (a->in_chain(id)) {
                    EXPECT_EQ(a->focused(), id);
                }
            } else {
                // Another page, or the palette closed: the control that made the change keeps the
                // focus where it is still shown; nothing else has it.
                EXPECT_EQ(a->focused(), !id.empty() && a->in_chain(id) ? id : "");
            }
        }
    }
}
