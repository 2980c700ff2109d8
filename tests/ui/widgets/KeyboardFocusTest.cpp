// Moving the focus from the keyboard: Tab and Shift+Tab through the focusable widgets in tree
// order, wrapping, within what captures the pointer; the ring drawn once the keyboard moved the
// focus; the focus a rebuilt tree gives back to the widget with the same id; scroll views
// revealing what the focus reached; Enter and Space on the focused widget.

#include <gtest/gtest.h>

#include "kaso/ui/FocusState.h"
#include "kaso/ui/FrameDriver.h"
#include "kaso/ui/KeyboardFocus.h"
#include "kaso/ui/NavSplit.h"
#include "kaso/ui/Scrollable.h"
#include "kaso/ui/Theme.h"
#include "tests/ui/widgets/TestWidgets.h"

namespace kaso::ui {
namespace {

using testing::commands_of;
using testing::Stack;

// A focusable box, which may hold children. Enter reaches it as a key only when it takes keys;
// otherwise, like a switch, it acts through perform_action.
class Focusable final : public Widget {
public:
    explicit Focusable(std::string id, float height = 30)
        : m_id(std::move(id))
        , m_height(height)
    {
    }
    Focusable&& with(WidgetBox child) &&
    {
        m_children.push_back(std::move(child));
        return std::move(*this);
    }

    // An empty id stands for none.
    std::optional<std::string> widget_id() const override
    {
        if (m_id.empty())
            return std::nullopt;
        return m_id;
    }
    layout::Style layout_style() const override
    {
        layout::Style style;
        style.flex_direction = layout::FlexDirection::Column;
        style.size.width = layout::Dimension::px(200);
        if (m_children.empty())
            style.size.height = layout::Dimension::px(m_height);
        style.flex_shrink = 0;
        return style;
    }
    void for_each_child(std::function<void(Widget&)> const& visit) override
    {
        for (auto& child : m_children)
            visit(*child);
    }
    void draw(Scene& scene, DrawContext& context) override
    {
        scene.fill_rect(m_rect, Color::rgb(40, 40, 40));
        draw_children(scene, context);
    }
    void handle_event(EventContext& context) override
    {
        deliver_to_children(context);
        auto position = context.logical_position();
        bool inside = position && m_rect.contains(*position);
        activating_seen.push_back(FocusState::current().activating());
        // Holds a press as a button does: from a primary press over it to the release.
        if (auto const* down = std::get_if<PointerDown>(&context.event); down && down->button == PointerButton::Primary)
            m_pressed = inside && !context.handled;
        if (std::holds_alternative<PointerUp>(context.event))
            m_pressed = false;
        if (click_focuses && std::holds_alternative<PointerUp>(context.event) && inside && !context.handled) {
            context.focus_request = FocusRequest::of(*this);
            context.handled = true;
        }
        auto const* key = std::get_if<KeyDown>(&context.event);
        if (takes_keys && m_focused && key && key->key == Key::Enter && !context.handled) {
            ++keyed;
            context.handled = true;
        }
    }
    bool is_focusable() const override { return true; }
    bool holds_press() const override { return m_pressed; }
    void set_focus(bool focused) override { m_focused = focused; }
    bool is_focused() const override { return m_focused; }
    bool shows_own_focus() const override { return own_focus; }
    double corner_radius() const override { return radius; }
    bool wants_pointer_capture() const override { return capture; }
    bool perform_action(ActionRequest const& request) override
    {
        if (request.kind != ActionRequestKind::Default)
            return false;
        ++performed;
        return true;
    }

