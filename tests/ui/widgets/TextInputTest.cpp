/*
 * Exercises the text input widget through a FrameDriver, the way the runtime feeds it pointer,
 * text and key events. A fixture lays out a row with a box followed by the field and binds the
 * field to a text cell that the test also holds, so each case can check what the field published
 * and what it read back. Focus lives in the process-wide FocusState, which the fixture resets by
 * default. Calling build again replaces the whole tree and keeps the cell and the focus state,
 * which is how the rebuild case works. Other cases call handle_event directly to see whether the
 * field claimed an event.
 */
#include <gtest/gtest.h>

#include "kaso/ui/Clipboard.h"
#include "kaso/ui/FocusState.h"
#include "kaso/ui/FrameDriver.h"
#include "kaso/ui/LocalTextCell.h"
#include "kaso/ui/TextInput.h"
#include "tests/ui/widgets/TestWidgets.h"

using namespace kaso::ui;
using namespace kaso::ui::testing;
using Field = kaso::ui::widget::TextInput;

namespace {

Modifiers const none {};
// Builds a Modifiers value with only the shift flag set, for selection cases; control() below does
// the same for the shortcut cases.
Modifiers shift()
{
    Modifiers modifiers;
    modifiers.shift = true;
    return modifiers;
}
Modifiers control()
{
    Modifiers modifiers;
    modifiers.control = true;
    return modifiers;
}

// The text is what a Key::Character press carries, so a control press with "c" reaches the field
// as the copy shortcut.
KeyDown key(Key named, std::string text = {})
{
    KeyDown down;
    down.key = named;
    down.text = std::move(text);
    return down;
}

// A 300-wide row holding a box and then the field (x 100..400), over a shared cell.
struct InputFixture {
    // Passing false for reset keeps whatever focus an earlier fixture or case left in FocusState.
    explicit InputFixture(TextCellHandle shared, std::optional<std::string> id = std::nullopt, bool reset = true)
        : cell(std::move(shared))
    {
        if (reset)
            FocusState::current().reset();
        build(id);
    }
    // The cell and FocusState persist across calls, so a field built again with the same id can
    // take back its focus and caret.
    void build(std::optional<std::string> id)
    {
        // Aligning to the start keeps the 30-high box from stretching, so a press at y 60 falls
        // below both children.
        auto root = std::make_unique<Stack>(kaso::layout::FlexDirection::Row);
        root->style.align_items = kaso::layout::AlignItems::Start;
        other = &root->add(Box(100, 30));
        // Filling the width makes the field span the holder's 300, so it covers x 100..400 next to
        // the 100-wide box.
        auto made = Field::from_state(cell).with_fill_width(true).with_placeholder("Search");
        // Without an id the field reports the default id "text_input".
        if (id)
            made.with_id(*id);
        Stack holder;
        holder.style.size.width = kaso::layout::Dimension::px(300);
        field = &holder.add(std::move(made));
        root->add(std::move(holder));
        // The driver owns the tree; other and field point into it and only stay valid until the
        // next build.
        driver = std::make_unique<FrameDriver>(std::move(root), Theme::dark());
        driver->set_viewport(400, 100, 1.0f);
        // The first frame lays the tree out, so x positions given to click land on the right
        // widget.
        driver->frame(0);
    }
    // y 10 lies inside both the box and the field, so x alone picks the target.
    void click(double x, Modifiers modifiers = {}) { driver->dispatch(PointerDown { x, 10 }, modifiers); }
    void type(std::string text) { driver->dispatch(TextInput { std::move(text) }, none); }
    void press(Key named, Modifiers modifiers = {}, std::string text = {}) { driver->dispatch(key(named, std::move(text)), modifiers); }

    TextCellHandle cell;
    Box* other { nullptr };
    Field* field { nullptr };
    std::unique_ptr<FrameDriver> driver;
};

// The caret's fill: the narrow rectangle in the theme's text colour.
std::optional<Rect> caret_rect(FrameDriver const& driver)
{
    // The caret is taken to be the first fill in the theme's text colour that is narrower than 2
    // px.
    for (auto const& fill : commands_of<FillRect>(driver.scene()))
        if (fill.color == driver.theme().text && fill.rect.width() < 2)
            return fill.rect;
    return std::nullopt;
}

}

TEST(TextInput, IsNamedTextInputWithoutAnId)
{
    InputFixture fixture(LocalTextCell::create());
    EXPECT_EQ(fixture.field->widget_id(), "text_input");
    InputFixture named(LocalTextCell::create(), "search_input");
    EXPECT_EQ(named.field->widget_id(), "search_input");
}

