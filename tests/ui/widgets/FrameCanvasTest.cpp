/*
 * Tests that a FrameCanvas, which keeps its pixels from one frame to the next and paints again
 * only what changed, always ends a frame with the pixels a whole repaint of the same scene gives,
 * and reports whether it painted nothing, part or the whole. Most tests drive a Page through a
 * FrameDriver at 800x600. The Page holds a scroll view over a tall Mural, and run_steps applies
 * one change per frame, renders into the kept canvas and compares the result with a fresh
 * paint_offscreen. Other tests record Scenes by hand and paint them with the canvas directly, into
 * its own image, into a caller's buffer or into a buffer it was moved to. They check when packed
 * and planar video pictures are painted again, and which device-pixel bounds the damage then
 * reports.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include <fmt/format.h>

#include "kaso/ui/FrameCanvas.h"
#include "kaso/ui/FrameDriver.h"
#include "kaso/ui/Offscreen.h"
#include "kaso/ui/Scrollable.h"
#include "kaso/ui/TextRenderer.h"

using namespace kaso::ui;

namespace {

// Each band is 70 high and there are 40 of them, so the mural is 2800 high, several times the
// height of the 600-high viewport.
constexpr double band_height = 70;
// Band indices run from 0 to 39, and the random test's pick(bands + 1) - 1 also yields -1, a band
// that matches none.
constexpr int bands = 40;

// Builds a 64x36 opaque picture whose pixels all differ, so any copy of it that lands shifted or
// stale shows up in the pixel comparison.
ImageHandle striped_picture()
{
    auto image = std::make_shared<Image>();
    image->width = 64;
    image->height = 36;
    // Four bytes per pixel with no padding, so a row is 256 bytes.
    image->stride = image->width * 4;
    image->opaque = true;
    image->pixels.resize(std::size_t(image->stride) * std::size_t(image->height));
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            // Red grows with x and green with y, and blue alternates in a checkerboard. The
            // largest values stay within a byte: x = 63 gives 252 and y = 35 gives 245.
            uint32_t pixel = 0xff000000u | (uint32_t(x * 4) << 16) | (uint32_t(y * 7) << 8) | uint32_t((x + y) % 2 ? 0xff : 0x40);
            // The pixel is written at y * stride + x * 4; for example (2, 1) lands at byte 256 + 8
            // = 264.
            std::memcpy(&image->pixels[std::size_t(y) * std::size_t(image->stride) + std::size_t(x) * 4], &pixel, 4);
        }
    return image;
}

// A tall, wide picture with a band of every kind of command every 70 pixels. Like a real page it
// records only the bands it can see.
class Mural final : public Widget {
public:
    // Fixes the mural at 1200 by 2800 and forbids shrinking, so the flex layout cannot squeeze it
    // to the view's height and the content stays scrollable in both directions.
    kaso::layout::Style layout_style() const override
    {
        kaso::layout::Style style;
        style.size.width = kaso::layout::Dimension::px(1200);
        style.size.height = kaso::layout::Dimension::px(float(bands * band_height));
        style.flex_shrink = 0;
        return style;
    }
    // Records every kind of scene command for each band that meets context.visible, and skips the
    // rest, so the recorded scene changes as the view scrolls.
    void draw(Scene& scene, DrawContext& context) override
    {
        for (int i = 0; i < bands; ++i) {
            // Band i starts 70 * i below the mural's top; band 3, for example, spans m_rect.y0 +
            // 210 to m_rect.y0 + 280.
            double x = m_rect.x0, y = m_rect.y0 + i * band_height;
            if (!Rect { x, y, m_rect.x1, y + band_height }.intersects(context.visible))
                continue;
            // The shade depends on both the band and shade_step, so changing shade_step alters
            // every band at once; band 10 at step 5 gets 90.
            auto shade = uint8_t(40 + i * shade_step);
            // Only the band equal to tinted_band turns yellow. At -1, no band matches.
            scene.fill_rect(Rect::from_origin_size(x + 8, y + 6, 120, 58), i == tinted_band ? Color::rgb(250, 250, 0) : Color::rgb(shade, 60, 90), 8);
            // The half-pixel y offset puts the stroke's edges between pixel rows, so its
            // antialiased rim is what a scroll must carry over exactly.
            scene.stroke_rect(Rect::from_origin_size(x + 140, y + 6.5, 100, 57), Color::rgb(200, shade, 40), 2, 6);
            TextStyle style;
            style.size = 14;
            style.color = Color::rgb(230, 230, 230);
            // The width of 200 makes the text wrap, as the string itself says.
            scene.draw_text(fmt::format("Band {} with words that wrap over two lines", i), style, { x + 250, y + 9 }, 200);
            // The centre sits on a half pixel and the colour has alpha 0.8, so the circle's rim is
            // antialiased and blended over the backdrop.
            scene.fill_circle({ x + 480.5, y + 35 }, 22, Color::rgb(90, shade, 200).with_alpha(0.8f));
            scene.fill_gradient(Rect::from_origin_size(x + 520, y + 6, 90, 58), 4, { x + 520, y + 6 }, { x + 610, y + 64 }, Color::rgb(255, 0, 0),
                Color::rgb(0, 0, 255));
            scene.fill_polygon({ { x + 630, y + 60 }, { x + 660, y + 8 }, { x + 690, y + 60 } }, Color::rgb(20, 200, 120));
            StrokePath path;
            path.subpaths = { { { x + 700, y + 10 }, { x + 730, y + 60 }, { x + 760, y + 10 } } };
            path.color = Color::rgb(255, 255, 255);
            path.width = 3;
            scene.stroke_path(path);
            scene.draw_image(m_picture, Rect::from_origin_size(x + 780, y + 6, 100, 58), 6);
            // At x + 1100 this text lies beyond an 800-wide window, so it is seen only after a
            // horizontal scroll.
            scene.draw_text("far right", style, { x + 1100, y + 20 });
        }
    }
    // The band drawn yellow, or -1 for none; steps change it between frames to damage one band.
    int tinted_band { -1 };
    // Added per band to the base shade; steps change it to damage every band in the same frame.
    int shade_step { 5 };

private:
    // Each mural builds its picture once and keeps the same handle for every frame, so the image
    // itself never changes between frames.
    ImageHandle m_picture { striped_picture() };
};

// The window: a backdrop, a title above a scroll view inset by 20 (60 at the top), and a badge
// that may float
// over the view.
class Page final : public Widget {
public:
    // The scroll view persists its offset under the key "page" in the given cell, and the fixture
    // gives every test a fresh cell.
    explicit Page(ScrollOffsetCell cell)
        : m_scroll(std::make_unique<Scrollable>(Scrollable().with_child(Mural()).with_persisted_offset("page", std::move(cell))))
    {
    }
    // A flex column, so the scroll view is laid out below the 60 of top padding, where the title
    // is drawn.
    kaso::layout::Style layout_style() const override
    {
        kaso::layout::Style style;
        style.display = kaso::layout::Display::Flex;
        style.flex_direction = kaso::layout::FlexDirection::Column;
        style.padding = { 20, 60, 20, 20 }; // left, top, right, bottom
        return style;
    }
    // The scroll view is the only child, so layout and Widget::draw reach the mural only through
    // it.
    void for_each_child(std::function<void(Widget&)> const& visit) override { visit(*m_scroll); }
    // Paints in a fixed order: backdrop, title, children, then the badge last, so the badge floats
    // over the scrolled content and is not moved with it.
    void draw(Scene& scene, DrawContext& context) override
    {
        // The gradient runs across the whole window, so each pixel's backdrop differs from its
        // neighbour's, while the flat fill is the same everywhere.
        if (gradient_backdrop)
            scene.fill_gradient(m_rect, 0, { 0, 0 }, { m_rect.x1, m_rect.y1 }, Color::rgb(10, 10, 10), Color::rgb(60, 60, 60));
        else
            scene.fill_rect(m_rect, Color::rgb(18, 18, 24));
        TextStyle style;
        style.color = Color::rgb(255, 255, 255);
        scene.draw_text("Title above the view", style, { 24, 24 });
        Widget::draw(scene, context);
        if (badge_x)
            scene.fill_rect(Rect::from_origin_size(*badge_x, 300, 40, 40), Color::rgb(255, 120, 0), 20);
    }
    Scrollable& scroll() { return *m_scroll; }
    // The cast holds because the constructor gives the scroll view a Mural as its only child.
    Mural& mural() { return *static_cast<Mural*>(m_scroll->child()); }
    bool gradient_backdrop { false };
    // Unset means no badge is drawn; steps set, move or reset it to damage a small area over the
    // view.
    std::optional<double> badge_x;

private:
    std::unique_ptr<Scrollable> m_scroll;
};

struct Fixture {
    explicit Fixture(float scale)
    {
        // The raw pointer is taken before ownership moves into the driver. It stays valid for as
        // long as the driver holds the page.
        auto owned = std::make_unique<Page>(std::make_shared<ScrollOffset>());
        page = owned.get();
        driver = std::make_unique<FrameDriver>(std::move(owned), Theme::dark());
        // A viewport of 800x600 logical pixels at the given scale; at 2.0 the canvas is 1600x1200
        // device pixels.
        driver->set_viewport(800, 600, scale);
    }
    // Not owned here: the driver owns the page.
    Page* page { nullptr };
    std::unique_ptr<FrameDriver> driver;
    // Kept across every step of a test, so each frame after the first can reuse the pixels of the
    // one before.
    FrameCanvas canvas;
    // A clock advanced by 16 before each rendered frame, so every frame gets a later time.
    uint64_t now { 0 };
};

struct Step {
    std::string what;
    // Applied to the page just before the frame is rendered.
    std::function<void(Page&)> change;
    std::optional<FrameDamage::Kind> expected; // none: any way is fine, only the pixels count
};

// Turns the kind into a string so that a failed comparison prints readable names; "?" covers a
// value outside the three cases.
char const* kind_name(FrameDamage::Kind kind)
{
    switch (kind) {
    case FrameDamage::Kind::Nothing: return "nothing";
    case FrameDamage::Kind::Part: return "part";
    case FrameDamage::Kind::Whole: return "whole";
    }
    return "?";
}

// Runs the steps in order; after each, the canvas must hold what a whole repaint of the same
// scene gives, and must have got there the expected way.
void run_steps(float scale, std::vector<Step> const& steps)
{
    // A single fixture serves all the steps, so the canvas and the scroll offset carry over from
    // one step to the next.
    Fixture fixture(scale);
    for (auto const& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(*fixture.page);
        // Renders into the kept canvas, which decides for itself whether to paint nothing, a part
        // or the whole.
        auto damage = render_offscreen_into(*fixture.driver, fixture.now += 16, fixture.canvas);
        ASSERT_TRUE(damage.has_value()) << damage.error().message;
        if (step.expected) {
            EXPECT_STREQ(kind_name(damage->kind), kind_name(*step.expected));
        }
        // An independent whole paint of the same driver state serves as the reference picture.
        auto whole = paint_offscreen(*fixture.driver);
        ASSERT_TRUE(whole.has_value());
        auto const& kept = fixture.canvas.image();
        ASSERT_EQ(kept.width, whole->width);
        ASSERT_EQ(kept.height, whole->height);
        // Cairo's stroker rounds differently by a 256th of a pixel at different places, so an
        // antialiased edge may differ by a step or two. Where the edge of a repainted region cuts
        // through a shape's antialiased rim, Cairo's rasteriser gives those few rim pixels a
        // coverage up to a few 256ths off. Pixels left stale differ by far more, and in far more
        // places.
        int worst = 0, rim_pixels = 0;
        // Holds the first pixel, in row-major order, that reached the largest difference, because
        // the comparison is strict. It stays empty when nothing differs, and -1,-1 is then
        // printed.
        std::optional<std::pair<int, int>> where;
        for (int y = 0; y < kept.height; ++y)
            for (int x = 0; x < kept.width; ++x) {
                auto offset = std::size_t(y) * std::size_t(kept.stride) + std::size_t(x) * 4;
                int pixel_worst = 0;
                // A pixel's difference is the largest difference over its four bytes, alpha
                // included.
                for (int channel = 0; channel < 4; ++channel)
                    pixel_worst = std::max(pixel_worst, std::abs(int(kept.data()[offset + channel]) - int(whole->data()[offset + channel])));
                // Counts the pixels off by more than 3. The limit of 24 below allows a few rim
                // pixels while a stale region fails it at once.
                rim_pixels += pixel_worst > 3;
                if (pixel_worst > worst) {
                    worst = pixel_worst;
                    where = { x, y };
                }
            }
        EXPECT_LE(worst, 12) << "at " << (where ? where->first : -1) << "," << (where ? where->second : -1);
        EXPECT_LE(rim_pixels, 24) << "pixels off by more than 3; the worst at " << (where ? where->first : -1) << ","
                                  << (where ? where->second : -1);
        // Whenever nothing was painted, the damage must not report any area either.
        if (damage->kind == FrameDamage::Kind::Nothing) {
            EXPECT_TRUE(damage->bounds.is_empty());
        }
    }
}

// Captures the target by value, so each step keeps its own offset.
auto scroll_to(float x, float y)
{
    return [=](Page& page) { page.scroll().scroll_to({ x, y }); };
}
void no_change(Page&) { }

// Each expected kind follows from whether the pixels left on screen could be reused moved. Moves
// by whole pixels give Part. Moves by a fraction, a new offset further than the view is high, and
// anything over a gradient backdrop give Whole.
TEST(FrameCanvas, ReusesMovedPixelsOnlyWhereAWholeRepaintWouldGiveTheSame)
{
    using Kind = FrameDamage::Kind;
    run_steps(1.0f,
        {
            { "the first frame", no_change, Kind::Whole },
            { "the same scene again", no_change, Kind::Nothing },
            { "down by 48", scroll_to(0, 48), Kind::Part },
            { "up by 28", scroll_to(0, 20), Kind::Part },
            { "down by a pixel and a half", scroll_to(0, 21.5f), Kind::Whole },
            { "down by 37 from there", scroll_to(0, 58.5f), Kind::Part },
            { "diagonally", scroll_to(30, 100.5f), Kind::Part },
            { "back left", scroll_to(0, 100.5f), Kind::Part },
            { "further than the view is high", scroll_to(0, 1200.5f), Kind::Whole },
            { "a badge appears over the view", [](Page& page) { page.badge_x = 100; }, Kind::Part },
            { "scrolling under the badge", scroll_to(0, 1250.5f), Kind::Part },
            { "the badge moves while the view scrolls", [](Page& page) { page.badge_x = 140; page.scroll().scroll_to({ 0, 1200.5f }); }, Kind::Part },
            { "the badge leaves", [](Page& page) { page.badge_x.reset(); }, Kind::Part },
            { "a band changes while the view scrolls", [](Page& page) { page.mural().tinted_band = 18; page.scroll().scroll_to({ 0, 1180.5f }); },
                Kind::Part },
            { "a band changes back", [](Page& page) { page.mural().tinted_band = -1; }, Kind::Part },
            { "every band changes colour", [](Page& page) { page.mural().shade_step = 6; }, Kind::Part },
            { "scrolling over the changed band", scroll_to(0, 1140.5f), Kind::Part },
            { "the backdrop becomes a gradient", [](Page& page) { page.gradient_backdrop = true; }, Kind::Whole },
            { "scrolling over a gradient backdrop", scroll_to(0, 1100.5f), Kind::Whole },
            { "a plain backdrop again", [](Page& page) { page.gradient_backdrop = false; }, Kind::Whole },
            { "near the end", scroll_to(0, 2100), Kind::Whole },
            { "past the end, clamped to the end", scroll_to(0, 100000), Kind::Part },
            { "past the end again", scroll_to(0, 200000), Kind::Nothing },
        });
}

// Runs 60 random steps after the first frame at scale 1 and then at scale 2, accepting any damage
// kind and checking only that the pixels match.
TEST(FrameCanvas, RandomScrollsAndChangesAlwaysMatchAWholeRepaint)
{
    // Scrolls by whole, half and odd amounts in both directions, mixed with changes over and
    // inside the view, at both scales; a fixed seed keeps a failure reproducible.
    for (float scale : { 1.0f, 2.0f }) {
        SCOPED_TRACE(fmt::format("scale {}", scale));
        // Re-seeded for each scale, so both scales run the same sequence of steps.
        std::mt19937 random(20261210);
        // Yields a value from 0 to below - 1 by taking the generator's output modulo below.
        auto pick = [&](int below) { return int(random() % unsigned(below)); };
        std::vector<Step> steps { { "the first frame", no_change, FrameDamage::Kind::Whole } };
        float x = 0, y = 0;
        for (int index = 0; index < 60; ++index) {
            // Cases 0 to 2 scroll, 3 moves or removes the badge, 4 tints a band, and 5 changes the
            // shade while scrolling, so scrolling makes up half the steps.
            switch (pick(6)) {
            case 0:
            case 1:
            case 2: {
                static constexpr float fractions[] = { 0, 0, 0.5f, 0.25f, 0.75f };
                // Moves y by -200 to 200 plus a fraction, with 0 drawn twice in five, and clamps
                // it at 0; for example, y = 50 with picks 100 and 0.5 gives max(0, 50 - 100 + 0.5)
                // = 0.
                y = std::max(0.0f, y + float(pick(401) - 200) + fractions[pick(5)]);
                // One time in four x jumps to a new value from 0 to 399; otherwise it stays.
                x = pick(4) == 0 ? float(pick(400)) : x;
                steps.push_back({ fmt::format("{}: scroll to {},{}", index, x, y), scroll_to(x, y), std::nullopt });
                break;
            }
            case 3: {
                std::optional<double> badge;
                // Two times in three the badge is placed at 0 to 699, sometimes on a half pixel;
                // otherwise it is removed.
                if (pick(3) != 0)
                    badge = pick(700) + (pick(2) ? 0.5 : 0.0);
                steps.push_back({ fmt::format("{}: badge at {}", index, badge ? *badge : -1.0),
                    [badge](Page& page) { page.badge_x = badge; }, std::nullopt });
                break;
            }
            case 4: {
                // A band from -1 to 39, where -1 clears the tint.
                int band = pick(bands + 1) - 1;
                steps.push_back({ fmt::format("{}: tint band {}", index, band), [band](Page& page) { page.mural().tinted_band = band; },
                    std::nullopt });
                break;
            }
            default: {
                // A shade step from 4 to 6, combined with a scroll of -40 to 40 in the same frame,
                // so a change over the whole view coincides with a move.
                int step = 4 + pick(3);
                y = std::max(0.0f, y + float(pick(81) - 40));
                steps.push_back({ fmt::format("{}: shade step {} while scrolling to {},{}", index, step, x, y),
                    [step, x, y](Page& page) {
                        page.mural().shade_step = step;
                        page.scroll().scroll_to({ x, y });
                    },
                    std::nullopt });
                break;
            }
            }
        }
        run_steps(scale, steps);
        // After a failure at the first scale, the second is skipped, so the messages printed come
        // from one run only.
        if (HasFailure())
            return;
    }
}

// At scale 2 a logical half pixel is one whole device pixel: 10.5 becomes 21 device pixels and
// gives Part, while 0.25 becomes half a device pixel and gives Whole.
TEST(FrameCanvas, AtTwiceTheScaleHalfPixelsAreWholeDevicePixels)
{
    using Kind = FrameDamage::Kind;
    run_steps(2.0f,
        {
            { "the first frame", no_change, Kind::Whole },
            { "down by 10.5", scroll_to(0, 10.5f), Kind::Part },
            { "down by 0.25", scroll_to(0, 10.75f), Kind::Whole },
            { "down by 99.5", scroll_to(0, 110.25f), Kind::Part },
            { "up and right", scroll_to(12.5f, 60.25f), Kind::Part },
        });
}

// Each change of size or scale gives a canvas of another size, so the next frame is painted whole.
// At 700 wide and scale 1.5 the canvas is 700 * 1.5 = 1050 device pixels wide.
TEST(FrameCanvas, ANewSizeOrScalePaintsWhole)
{
    Fixture fixture(1.0f);
    ASSERT_TRUE(render_offscreen_into(*fixture.driver, 16, fixture.canvas).has_value());
    fixture.driver->set_viewport(700, 600, 1.0f);
    auto resized = render_offscreen_into(*fixture.driver, 32, fixture.canvas);
    ASSERT_TRUE(resized.has_value());
    EXPECT_EQ(resized->kind, FrameDamage::Kind::Whole);
    EXPECT_EQ(fixture.canvas.image().width, 700);
    fixture.driver->set_viewport(700, 600, 1.5f);
    auto rescaled = render_offscreen_into(*fixture.driver, 48, fixture.canvas);
    ASSERT_TRUE(rescaled.has_value());
    EXPECT_EQ(rescaled->kind, FrameDamage::Kind::Whole);
    EXPECT_EQ(fixture.canvas.image().width, 1050);
    // After invalidate the canvas no longer trusts what it holds, so even an unchanged scene is
    // painted whole.
    fixture.canvas.invalidate();
    auto forgotten = render_offscreen_into(*fixture.driver, 64, fixture.canvas);
    ASSERT_TRUE(forgotten.has_value());
    EXPECT_EQ(forgotten->kind, FrameDamage::Kind::Whole);
}

TEST(FrameCanvas, CallersPixelsGetTheSamePictureAndAnotherBufferIsPaintedWhole)
{
    // A window surface: rows longer than the picture, its own buffer kept between frames.
    using Kind = FrameDamage::Kind;
    Fixture fixture(1.0f);
    // Renders the scene once, so the driver's scene, text and scale are ready for the direct
    // paint_into calls below.
    fixture.driver->frame(16);
    auto own = paint_offscreen(*fixture.driver);
    ASSERT_TRUE(own.has_value());
    // Rows are 64 bytes longer than the picture's, like a window surface with padding at the end
    // of each row.
    int const width = own->width, height = own->height, stride = width * 4 + 64;
    // Both buffers start filled with 0x55, so every pixel the canvas does not write keeps that
    // value and shows up in the comparison.
    std::vector<uint8_t> first(std::size_t(stride) * std::size_t(height), 0x55), second = first;
    auto paint = [&](std::vector<uint8_t>& buffer) {
        auto& d = *fixture.driver;
        return fixture.canvas.paint_into(buffer.data(), stride, d.scene(), d.text(), d.scale(), d.theme().background, width, height);
    };
    // Compares only the first three bytes of each pixel, leaving alpha out, against the canvas's
    // own whole paint.
    auto same_picture = [&](std::vector<uint8_t> const& buffer) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int channel = 0; channel < 3; ++channel) {
                    auto at = std::size_t(x) * 4 + std::size_t(channel);
                    if (buffer[std::size_t(y) * std::size_t(stride) + at] != own->data()[std::size_t(y) * std::size_t(own->stride) + at])
                        return false;
                }
        return true;
    };

    auto painted = paint(first);
    ASSERT_TRUE(painted.has_value()) << painted.error().message;
    EXPECT_EQ(painted->kind, Kind::Whole);
    EXPECT_TRUE(same_picture(first));
    // When painting into the caller's pixels, the canvas keeps no image of its own.
    EXPECT_TRUE(fixture.canvas.image().pixels.empty());
    auto again = paint(first);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->kind, Kind::Nothing);
    // A different buffer holds none of the last frame, so the same scene is painted whole into it.
    auto moved = paint(second);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->kind, Kind::Whole);
    EXPECT_TRUE(same_picture(second));

    auto& d = *fixture.driver;
    // A row 4 bytes shorter than the picture's is refused, as is a null buffer.
    EXPECT_FALSE(fixture.canvas.paint_into(first.data(), width * 4 - 4, d.scene(), d.text(), d.scale(), d.theme().background, width, height));
    EXPECT_FALSE(fixture.canvas.paint_into(nullptr, stride, d.scene(), d.text(), d.scale(), d.theme().background, width, height));
}

TEST(FrameCanvas, AFrameMovedToOtherPixelsIsPaintedThereInPartFromThenOn)
{
    // The first frame is painted before the window exists, then moved into its surface, whose
    // rows are longer: what follows is painted there in part, as if it had been painted there.
    using Kind = FrameDamage::Kind;
    Fixture fixture(1.0f);
    FrameCanvas empty;
    std::vector<uint8_t> spare(16, 0);
    // A canvas that has painted nothing has no frame to move.
    EXPECT_FALSE(empty.move_to(spare.data(), 16)) << "nothing painted yet";

    fixture.driver->frame(16);
    auto& d = *fixture.driver;
    int const width = int(d.width()), height = int(d.height());
    // The surface's rows are 256 bytes longer than the early buffer's, so moving the frame must
    // re-lay every row rather than copy the block at once.
    int const early_stride = width * 4, surface_stride = width * 4 + 256;
    std::vector<uint8_t> early(std::size_t(early_stride) * std::size_t(height), 0x11);
    std::vector<uint8_t> surface(std::size_t(surface_stride) * std::size_t(height), 0x77);
    auto paint_surface = [&] {
        return fixture.canvas.paint_into(surface.data(), surface_stride, d.scene(), d.text(), d.scale(), d.theme().background, width, height);
    };
    // Compares the surface with a fresh whole paint over three bytes per pixel, allowing
    // differences up to 12, the same limit run_steps uses for its worst pixel.
    auto shows_a_whole_repaint = [&] {
        auto whole = paint_offscreen(d);
        if (!whole)
            return false;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int channel = 0; channel < 3; ++channel) {
                    auto at = std::size_t(x) * 4 + std::size_t(channel);
                    int shown = surface[std::size_t(y) * std::size_t(surface_stride) + at];
                    int expected = whole->data()[std::size_t(y) * std::size_t(whole->stride) + at];
                    if (std::abs(shown - expected) > 12)
                        return false;
                }
        return true;
    };

    ASSERT_TRUE(fixture.canvas.paint_into(early.data(), early_stride, d.scene(), d.text(), d.scale(), d.theme().background, width, height));
    // A row 4 bytes short of the picture's is refused, and the frame stays where it is.
    EXPECT_FALSE(fixture.canvas.move_to(surface.data(), width * 4 - 4)) << "rows too short";
    ASSERT_TRUE(fixture.canvas.move_to(surface.data(), surface_stride));
    EXPECT_TRUE(shows_a_whole_repaint());
    // The last byte of the first row lies past the picture, so it must still hold the 0x77 the
    // surface was filled with.
    EXPECT_EQ(surface[std::size_t(surface_stride) - 1], 0x77) << "past the picture's row, untouched";

    auto again = paint_surface();
    ASSERT_TRUE(again.has_value());
    // After the move the canvas treats the surface as its own, so an unchanged scene paints
    // nothing there.
    EXPECT_EQ(again->kind, Kind::Nothing);
    fixture.page->scroll().scroll_to({ 0, 48 });
    d.frame(32);
    auto scrolled = paint_surface();
    ASSERT_TRUE(scrolled.has_value());
    EXPECT_EQ(scrolled->kind, Kind::Part);
    EXPECT_TRUE(shows_a_whole_repaint());
}

// The frame's pixels live outside the Image, kept alive by keep_alive, and are changed in place
// between two paints of the same scene.
TEST(FrameCanvas, AVideoPictureIsNeverTakenAsUnchanged)
{
    // A video frame's pixels change under the same handle, so it is painted every frame, and
    // only it.
    auto pixels = std::make_shared<std::vector<uint8_t>>(16 * 16 * 4, 0x80);
    auto frame = std::make_shared<Image>();
    frame->width = frame->height = 16;
    frame->stride = 64;
    frame->external = pixels->data();
    frame->keep_alive = pixels;
    Scene scene;
    scene.fill_rect(Rect::from_origin_size(0, 0, 64, 64), Color::rgb(0, 0, 80));
    scene.draw_image(frame, Rect::from_origin_size(8, 8, 16, 16));
    FrameCanvas canvas;
    TextRenderer text;
    auto first = canvas.paint(scene, text, 1, Color::rgb(0, 0, 0), 64, 64);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->kind, FrameDamage::Kind::Whole);
    std::fill(pixels->begin(), pixels->end(), uint8_t(0xff));
    auto second = canvas.paint(scene, text, 1, Color::rgb(0, 0, 0), 64, 64);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->kind, FrameDamage::Kind::Part);
    // The image sits at 8..24, and the damage is that rectangle grown by one pixel on each side,
    // 7..25; the rest of the 64x64 canvas is left alone.
    EXPECT_EQ(second->bounds, (Rect { 7, 7, 25, 25 }));
    uint32_t inside = 0;
    // Pixel (12, 12) lies inside the image, so it must show the new all-0xff bytes.
    std::memcpy(&inside, canvas.image().data() + 12 * canvas.image().stride + 12 * 4, 4);
    EXPECT_EQ(inside, 0xffffffffu);
}

// The damage is one pixel around the picture's rectangle, clipped to the 200x120 canvas. Only when
// that covers the whole canvas is the kind Whole rather than Part.
TEST(FrameCanvas, ALargeVideoPictureIsPaintedAloneAndMatchesAWholeRepaint)
{
    // A playing video on a page: only its picture changes from frame to frame, and however much
    // of the window it takes, only it is painted again (and, since the damage says so, only it
    // is sent to the screen). Sizes: the watch page's share of the window, most of it, all of it.
    struct Case {
        char const* name;
        Rect rect;
        FrameDamage::Kind kind;
    };
    for (auto const& c : std::vector<Case> {
             { "under half the window", Rect::from_origin_size(20, 10, 120, 68), FrameDamage::Kind::Part },
             { "most of the window", Rect::from_origin_size(2, 2, 190, 107), FrameDamage::Kind::Part },
             { "the whole window", Rect::from_origin_size(0, 0, 200, 120), FrameDamage::Kind::Whole },
         }) {
        SCOPED_TRACE(c.name);
        auto pixels = std::make_shared<std::vector<uint8_t>>(32 * 18 * 4, 0x30);
        auto frame = std::make_shared<Image>();
        frame->width = 32;
        frame->height = 18;
        frame->stride = 32 * 4;
        frame->opaque = true;
        frame->external = pixels->data();
        frame->keep_alive = pixels;
        Scene scene;
        scene.fill_rect(Rect::from_origin_size(0, 0, 200, 120), Color::rgb(10, 10, 40));
        scene.draw_text("Now playing", TextStyle {}, { 4, 100 }, 0);
        scene.draw_image(frame, c.rect, 0, ImageFit::Contain);
        scene.fill_rect(Rect::from_origin_size(150, 4, 40, 12), Color::rgb(200, 40, 40), 4);
        FrameCanvas canvas;
        TextRenderer text;
        ASSERT_TRUE(canvas.paint(scene, text, 1, Color::rgb(0, 0, 0), 200, 120).has_value());
        for (std::size_t i = 0; i < pixels->size(); ++i)
            (*pixels)[i] = uint8_t(i * 7);
        auto next = canvas.paint(scene, text, 1, Color::rgb(0, 0, 0), 200, 120);
        ASSERT_TRUE(next.has_value());
        EXPECT_EQ(next->kind, c.kind);
        if (c.kind == FrameDamage::Kind::Part) {
            EXPECT_EQ(next->bounds, (Rect { c.rect.x0 - 1, c.rect.y0 - 1, c.rect.x1 + 1, c.rect.y1 + 1 }).intersected({ 0, 0, 200, 120 }));
        }
        FrameCanvas fresh;
        ASSERT_TRUE(fresh.paint(scene, text, 1, Color::rgb(0, 0, 0), 200, 120).has_value());
        // The kept canvas must be byte for byte what a fresh canvas paints, alpha included.
        EXPECT_EQ(canvas.image().pixels, fresh.image().pixels);
    }
}

}

namespace {

// A video picture of `width` x `height`: each pixel's bytes from `seed`, or, with `stride` short
// of a row, a picture the painter must refuse.
ImageHandle video_picture(int width, int height, uint8_t seed, bool fixed, bool opaque = true, int stride = 0)
{
    // One packed buffer of four bytes per pixel; its bytes are i * 13 + seed truncated to a byte,
    // so two seeds give different pictures of the same size.
    auto pixels = std::make_shared<std::vector<uint8_t>>(std::size_t(width) * std::size_t(height) * 4);
    for (std::size_t i = 0; i < pixels->size(); ++i)
        (*pixels)[i] = uint8_t(i * 13 + seed);
    auto frame = std::make_shared<Image>();
    frame->width = width;
    frame->height = height;
    // A stride of 0 means rows of exactly width * 4 bytes. The test passes 100 for a 64-wide
    // picture, shorter than its 256-byte row.
    frame->stride = stride ? stride : width * 4;
    frame->opaque = opaque;
    frame->external = pixels->data();
    frame->keep_alive = pixels;
    // Passed straight through: the tests set it for pictures whose pixels stay the same under the
    // same handle, and clear it for pixels that may change.
    frame->external_fixed = fixed;
    return frame;
}

}

// Each scene is painted by a fresh canvas into buffers first filled with 0x00 and with 0xa7. Any
// pixel left unwritten keeps a different byte in the two buffers, so the buffers differ.
TEST(FrameCanvas, AWholeFrameNeverShowsWhatTheBufferHeldBefore)
{
    // The background is left out only under what paints every pixel opaque itself. Each scene
    // is painted into two buffers that held different bytes: any pixel that kept its old bytes
    // (a fill taken for a cover that is not one) makes them differ.
    struct Case {
        char const* name;
        double scale;
        std::function<void(Scene&)> record;
    };
    auto const red = Color::rgb(200, 30, 30);
    std::vector<Case> cases {
        { "an opaque fill on whole pixels", 1, [&](Scene& s) { s.fill_rect(Rect::from_origin_size(10, 10, 60, 40), red); } },
        { "a fill covering the canvas", 1, [&](Scene& s) { s.fill_rect(Rect::from_origin_size(0, 0, 100, 80), red); } },
        { "a translucent fill", 1, [&](Scene& s) { s.fill_rect(Rect::from_origin_size(10, 10, 60, 40), red.with_alpha(0.5f)); } },
        { "a rounded fill", 1, [&](Scene& s) { s.fill_rect(Rect::from_origin_size(10, 10, 60, 40), red, 8); } },
        { "a fill on half pixels", 1, [&](Scene& s) { s.fill_rect(Rect::from_origin_size(10.5, 10.5, 60, 40), red); } },
        { "a fill on half pixels at twice the scale", 2, [&](Scene& s) { s.fill_rect(Rect::from_origin_size(5.5, 5.5, 30, 20), red); } },
        { "a fill inside a smaller clip", 1,
            [&](Scene& s) {
                s.push_clip(Rect::from_origin_size(20, 20, 10, 10));
                s.fill_rect(Rect::from_origin_size(0, 0, 100, 80), red);
                s.pop_clip();
            } },
        { "a video picture at its own size", 1, [&](Scene& s) { s.draw_image(video_picture(64, 36, 1, true), Rect::from_origin_size(18, 22, 64, 36)); } },
        { "a video picture scaled into a larger box", 1,
            [&](Scene& s) { s.draw_image(video_picture(64, 36, 1, true), Rect::from_origin_size(0, 0, 100, 80), 0, ImageFit::Contain); } },
        { "a video picture with alpha", 1,
            [&](Scene& s) { s.draw_image(video_picture(64, 36, 1, true, false), Rect::from_origin_size(18, 22, 64, 36)); } },
        { "a video picture whose rows are too short to paint", 1,
            [&](Scene& s) { s.draw_image(video_picture(64, 36, 1, true, true, 100), Rect::from_origin_size(18, 22, 64, 36)); } },
        { "a video picture with rounded corners", 1,
            [&](Scene& s) { s.draw_image(video_picture(64, 36, 1, true), Rect::from_origin_size(18, 22, 64, 36), 6); } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        c.record(scene);
        // The canvas is sized by the scale: 100x80 at scale 1 and 200x160 at scale 2.
        int const width = int(100 * c.scale), height = int(80 * c.scale), stride = width * 4;
        TextRenderer text;
        std::vector<std::vector<uint8_t>> buffers { std::vector<uint8_t>(std::size_t(stride) * height, 0x00),
            std::vector<uint8_t>(std::size_t(stride) * height, 0xa7) };
        for (auto& buffer : buffers) {
            FrameCanvas canvas;
            auto painted = canvas.paint_into(buffer.data(), stride, scene, text, c.scale, Color::rgb(20, 40, 90), width, height);
            ASSERT_TRUE(painted.has_value());
            EXPECT_EQ(painted->kind, FrameDamage::Kind::Whole);
        }
        // Equal buffers show that every pixel was written whatever the buffer held before.
        EXPECT_TRUE(buffers[0] == buffers[1]);
    }
}

// Pictures marked fixed are painted again only when the handle changes. The unfixed picture is
// painted again even under the same handle, and its damage is its rectangle grown by one pixel.
TEST(FrameCanvas, AVideoPictureThatStaysTheSameIsNotPaintedAgain)
{
    // The player hands the same picture under the same handle until the next one arrives, so a
    // frame in which only its controls moved paints the controls, and a new picture paints the
    // picture; what the canvas holds is always what a whole repaint gives.
    using Kind = FrameDamage::Kind;
    struct Step {
        char const* name;
        ImageHandle picture;
        double progress;
        Kind kind;
        Rect bounds;
    };
    // Two fixed pictures of the same size but different seeds, and a third whose pixels are not
    // marked fixed.
    auto first = video_picture(120, 68, 1, true);
    auto second = video_picture(120, 68, 2, true);
    auto changing = video_picture(120, 68, 3, false);
    std::vector<Step> steps {
        { "the first frame", first, 10, Kind::Whole, { 0, 0, 200, 120 } },
        { "the same picture again", first, 10, Kind::Nothing, {} },
        { "the progress bar grows", first, 30, Kind::Part, { 10, 100, 40, 104 } },
        { "the next picture", second, 30, Kind::Part, { 39, 9, 161, 79 } },
        { "pixels that may change under their handle", changing, 30, Kind::Part, { 39, 9, 161, 79 } },
        { "the same handle of those again", changing, 30, Kind::Part, { 39, 9, 161, 79 } },
    };
    FrameCanvas canvas;
    TextRenderer text;
    for (auto const& step : steps) {
        SCOPED_TRACE(step.name);
        Scene scene;
        scene.fill_rect(Rect::from_origin_size(0, 0, 200, 120), Color::rgb(10, 10, 40));
        scene.draw_image(step.picture, Rect::from_origin_size(40, 10, 120, 68), 0, ImageFit::Contain);
        scene.fill_rect(Rect { 10, 100, 10 + step.progress, 104 }, Color::rgb(220, 0, 0));
        auto painted = canvas.paint(scene, text, 1, Color::rgb(0, 0, 0), 200, 120);
        ASSERT_TRUE(painted.has_value());
        EXPECT_EQ(painted->kind, step.kind);
        EXPECT_EQ(painted->bounds, step.bounds);
        FrameCanvas fresh;
        ASSERT_TRUE(fresh.paint(scene, text, 1, Color::rgb(0, 0, 0), 200, 120).has_value());
        EXPECT_TRUE(canvas.image().pixels == fresh.image().pixels);
    }
}

// The picture covers rows 0..90. A strip at 104..118 leaves rows in between unchanged, so the kind
// is Part. A strip at 88..120 joins the picture and together they span all 120 rows, so the kind
// is Whole.
TEST(FrameCanvas, APictureAndItsControlsBesideItArePaintedWithoutTheRest)
{
    // A picture over most of the window and a strip below it change in the same frame: together
    // short of the whole window, they are painted alone. Changes that add up to the whole
    // window paint it whole.
    struct Case {
        char const* name;
        Rect strip;
        FrameDamage::Kind kind;
    };
    for (auto const& c : std::vector<Case> {
             { "a strip below the picture", Rect { 0, 104, 200, 118 }, FrameDamage::Kind::Part },
             { "a strip over the rest of the window", Rect { 0, 88, 200, 120 }, FrameDamage::Kind::Whole },
         }) {
        SCOPED_TRACE(c.name);
        FrameCanvas canvas;
        TextRenderer text;
        auto record = [&](uint8_t seed, Color strip) {
            Scene scene;
            scene.fill_rect(Rect::from_origin_size(0, 0, 200, 120), Color::rgb(10, 10, 40));
            scene.draw_text("Now playing", TextStyle {}, { 4, 2 }, 0);
            // A new seed each time gives a new picture and handle, so the picture is damaged in
            // every second frame.
            scene.draw_image(video_picture(200, 90, seed, true), Rect::from_origin_size(0, 0, 200, 90), 0, ImageFit::Contain);
            scene.fill_rect(c.strip, strip);
            return scene;
        };
        ASSERT_TRUE(canvas.paint(record(1, Color::rgb(0, 90, 0)), text, 1, Color::rgb(0, 0, 0), 200, 120).has_value());
        auto next = record(2, Color::rgb(0, 200, 0));
        auto painted = canvas.paint(next, text, 1, Color::rgb(0, 0, 0), 200, 120);
        ASSERT_TRUE(painted.has_value());
        EXPECT_EQ(painted->kind, c.kind);
        FrameCanvas fresh;
        ASSERT_TRUE(fresh.paint(next, text, 1, Color::rgb(0, 0, 0), 200, 120).has_value());
        EXPECT_TRUE(canvas.image().pixels == fresh.image().pixels);
    }
}

namespace {

// A decoded picture in 4:2:0 planes, as a playing video hands the painter: samples from `seed`.
ImageHandle planar_picture(int width, int height, uint8_t seed)
{
    // 4:2:0 chroma planes have half the width and height rounded up; 64x36 gives 32x18 per chroma
    // plane.
    int chroma_width = (width + 1) / 2, chroma_height = (height + 1) / 2;
    // One buffer holds all three planes: 64 * 36 + 2 * 32 * 18 = 3456 bytes for the tests'
    // pictures.
    auto planes = std::make_shared<std::vector<uint8_t>>(std::size_t(width * height + 2 * chroma_width * chroma_height));
    for (std::size_t i = 0; i < planes->size(); ++i)
        (*planes)[i] = uint8_t(i * 29 + seed * 71);
    auto picture = std::make_shared<Image>();
    picture->width = width;
    picture->height = height;
    picture->opaque = true;
    picture->external_fixed = true;
    auto const* y = planes->data();
    // The second plane starts right after the first, and the third right after the second.
    auto const* u = y + width * height;
    picture->yuv = YuvPicture { y, u, u + chroma_width * chroma_height, width, chroma_width, chroma_width, width, height };
    picture->keep_alive = planes;
    return picture;
}

}

// The expected bounds are the picture's device pixels and nothing more. Fractions round outward,
// so 40.5..159.5 x 10.25..77.75 gives 40..160 x 10..78. At scale 2, 20..80 x 5..39 gives the same
// bounds.
TEST(FrameCanvas, ANewPictureInPlanesIsPaintedAgainOnlyOnThePixelsOfItsRectangle)
{
    // The painter writes a picture in planes on the whole device pixels of its rectangle, or
    // clips it to the rectangle, so a new picture repaints those pixels and none around them (a
    // ring of one more pixel would be filled again with every picture). What the canvas holds is
    // what a whole repaint gives.
    struct Case {
        char const* name;
        Rect rect;
        double scale;
        double radius;
        Rect bounds; // device pixels
    };
    for (auto const& c : std::vector<Case> {
             { "on whole pixels", Rect::from_origin_size(40, 10, 120, 68), 1, 0, { 40, 10, 160, 78 } },
             { "on fractions of pixels", Rect { 40.5, 10.25, 159.5, 77.75 }, 1, 0, { 40, 10, 160, 78 } },
             { "at twice the scale", Rect::from_origin_size(20, 5, 60, 34), 2, 0, { 40, 10, 160, 78 } },
             { "with rounded corners", Rect::from_origin_size(40, 10, 120, 68), 1, 6, { 40, 10, 160, 78 } },
         }) {
        SCOPED_TRACE(c.name);
        int width = 200, height = 120;
        auto record = [&](uint8_t seed) {
            Scene scene;
            // The backdrop is given in logical units, 200 / scale by 120 / scale, so at scale 2 it
            // still fills the device canvas.
            scene.fill_rect(Rect::from_origin_size(0, 0, width / c.scale, height / c.scale), Color::rgb(10, 10, 40));
            // A black strip 8 wide ends right at the picture's left edge, so the pixels next to
            // the picture are not the backdrop colour, and a repaint that reached past the picture
            // could show there.
            scene.fill_rect(Rect { c.rect.x0 - 8, c.rect.y0, c.rect.x0, c.rect.y1 }, Color::rgb(0, 0, 0));
            scene.draw_image(planar_picture(64, 36, seed), c.rect, c.radius, ImageFit::Contain);
            return scene;
        };
        FrameCanvas canvas;
        TextRenderer text;
        ASSERT_TRUE(canvas.paint(record(1), text, c.scale, Color::rgb(0, 0, 0), width, height).has_value());
        auto next = record(2);
        auto painted = canvas.paint(next, text, c.scale, Color::rgb(0, 0, 0), width, height);
        ASSERT_TRUE(painted.has_value());
        EXPECT_EQ(painted->kind, FrameDamage::Kind::Part);
        EXPECT_EQ(painted->bounds, c.bounds);
        FrameCanvas fresh;
        ASSERT_TRUE(fresh.paint(next, text, c.scale, Color::rgb(0, 0, 0), width, height).has_value());
        // Even though only the picture's own pixels were painted again, the canvas must equal a
        // fresh whole paint byte for byte.
        EXPECT_TRUE(canvas.image().pixels == fresh.image().pixels);
    }
}