    bool takes_keys { false };
    bool click_focuses { false }; // a release over it asks for its focus
    bool own_focus { false };
    bool capture { false };
    double radius { 0 };
    int keyed { 0 };
    int performed { 0 };
    std::vector<bool> activating_seen; // what the registry said of each event that reached it

private:
    std::string m_id;
    float m_height;
    bool m_focused { false };
    bool m_pressed { false };
    std::vector<WidgetBox> m_children;
};

// A column of the given widgets (or boxed widgets).
template<typename... W>
WidgetBox column(W&&... children)
{
    auto stack = std::make_unique<Stack>();
    auto add = [&]<typename C>(C&& child) {
        if constexpr (std::is_same_v<std::decay_t<C>, WidgetBox>)
            stack->add_box(std::forward<C>(child));
        else
            stack->add(std::forward<C>(child));
    };
    (add(std::forward<W>(children)), ...);
    return stack;
}

// A root over a tree that `make` builds anew at every layout build, as a page tree is.
class Rebuilding final : public Widget {
public:
    explicit Rebuilding(std::function<WidgetBox()> make)
        : m_make(std::move(make))
    {
    }
    layout::NodeId build_layout(layout::Tree& tree, BuildContext& context, NodeMap& nodes) override
    {
        m_tree = m_make();
        return m_tree->build_layout(tree, context, nodes);
    }
    void apply_layout(layout::Tree const& tree, layout::NodeId node, double x, double y) override
    {
        Widget::apply_layout(tree, node, x, y);
        m_tree->apply_layout(tree, node, x, y);
    }
    void draw(Scene& scene, DrawContext& context) override { m_tree->draw_with_presence(scene, context); }
    void for_each_child(std::function<void(Widget&)> const& visit) override
    {
        if (m_tree)
            visit(*m_tree);
    }
    bool take_structure_dirty() override { return std::exchange(rebuild, false); }
    bool rebuild { false };

private:
    std::function<WidgetBox()> m_make;
    WidgetBox m_tree;
};

struct Window {
    std::unique_ptr<FrameDriver> driver;
    Rebuilding* root { nullptr };
    uint64_t now { 0 };