TEST(TextInput, AClickFocusesItAndTypingPublishesIntoTheCell)
{
    auto cell = LocalTextCell::create();
    InputFixture fixture(cell, "search_input");
    // No click has happened yet, so the field is unfocused and ignores the text.
    fixture.type("ignored");
    EXPECT_EQ(cell->text(), "") << "an unfocused field takes no text";

    // x 150 is inside the field (100..400), so the press focuses it and records its id in
    // FocusState.
    fixture.click(150);
    EXPECT_TRUE(fixture.field->is_focused());
    EXPECT_EQ(FocusState::current().focus(), FocusState::Focus { "search_input" });
    fixture.type("cats");
    fixture.type(" \xc3\xa9t\xc3\xa9");
    EXPECT_EQ(cell->text(), "cats \xc3\xa9t\xc3\xa9");
    // The two type calls each published once, so the fresh cell's generation has reached 2.
    EXPECT_EQ(cell->generation(), 2u);
    fixture.press(Key::Backspace);
    EXPECT_EQ(cell->text(), "cats \xc3\xa9t");

    // Siblings are asked in child order, so a press that the box before the field takes never
    // reaches the field; but the press asked for no focus, so the runtime takes it from the field.
    fixture.click(50);
    EXPECT_EQ(fixture.other->clicks, 1);
    EXPECT_FALSE(fixture.field->is_focused());
    EXPECT_FALSE(FocusState::current().focus());
    // A press that reaches it outside its rectangle (below the box) takes the focus away.
    fixture.click(150);
    ASSERT_TRUE(fixture.field->is_focused());
    // y 60 is below the 30-high children, still inside the row, so the press reaches the field
    // outside its rectangle.
    fixture.driver->dispatch(PointerDown { 50, 60 }, none);
    EXPECT_FALSE(fixture.field->is_focused());
    EXPECT_FALSE(FocusState::current().focus());
}

TEST(TextInput, TakesUpWhatTheApplicationPublished)
{
    auto cell = LocalTextCell::create("first");
    InputFixture fixture(cell);
    EXPECT_EQ(fixture.field->text(), "first");
    cell->publish("from the application");
    // The field shows the application's publication only after the next frame reads the cell.
    fixture.driver->frame(16);
    EXPECT_EQ(fixture.field->text(), "from the application");
    // An event sees it too, before it edits.
    cell->publish("abc");
    // x 390 is past the end of "abc", so the caret lands at the end and the typed "d" is appended.
    fixture.click(390);
    fixture.type("d");
    EXPECT_EQ(cell->text(), "abcd");
}

TEST(TextInput, LeavesEnterEscapeAndTabToOthers)
{
    InputFixture fixture(LocalTextCell::create("abc"));
    fixture.click(150);
    for (Key named : { Key::Enter, Key::Escape, Key::Tab, Key::ArrowUp }) {
        // Calling handle_event directly exposes context.handled, which the driver would hide.
        EventContext context { key(named), none, 1.0f };
        fixture.field->handle_event(context);
        EXPECT_FALSE(context.handled) << int(named);
    }
    EventContext typed { key(Key::Character, "k"), none, 1.0f };
    fixture.field->handle_event(typed);
    EXPECT_TRUE(typed.handled) << "a character key is the field's while it has the focus";
    // With control held, a letter other than the field's own shortcuts is left unhandled for the
    // application.
    EventContext shortcut { key(Key::Character, "k"), control(), 1.0f };
    fixture.field->handle_event(shortcut);
    EXPECT_FALSE(shortcut.handled);
    // Alt+Left is the back shortcut: the caret stays.
    Modifiers alt;
    alt.alt = true;
    // Records the caret so the test can show that Alt+Left leaves it where it was.
    auto caret = fixture.field->editor().caret();
    EventContext back { key(Key::ArrowLeft), alt, 1.0f };
    fixture.field->handle_event(back);
    EXPECT_FALSE(back.handled);
    EXPECT_EQ(fixture.field->editor().caret(), caret);
}