    explicit Window(std::function<WidgetBox()> make)
    {
        // The registry outlives every window of the thread.
        FocusState::current().reset();
        auto owned = std::make_unique<Rebuilding>(std::move(make));
        root = owned.get();
        driver = std::make_unique<FrameDriver>(std::move(owned), Theme::dark());
        driver->set_viewport(400, 300, 1.0f);
        frame();
    }
    void frame() { driver->frame(now += 16); }
    void key(Key key, Modifiers modifiers = {})
    {
        driver->dispatch(KeyDown { key, {}, false }, modifiers);
        frame();
    }
    void rebuild()
    {
        root->rebuild = true;
        frame();
    }
    void click(Widget const& widget, PointerButton button = PointerButton::Primary)
    {
        auto rect = widget.layout_rect();
        click_at({ (rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2 }, button);
    }
    void click_at(Point at, PointerButton button = PointerButton::Primary)
    {
        driver->dispatch(PointerMove { at.x, at.y }, {});
        driver->dispatch(PointerDown { at.x, at.y, button }, {});
        driver->dispatch(PointerUp { at.x, at.y, button }, {});
        frame();
    }
    // The focused widget's place in the chain; -1 for none.
    int focused_place()
    {
        auto chain = focus_chain(*root);
        auto found = std::ranges::find_if(chain, [](Widget* widget) { return widget->is_focused(); });
        return found == chain.end() ? -1 : int(found - chain.begin());
    }
    std::string focused()
    {
        auto* widget = keyboard_focused(*root);
        return widget ? widget->widget_id().value_or("?") : "";
    }
    std::vector<std::string> chain()
    {
        std::vector<std::string> ids;
        for (auto* widget : focus_chain(*root))
            ids.push_back(widget->widget_id().value_or("?"));
        return ids;
    }
    template<typename W = Focusable>
    W* find(std::string_view id)
    {
        W* found = nullptr;
        std::function<void(Widget&)> visit = [&](Widget& widget) {
            if (!found && widget.widget_id() == id)
                found = dynamic_cast<W*>(&widget);
            widget.for_each_child(visit);
        };
        visit(*root);
        return found;
    }
    std::vector<StrokeRect> rings() const { return commands_of<StrokeRect>(driver->scene()); }
};

constexpr Modifiers shift { .shift = true };

WidgetBox three_in_a_column()
{
    return column(Focusable("a"), Stack(), Focusable("b"), Focusable("c"));
}

TEST(KeyboardFocus, TabStepsThroughTheTreeInOrderAndWrapsBothWays)
{
    Window window([] { return column(Focusable("a"), column(Focusable("b"), Focusable("c")), Focusable("d")); });
    EXPECT_EQ(window.chain(), (std::vector<std::string> { "a", "b", "c", "d" }));
    EXPECT_EQ(window.focused(), "");
    std::vector<std::string> forward;
    for (int i = 0; i < 5; ++i) {
        window.key(Key::Tab);
        forward.push_back(window.focused());
    }
    EXPECT_EQ(forward, (std::vector<std::string> { "a", "b", "c", "d", "a" }));
    window.key(Key::Tab, shift);
    EXPECT_EQ(window.focused(), "d");
    window.key(Key::Tab, shift);
    EXPECT_EQ(window.focused(), "c");
    // One focused widget at a time.
    int focused = 0;
    for (auto* widget : focus_chain(*window.root))
        focused += widget->is_focused();
    EXPECT_EQ(focused, 1);
    // Tab with Ctrl or Alt is not Tab.
    window.key(Key::Tab, { .control = true });
    window.key(Key::Tab, { .alt = true });
    EXPECT_EQ(window.focused(), "c");
}

TEST(KeyboardFocus, ShiftTabWithNothingFocusedStartsFromTheLast)
{
    Window window(three_in_a_column);
    window.key(Key::Tab, shift);
    EXPECT_EQ(window.focused(), "c");
}

TEST(KeyboardFocus, WhatCapturesThePointerKeepsTheFocusToItself)
{
    // A dialog over the page: its backdrop captures the pointer and holds the field and rows.
    Window window([] {
        auto field = Focusable("field");
        field.own_focus = true;
        auto card = Focusable("card").with(std::make_unique<Focusable>(std::move(field))).with(std::make_unique<Focusable>("row_0")).with(
            std::make_unique<Focusable>("row_1"));
        auto backdrop = Focusable("backdrop").with(std::make_unique<Focusable>(std::move(card)));
        backdrop.capture = true;
        return column(Focusable("page_a"), Focusable("page_b"), std::move(backdrop));
    });
    // The backdrop and the card hold focusable widgets, so the keyboard passes them over.
    EXPECT_EQ(window.chain(), (std::vector<std::string> { "field", "row_0", "row_1" }));
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        window.key(Key::Tab);
        seen.push_back(window.focused());
    }
    EXPECT_EQ(seen, (std::vector<std::string> { "field", "row_0", "row_1", "field" }));
}

TEST(KeyboardFocus, WidgetsNotOnScreenAreSkipped)
{
    // A rail that is not shown takes no keys; a widget with no size is not on screen.
    Window window([] {
        auto split = NavSplit(std::make_unique<Focusable>("rail_item"), column(Focusable("sized"), Focusable("flat", 0)))
                         .known_width(400)
                         .shown(false)
                         .open_fraction(0);
        auto holder = std::make_unique<Stack>();
        holder->add(std::move(split));
        return holder;
    });
    EXPECT_EQ(window.chain(), (std::vector<std::string> { "sized" }));
}

TEST(KeyboardFocus, TheRingShowsOnlyOnceTheKeyboardMovedTheFocus)
{
    Window window([] {
        auto rounded = Focusable("rounded");
        rounded.radius = 8;
        auto field = Focusable("field");
        field.own_focus = true;
        return column(std::move(rounded), std::move(field));
    });
    // Focused otherwise (as a click focuses): no ring.
    move_focus(*window.root, FocusRequest::element("rounded"));
    window.frame();
    EXPECT_TRUE(window.rings().empty());

    // A widget that shows its own focus gets none.
    window.key(Key::Tab);
    EXPECT_EQ(window.focused(), "field");
    EXPECT_TRUE(window.rings().empty());

    window.key(Key::Tab);
    ASSERT_EQ(window.focused(), "rounded");
    auto frame = window.find("rounded")->layout_rect();
    auto rings = window.rings();
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0], (StrokeRect { Rect { frame.x0 + 1, frame.y0 + 1, frame.x1 - 1, frame.y1 - 1 }, Theme::dark().accent, 2, 7 }));

    // A press of the pointer elsewhere takes the focus away, and the ring with it, until Tab is
    // pressed again.
    window.click_at({ 390, 290 });
    EXPECT_TRUE(window.rings().empty());
    EXPECT_EQ(window.focused(), "");
    window.key(Key::Tab);
    ASSERT_EQ(window.focused(), "rounded");
    EXPECT_EQ(window.rings().size(), 1u);
    // Another button keeps focus and ring: only the primary button is a click.
    window.click_at({ 390, 290 }, PointerButton::Secondary);
    EXPECT_EQ(window.focused(), "rounded");
    EXPECT_EQ(window.rings().size(), 1u);
}

// A page of buttons, which take no focus on a click, a field, which does, and a button without an
// id, as the press tests below use them.
WidgetBox pressable_page()
{
    auto field = Focusable("field");
    field.click_focuses = true;
    return column(Focusable("a"), Focusable("b"), Focusable("c"), std::move(field), Focusable(""), Focusable("e"));
}

TEST(KeyboardFocus, APressLeavesTheFocusOnlyToWhatTakesItOnAClick)
{
    struct Case {
        char const* what;
        char const* pressed; // "" for the widget without an id, "-" for where there is none
        PointerButton button;
        bool rebuilt;          // the tree is built again after the click
        char const* focused;   // after the click
        std::optional<Key> key; // then pressed (with Shift for Backward)
        bool shift;
        char const* then; // focused after the key
    };
    Case const cases[] = {
        { "a button", "c", PointerButton::Primary, false, "", Key::Tab, false, "field" },
        { "a button, then Shift+Tab", "c", PointerButton::Primary, false, "", Key::Tab, true, "b" },
        { "a button, the tree built again", "c", PointerButton::Primary, true, "", Key::Tab, false, "field" },
        { "the focused button itself", "b", PointerButton::Primary, false, "", Key::Tab, false, "c" },
        { "the last button, Tab wraps", "e", PointerButton::Primary, false, "", Key::Tab, false, "a" },
        { "no control", "-", PointerButton::Primary, false, "", Key::Tab, false, "a" },
        { "no control, then Shift+Tab", "-", PointerButton::Primary, false, "", Key::Tab, true, "e" },
        { "a button without an id", "", PointerButton::Primary, false, "", Key::Tab, false, "a" },
        { "a field, which takes the focus", "field", PointerButton::Primary, false, "field", Key::Tab, false, "?" },
        { "a button, then Space", "c", PointerButton::Primary, false, "", Key::Space, false, "" },
        { "a button, with the secondary button", "c", PointerButton::Secondary, false, "b", Key::Tab, false, "c" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.what);
        Window window(pressable_page);
        window.key(Key::Tab);
        window.key(Key::Tab);
        ASSERT_EQ(window.focused(), "b");
        if (std::string_view(test.pressed) == "-") {
            window.click_at({ 390, 290 }, test.button);
        } else {
            auto chain = focus_chain(*window.root);
            auto found = std::ranges::find_if(chain, [&](Widget* widget) { return widget->widget_id().value_or("") == test.pressed; });
            ASSERT_NE(found, chain.end());
            window.click(**found, test.button);
        }
        if (test.rebuilt)
            window.rebuild();
        EXPECT_EQ(window.focused(), test.focused);
        window.key(*test.key, test.shift ? shift : Modifiers {});
        EXPECT_EQ(window.focused(), test.then);
        // Space reached nothing: no widget acted.
        for (auto* widget : focus_chain(*window.root))
            EXPECT_EQ(dynamic_cast<Focusable*>(widget)->performed, 0) << widget->widget_id().value_or("?");
    }
}