TEST(TextInput, SelectsWithShiftAndCopiesCutsAndPastesThroughTheClipboard)
{
    auto cell = LocalTextCell::create("hello world");
    InputFixture fixture(cell);
    // In tests the clipboard is kept in memory, so copy and paste never touch the desktop
    // clipboard.
    ASSERT_FALSE(Clipboard::uses_desktop());
    fixture.click(390); // after the text
    fixture.press(Key::End);
    // Five shift presses from the end of "hello world" move the caret back over five letters,
    // selecting "world".
    for (int i = 0; i < 5; ++i)
        fixture.press(Key::ArrowLeft, shift());
    EXPECT_EQ(fixture.field->editor().selected_text(), "world");
    fixture.press(Key::Character, control(), "c");
    EXPECT_EQ(Clipboard::text(), "world");
    fixture.press(Key::Home);
    // Pasting at Home inserts the copied "world" before "hello".
    fixture.press(Key::Character, control(), "v");
    EXPECT_EQ(cell->text(), "worldhello world");
    // Control+A selects everything, and the following Control+X moves all of it to the clipboard.
    fixture.press(Key::Character, control(), "a");
    fixture.press(Key::Character, control(), "x");
    EXPECT_EQ(cell->text(), "");
    EXPECT_EQ(Clipboard::text(), "worldhello world");
    // Pasted line breaks become spaces.
    ASSERT_TRUE(Clipboard::set_text("two\nlines"));
    fixture.press(Key::Character, control(), "v");
    EXPECT_EQ(cell->text(), "two lines");
}

TEST(TextInput, ACutTheClipboardRefusesKeepsTheText)
{
    auto cell = LocalTextCell::create("keep me");
    InputFixture fixture(cell);
    ASSERT_FALSE(Clipboard::uses_desktop());
    ASSERT_TRUE(Clipboard::set_text("before"));
    fixture.click(390);
    fixture.press(Key::Character, control(), "a");
    // With the in-memory clipboard refusing writes, the cut must leave both the cell text and the
    // old clipboard text unchanged.
    Clipboard::set_in_memory_refuses(true);
    fixture.press(Key::Character, control(), "x");
    Clipboard::set_in_memory_refuses(false);
    EXPECT_EQ(cell->text(), "keep me");
    EXPECT_EQ(Clipboard::text(), "before");
}

TEST(TextInput, AClickPlacesTheCaretAndADragSelects)
{
    // Digits: every letter as wide as the next.
    auto cell = LocalTextCell::create("0123456789");
    InputFixture fixture(cell);
    // One pixel into the field is nearer boundary 0 than boundary 1, so the caret goes to the
    // start.
    fixture.click(100 + 1); // just inside the left edge
    EXPECT_EQ(fixture.field->editor().caret(), 0u);
    // A move while the button is still down extends the selection from anchor 0 to the end of the
    // text.
    fixture.driver->dispatch(PointerMove { 390, 10 }, none);
    EXPECT_EQ(fixture.field->editor().selected_text(), "0123456789");
    fixture.driver->dispatch(PointerUp { 390, 10 }, none);
    fixture.driver->dispatch(PointerMove { 100, 10 }, none);
    EXPECT_EQ(fixture.field->editor().selected_text(), "0123456789") << "the drag ended with the release";

    // Clicking between letters lands on the nearer boundary.
    fixture.driver->frame(16);
    auto at_end = caret_rect(*fixture.driver);
    ASSERT_TRUE(at_end);
    // Ten equal digits span from x 100 to the caret, so a caret at x 170 would give 7 px per
    // letter.
    double per_letter = (at_end->x0 - 100) / 10;
    // 3.3 letters in rounds to boundary 3, and 3.7 letters in rounds to boundary 4.
    fixture.click(100 + per_letter * 3.3);
    EXPECT_EQ(fixture.field->editor().caret(), 3u);
    fixture.click(100 + per_letter * 3.7);
    EXPECT_EQ(fixture.field->editor().caret(), 4u);
    // Shift keeps anchor 4 and moves the caret to boundary 6, so the selection covers digits 4 and
    // 5.
    fixture.click(100 + per_letter * 6.2, shift());
    EXPECT_EQ(fixture.field->editor().selected_text(), "45");
}

TEST(TextInput, FocusAndCaretSurviveAWholeTreeRebuild)
{
    auto cell = LocalTextCell::create("rebuild me");
    InputFixture fixture(cell, "palette_input");
    fixture.click(150);
    // Home then one right press puts the caret at 1; the shift press moves it to 2 and leaves the
    // anchor at 1.
    fixture.press(Key::Home);
    fixture.press(Key::ArrowRight);
    fixture.press(Key::ArrowRight, shift());
    // A new tree: new widgets, the same id.
    fixture.build(std::string("palette_input"));
    EXPECT_TRUE(fixture.field->is_focused());
    EXPECT_EQ(fixture.field->editor().caret(), 2u);
    EXPECT_EQ(fixture.field->editor().anchor(), 1u);
    // Typing replaces the selected "e" between offsets 1 and 2.
    fixture.type("X");
    EXPECT_EQ(cell->text(), "rXbuild me");
    // Another id in its place does not inherit them.
    fixture.build(std::string("search_input"));
    EXPECT_FALSE(fixture.field->is_focused());
}