TEST(KeyboardFocus, TheControlPressedIsForgottenWithItsId)
{
    bool with_c = true;
    Window window([&] { return with_c ? pressable_page() : column(Focusable("a"), Focusable("b"), Focusable("e")); });
    window.click(*window.find("c"));
    ASSERT_EQ(FocusState::current().tab_anchor(), (FocusState::Focus { "c", 0, 1 }));
    with_c = false;
    window.rebuild();
    EXPECT_EQ(FocusState::current().tab_anchor(), std::nullopt);
    // Back again, it brings nothing back: Tab starts from the first.
    with_c = true;
    window.rebuild();
    window.key(Key::Tab);
    EXPECT_EQ(window.focused(), "a");
}

// The registry knows while the user's choice acts: Enter or Space, or the release of a click.
TEST(KeyboardFocus, TheRegistryKnowsWhileWhatTheUserChoseActs)
{
    Window window([] { return column(Focusable("a")); });
    auto* a = window.find("a");
    struct Step {
        char const* what;
        Event event;
        Modifiers modifiers;
        bool activating;
    };
    Step const steps[] = {
        { "Enter", KeyDown { Key::Enter, {}, false }, {}, true },
        { "Space", KeyDown { Key::Space, {}, false }, {}, true },
        { "Shift+Enter", KeyDown { Key::Enter, {}, false }, shift, false },
        { "Tab", KeyDown { Key::Tab, {}, false }, {}, false },
        { "a letter", KeyDown { Key::Character, "x", false }, {}, false },
        { "Alt+Left", KeyDown { Key::ArrowLeft, {}, false }, { .alt = true }, false },
        { "a move", PointerMove { 10, 10 }, {}, false },
        { "a press", PointerDown { 10, 10 }, {}, false },
        { "the release of a click", PointerUp { 10, 10 }, {}, true },
        { "the release of another button", PointerUp { 10, 10, PointerButton::Secondary }, {}, false },
    };
    for (auto const& step : steps) {
        SCOPED_TRACE(step.what);
        a->activating_seen.clear();
        window.driver->dispatch(step.event, step.modifiers);
        ASSERT_FALSE(a->activating_seen.empty());
        EXPECT_EQ(a->activating_seen.front(), step.activating);
        EXPECT_FALSE(FocusState::current().activating());
    }
}

// Shows other content on the key "x", as an application's Back key shows another page: the page
// is built anew only at the next frame.
class Pager final : public Widget {
public:
    void handle_event(EventContext& context) override
    {
        if (auto const* key = std::get_if<KeyDown>(&context.event); key && key->text == "x") {
            FocusState::current().content_replaced();
            context.handled = true;
        }
    }
};

TEST(KeyboardFocus, KeysBeforeTheNextFrameFollowTheRecordNotTheTreeLeftBehind)
{
    Window window([] {
        auto stack = std::make_unique<Stack>();
        stack->add(Focusable("a"));
        stack->add(Focusable("b"));
        stack->add(Pager());
        return stack;
    });
    window.key(Key::Tab);
    window.key(Key::Tab);
    ASSERT_EQ(window.focused(), "b");
    // Both keys come in one batch, before any frame.
    window.driver->dispatch(KeyDown { Key::Character, "x", false }, {});
    window.driver->dispatch(KeyDown { Key::Space, {}, false }, {});
    EXPECT_EQ(window.focused(), "");
    EXPECT_EQ(window.find("b")->performed, 0);
}

TEST(KeyboardFocus, OtherContentKeepsOnlyTheFocusOfWhatMadeTheChange)
{
    auto& state = FocusState::current();
    state.reset();
    for (bool activating : { false, true }) {
        SCOPED_TRACE(activating);
        state.set_focused("a");
        state.set_activating(activating);
        state.content_replaced();
        EXPECT_EQ(state.focus().has_value(), activating);
        state.set_tab_anchor(FocusState::Focus { "b" });
        state.content_replaced();
        EXPECT_EQ(state.tab_anchor().has_value(), activating);
        state.set_activating(false);
    }
    // The two never stand together.
    state.set_focused("a");
    EXPECT_EQ(state.record(), (FocusState::Record { FocusState::Focus { "a" }, std::nullopt }));
    state.set_tab_anchor(FocusState::Focus { "b" });
    EXPECT_EQ(state.record(), (FocusState::Record { std::nullopt, FocusState::Focus { "b" } }));
    state.set_record({ FocusState::Focus { "a" }, FocusState::Focus { "b" } });
    EXPECT_EQ(state.record(), (FocusState::Record { FocusState::Focus { "a" }, std::nullopt }));
    state.reset();
}