TEST(TextInput, DrawsThePlaceholderWhileEmptyAndTheCaretWhileFocused)
{
    auto cell = LocalTextCell::create();
    InputFixture fixture(cell);
    // An empty, unfocused field draws only its placeholder, in the muted colour, and no caret.
    auto texts = commands_of<DrawText>(fixture.driver->scene());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Search");
    EXPECT_EQ(texts[0].style.color, Theme::dark().text_muted);
    EXPECT_FALSE(caret_rect(*fixture.driver));

    fixture.click(150);
    fixture.type("q");
    fixture.driver->frame(16);
    texts = commands_of<DrawText>(fixture.driver->scene());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "q");
    auto caret = caret_rect(*fixture.driver);
    ASSERT_TRUE(caret);
    EXPECT_GT(caret->x0, 100);
    // The text is drawn inside a clip set to the field's own rectangle, and that clip is the first
    // one pushed.
    auto clips = commands_of<PushClip>(fixture.driver->scene());
    ASSERT_FALSE(clips.empty());
    EXPECT_EQ(clips[0].rect, fixture.field->layout_rect());
}

TEST(TextInput, KeepsTheCaretInViewInALongText)
{
    // Three hundred wide letters overflow the 300-px field, so reaching the end needs horizontal
    // scrolling.
    auto cell = LocalTextCell::create(std::string(300, 'm'));
    InputFixture fixture(cell);
    fixture.click(150);
    fixture.press(Key::End);
    fixture.driver->frame(16);
    auto caret = caret_rect(*fixture.driver);
    ASSERT_TRUE(caret);
    auto rect = fixture.field->layout_rect();
    EXPECT_GE(caret->x0, rect.x0);
    // The small tolerance absorbs rounding at the field's right edge.
    EXPECT_LE(caret->x1, rect.x1 + 0.01);
    auto texts = commands_of<DrawText>(fixture.driver->scene());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_LT(texts[0].origin.x, rect.x0) << "the start of the text is scrolled away";
}

TEST(TextInput, ARefusedPublicationKeepsWhatWasTyped)
{
    // The cell always reports "fixed" and rejects every publish, so the field can only keep its
    // own copy.
    class Refusing final : public TextCell {
    public:
        std::string text() const override { return "fixed"; }
        uint64_t generation() const override { return 7; }
        bool publish(std::string) override { return false; }
    };
    InputFixture fixture(std::make_shared<Refusing>());
    fixture.click(390);
    fixture.type("!");
    // The refused publication leaves the field showing its own edit, while the cell still holds
    // "fixed".
    EXPECT_EQ(fixture.field->text(), "fixed!");
}

TEST(TextInput, IsAnnouncedAsAFieldNamedByItsDescription)
{
    // The text given to with_text names the field rather than the placeholder.
    auto field = Field::local().with_placeholder("grayjay:// pairing invite").with_text("Grayjay pairing invite");
    auto node = field.accessibility();
    ASSERT_TRUE(node);
    EXPECT_EQ(node->role, AccessRole::TextField);
    EXPECT_EQ(node->name, "Grayjay pairing invite");
    // The search kind changes the role, and with no text the name comes from the placeholder.
    auto search = Field::local().with_placeholder("Search").with_kind(TextInputKind::Search);
    EXPECT_EQ(search.accessibility()->role, AccessRole::SearchField);
    EXPECT_EQ(search.accessibility()->name, "Search");
}

TEST(TextInput, AnExternalBufferHoldsTheTextAcrossRebuilds)
{
    // No fixture is used here, so focus is cleared by hand.
    FocusState::current().reset();
    auto buffer = LocalTextCell::create();
    {
        auto field = Field::local().with_id("grayjay_pairing_invite").with_external_buffer(buffer);
        // Focus is set directly because no driver dispatches a click.
        field.set_focus(true);
        EventContext typed { TextInput { "grayjay://abc" }, none, 1.0f };
        field.handle_event(typed);
    }
    EXPECT_EQ(buffer->text(), "grayjay://abc");
    // A new field given the same buffer starts from the text left there.
    auto again = Field::local().with_id("grayjay_pairing_invite").with_external_buffer(buffer);
    EXPECT_EQ(again.text(), "grayjay://abc");
}