// A column of focusable widgets with the given ids ("" for none).
WidgetBox focusables(std::vector<std::string> const& ids)
{
    auto stack = std::make_unique<Stack>();
    for (auto const& id : ids)
        stack->add(Focusable(id));
    return stack;
}

TEST(KeyboardFocus, ARebuiltTreeGivesTheFocusBackByIdAndPlace)
{
    struct Case {
        char const* what;
        std::vector<std::string> before;
        int tabs; // how many Tabs focus the widget
        std::vector<std::string> after;
        int restored; // its place in the rebuilt chain; -1 for none
    };
    Case const cases[] = {
        { "the same tree", { "a", "b", "c" }, 2, { "a", "b", "c" }, 1 },
        { "the same id elsewhere", { "a", "b", "c" }, 2, { "c", "new", "a", "b" }, 3 },
        { "the id gone", { "a", "b", "c" }, 2, { "a", "c" }, -1 },
        { "a widget without an id", { "a", "", "c" }, 2, { "a", "", "c" }, -1 },
        { "a repeated id, as many", { "a", "dup", "dup", "dup" }, 3, { "dup", "a", "dup", "dup" }, 2 },
        { "a repeated id, more of it", { "dup", "dup" }, 2, { "dup", "dup", "dup" }, 1 },
        { "a repeated id, fewer of it", { "dup", "dup", "dup" }, 1, { "dup", "dup" }, -1 },
        { "a repeated id, its place gone", { "dup", "dup", "dup" }, 3, { "dup", "dup" }, -1 },
        { "an id that now repeats", { "a", "b" }, 2, { "b", "a", "b" }, 0 },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.what);
        std::vector<std::string> ids = test.before;
        Window window([&] { return focusables(ids); });
        for (int i = 0; i < test.tabs; ++i)
            window.key(Key::Tab);
        ASSERT_EQ(window.focused_place(), test.tabs - 1);
        ids = test.after;
        window.rebuild();
        EXPECT_EQ(window.focused_place(), test.restored);
        int focused = 0;
        for (auto* widget : focus_chain(*window.root))
            focused += widget->is_focused();
        EXPECT_EQ(focused, test.restored < 0 ? 0 : 1);
        // What was not given back is forgotten: the id coming back later brings no focus.
        if (test.restored < 0) {
            EXPECT_FALSE(FocusState::current().focus());
            ids = test.before;
            window.rebuild();
            EXPECT_EQ(window.focused_place(), -1);
        }
    }
}

TEST(KeyboardFocus, TabGoesOnFromTheFocusARebuiltTreeGaveBack)
{
    Window window(three_in_a_column);
    window.key(Key::Tab);
    window.key(Key::Tab);
    window.rebuild();
    ASSERT_EQ(window.focused(), "b");
    window.key(Key::Tab);
    EXPECT_EQ(window.focused(), "c");
    window.rebuild();
    window.key(Key::Tab, shift);
    EXPECT_EQ(window.focused(), "b");
    // Enter and Space act on it without another Tab.
    window.rebuild();
    window.key(Key::Space);
    EXPECT_EQ(window.find("b")->performed, 1);
}

TEST(KeyboardFocus, TheRingStaysOverAGivenBackFocusOnlyWhenTheKeyboardMovedIt)
{
    Window window([] {
        auto a = Focusable("a");
        a.click_focuses = true;
        auto b = Focusable("b");
        b.click_focuses = true;
        return column(std::move(a), std::move(b));
    });
    window.key(Key::Tab);
    window.rebuild();
    ASSERT_EQ(window.focused(), "a");
    auto rings = window.rings();
    ASSERT_EQ(rings.size(), 1u);
    auto frame = window.find("a")->layout_rect();
    EXPECT_EQ(rings[0].rect, (Rect { frame.x0 + 1, frame.y0 + 1, frame.x1 - 1, frame.y1 - 1 }));

    // Focused by a click: given back too, with no ring.
    window.click(*window.find("b"));
    ASSERT_EQ(window.focused(), "b");
    window.rebuild();
    EXPECT_EQ(window.focused(), "b");
    EXPECT_TRUE(window.rings().empty());
    window.key(Key::Tab, shift);
    window.rebuild();
    EXPECT_EQ(window.focused(), "a");
    EXPECT_EQ(window.rings().size(), 1u);
}

TEST(KeyboardFocus, AFocusGivenBackDoesNotScroll)
{
    // The scroll view's offset outlives the tree, as a page's does.
    auto offset = std::make_shared<ScrollOffset>();
    Window window([&] {
        auto list = std::make_unique<Stack>();
        for (int i = 0; i < 20; ++i)
            list->add(Focusable("item_" + std::to_string(i)));
        return std::make_unique<Scrollable>(Scrollable().with_child(std::move(list)).with_persisted_offset("list", offset));
    });
    for (int i = 0; i < 12; ++i)
        window.key(Key::Tab);
    ASSERT_EQ(window.focused(), "item_11");
    ASSERT_EQ(offset->y, 60);
    // Scrolled back to the top by hand, the focused item out of view: a rebuild leaves it so.
    offset->y = 0;
    window.rebuild();
    EXPECT_EQ(window.focused(), "item_11");
    EXPECT_EQ(offset->y, 0);
}

TEST(KeyboardFocus, AScrollViewRevealsWhatTheFocusReached)
{
    Window window([] {
        auto list = std::make_unique<Stack>();
        for (int i = 0; i < 20; ++i)
            list->add(Focusable("item_" + std::to_string(i)));
        return std::make_unique<Scrollable>(std::move(Scrollable().with_child(std::move(list))));
    });
    std::function<Scrollable*(Widget&)> find_view = [&](Widget& widget) -> Scrollable* {
        if (auto* found = dynamic_cast<Scrollable*>(&widget))
            return found;
        Scrollable* inner = nullptr;
        widget.for_each_child([&](Widget& child) { inner = inner ? inner : find_view(child); });
        return inner;
    };
    auto* view = find_view(*window.root);
    ASSERT_NE(view, nullptr);
    for (int i = 0; i < 12; ++i)
        window.key(Key::Tab);
    ASSERT_EQ(window.focused(), "item_11");
    // Item 11 lies at 330..360 in a view 300 high: scrolled just far enough to show its bottom.
    EXPECT_EQ(view->offset().y, 60);
    // Back to the first: the view goes back to the top.
    window.key(Key::Tab, shift);
    for (int i = 0; i < 10; ++i)
        window.key(Key::Tab, shift);
    ASSERT_EQ(window.focused(), "item_0");
    EXPECT_EQ(view->offset().y, 0);
}

TEST(KeyboardFocus, EnterAndSpaceActOnTheFocusedWidgetOnce)
{
    Window window([] {
        auto keyed = Focusable("keyed");
        keyed.takes_keys = true;
        return column(Focusable("plain"), std::move(keyed));
    });
    window.key(Key::Enter); // nothing focused: nothing acts
    window.key(Key::Tab);
    auto* plain = window.find("plain");
    window.key(Key::Enter);
    window.key(Key::Space);
    EXPECT_EQ(plain->performed, 2);
    window.key(Key::Enter, shift);
    window.key(Key::Enter, { .control = true });
    EXPECT_EQ(plain->performed, 2);
    // A widget that takes Enter itself is not also asked for its default action.
    window.key(Key::Tab);
    auto* keyed = window.find("keyed");
    window.key(Key::Enter);
    EXPECT_EQ(keyed->keyed, 1);
    EXPECT_EQ(keyed->performed, 0);
}

}
}
