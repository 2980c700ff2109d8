/*
 * Tests for scaling a subsampled YUV picture into XRGB pixels, and for the Cairo painter that
 * draws such pictures. Random planes check that every choice of vectors gives output
 * byte-identical to the plain path, and that only the placed area inside the clip is written.
 * Smooth gradients are compared with a double-precision bilinear reference, flat planes check
 * known colours for each matrix and range, and the painter's output is compared with a direct call
 * to the scaler. Targets are prefilled with 0xa5 and carry 64 spare bytes, so any byte left
 * unwritten stays recognisable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <cairo.h>

#include "kaso/ui/CairoPainter.h"
#include "kaso/ui/Color.h"
#include "kaso/ui/Image.h"
#include "kaso/ui/Scene.h"
#include "kaso/ui/TextRenderer.h"
#include "kaso/ui/YuvScaler.h"

using kaso::media::YuvMatrix;
using kaso::ui::Color;
using kaso::ui::Image;
using kaso::ui::ImageFit;
using kaso::ui::Rect;
using kaso::ui::Scene;
using kaso::ui::TextRenderer;
using kaso::ui::PixelRect;
using kaso::ui::Vectors;
using kaso::ui::XrgbPixels;
using kaso::ui::YuvPicture;

namespace {

// Three planes with rows longer than the picture, so strides are exercised too.
struct Planes {
    int width, height;
    std::vector<uint8_t> y, u, v;
    int y_stride, chroma_stride;

    // Rows are padded: luma rows are 7 bytes longer than the width, and chroma rows 5 longer than
    // half the width rounded up, so a scaler that ignored the stride would read the wrong samples.
    // For 33 x 17 the luma stride is 40, the chroma plane is 17 wide with stride 22, and it has 9
    // rows.
    Planes(int w, int h)
        : width(w)
        , height(h)
        , y_stride(w + 7)
        , chroma_stride((w + 1) / 2 + 5)
    {
        y.assign(std::size_t(y_stride) * std::size_t(h), 0);
        u.assign(std::size_t(chroma_stride) * std::size_t((h + 1) / 2), 0);
        v.assign(u.size(), 0);
    }

    // Returns pointers into the vectors, so the Planes must outlive the picture. The defaults are
    // BT.709 and limited range.
    YuvPicture picture(YuvMatrix matrix = YuvMatrix::Bt709, bool full_range = false) const
    {
        return { y.data(), u.data(), v.data(), y_stride, chroma_stride, chroma_stride, width, height, matrix, full_range };
    }
};

// Every byte, padding included, comes from a Mersenne Twister with the given seed, so each case
// repeats exactly and the padding holds noise too.
Planes noise(int width, int height, uint32_t seed)
{
    Planes planes(width, height);
    std::mt19937 random(seed);
    for (auto* plane : { &planes.y, &planes.u, &planes.v })
        for (auto& sample : *plane)
            sample = uint8_t(random());
    return planes;
}

// Smooth content: what a video picture is between its edges.
Planes gradients(int width, int height)
{
    // Luma follows a sine in both directions within 16..235. U rises across the columns and V down
    // the rows, each from 16 to 240 over the chroma plane.
    Planes planes(width, height);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            planes.y[std::size_t(row * planes.y_stride + column)] = uint8_t(16 + 219 * (0.5 + 0.5 * std::sin(column * 0.05 + row * 0.03)));
    for (int row = 0; row < (height + 1) / 2; ++row)
        for (int column = 0; column < (width + 1) / 2; ++column) {
            // The max with 1 keeps a chroma plane one column or one row wide from dividing by
            // zero.
            planes.u[std::size_t(row * planes.chroma_stride + column)] = uint8_t(16 + 224 * column / std::max(1, (width + 1) / 2 - 1));
            planes.v[std::size_t(row * planes.chroma_stride + column)] = uint8_t(16 + 224 * row / std::max(1, (height + 1) / 2 - 1));
        }
    return planes;
}

struct Target {
    int width, height;
    std::vector<uint8_t> pixels;

    // Four bytes per pixel with no row padding, plus 64 trailing bytes, all set to 0xa5. An
    // untouched pixel then reads 0xa5a5a5a5, and a write past the last row shows up in the tail.
    Target(int w, int h)
        : width(w)
        , height(h)
        , pixels(std::size_t(w) * std::size_t(h) * 4 + 64, 0xa5)
    {
    }
    XrgbPixels view() { return { pixels.data(), width * 4, width, height }; }
    // Reads one pixel as a 32-bit word. The tests take red at shift 16, green at 8 and blue at 0,
    // and expect the top byte to be 0xff wherever the scaler wrote.
    uint32_t at(int x, int y) const
    {
        uint32_t pixel;
        std::memcpy(&pixel, pixels.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4, 4);
        return pixel;
    }
};

int channel(uint32_t pixel, int shift) { return int((pixel >> shift) & 0xff); }

// The exact result: bilinear sampling at the same centres, in real numbers, and the matrix.
std::array<double, 3> exact_pixel(Planes const& planes, YuvMatrix matrix, bool full_range, int width, int height, int x, int y)
{
    // Bilinear sampling. The position is clamped to the plane and the right or lower neighbour is
    // clamped too, so edges repeat their last sample.
    auto sample = [](std::vector<uint8_t> const& plane, int stride, int w, int h, double px, double py) {
        px = std::clamp(px, 0.0, double(w - 1));
        py = std::clamp(py, 0.0, double(h - 1));
        int x0 = int(px), y0 = int(py), x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
        double fx = px - x0, fy = py - y0;
        auto at = [&](int cx, int cy) { return double(plane[std::size_t(cy * stride + cx)]); };
        double top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
        double bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
        return top * (1 - fy) + bottom * fy;
    };
    // Pixel centres map by (x + 0.5) * source / shown - 0.5. For 1280 shown at 924, x = 0 samples
    // luma at about 0.193, between the first two columns.
    double luma = sample(planes.y, planes.y_stride, planes.width, planes.height, (x + 0.5) * planes.width / width - 0.5,
        (y + 0.5) * planes.height / height - 0.5);
    int cw = (planes.width + 1) / 2, ch = (planes.height + 1) / 2, out_cw = (width + 1) / 2, out_ch = (height + 1) / 2;
    // Chroma is sampled once per pair of output pixels: x / 2 picks the output chroma column,
    // which is mapped from the output's chroma width to the picture's. Both pixels of a pair
    // therefore get the same U and V.
    double cx = (x / 2 + 0.5) * cw / out_cw - 0.5, cy = (y / 2 + 0.5) * ch / out_ch - 0.5;
    double u = sample(planes.u, planes.chroma_stride, cw, ch, cx, cy) - 128;
    double v = sample(planes.v, planes.chroma_stride, cw, ch, cx, cy) - 128;
    // Any matrix that is neither BT.601 nor BT.709 takes the BT.2020 weights.
    double kr = matrix == YuvMatrix::Bt601 ? 0.299 : matrix == YuvMatrix::Bt709 ? 0.2126 : 0.2627;
    double kb = matrix == YuvMatrix::Bt601 ? 0.114 : matrix == YuvMatrix::Bt709 ? 0.0722 : 0.0593;
    double kg = 1 - kr - kb;
    // Limited range stretches luma 16..235 and chroma ±112 to full scale. For example, luma 235
    // gives (235 - 16) * 255 / 219 = 255.
    if (!full_range) {
        luma = (luma - 16) * 255 / 219;
        u *= 255.0 / 224;
        v *= 255.0 / 224;
    }
    auto clamp = [](double value) { return std::clamp(value, 0.0, 255.0); };
    // R = Y + 2(1 - kr)V and B = Y + 2(1 - kb)U; G is derived from both. Each channel is clamped
    // to 0..255.
    return { clamp(luma + 2 * (1 - kr) * v), clamp(luma - 2 * kb * (1 - kb) / kg * u - 2 * kr * (1 - kr) / kg * v), clamp(luma + 2 * (1 - kb) * u) };
}

}

TEST(YuvScaler, EveryChoiceOfVectorsGivesThePixelsOfPlainCodeAndWritesOnlyInsideTheClip)
{
    struct Case {
        std::string name;
        int width, height;     // the picture's
        PixelRect placed;      // in the target
        PixelRect clip;
        YuvMatrix matrix;
        bool full_range;
    };
    Case const cases[] = {
        { "720p shown at 924 x 520", 1280, 720, { 178, 0, 1102, 520 }, { 0, 0, 1280, 520 }, YuvMatrix::Bt709, false },
        { "its own size", 64, 48, { 0, 0, 64, 48 }, { 0, 0, 64, 48 }, YuvMatrix::Bt601, false },
        { "enlarged, odd sizes", 33, 17, { 3, 5, 121, 90 }, { 0, 0, 200, 120 }, YuvMatrix::Bt2020, true },
        { "shrunk to less than a third", 301, 199, { 0, 0, 97, 61 }, { 0, 0, 97, 61 }, YuvMatrix::Bt709, true },
        { "clipped to odd columns and rows", 160, 90, { 10, 10, 250, 145 }, { 37, 23, 101, 88 }, YuvMatrix::Bt601, false },
        { "placed partly off the target", 160, 90, { -31, -17, 129, 73 }, { -100, -100, 300, 300 }, YuvMatrix::Bt709, false },
        { "a clip outside the picture", 160, 90, { 0, 0, 80, 45 }, { 90, 0, 120, 45 }, YuvMatrix::Bt709, false },
        { "one pixel", 1, 1, { 2, 2, 3, 3 }, { 0, 0, 10, 10 }, YuvMatrix::Bt709, false },
    };
    // Each case gets its own seed, so the noise differs between cases but repeats from run to run.
    uint32_t seed = 1;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto planes = noise(c.width, c.height, seed++);
        // The target reaches at least 8 pixels past the placed rectangle, and is never under 16
        // pixels, so a stray write beyond it lands on bytes that are checked.
        int target_width = std::max(16, c.placed.x1 + 8), target_height = std::max(16, c.placed.y1 + 8);
        auto picture = planes.picture(c.matrix, c.full_range);
        Target plain(target_width, target_height);
        // Vectors::None is the reference. Best and Baseline must match it byte for byte, including
        // every untouched 0xa5 byte.
        scale_yuv_to_xrgb(picture, plain.view(), c.placed, c.clip, Vectors::None);
        for (auto vectors : { Vectors::Best, Vectors::Baseline }) {
            Target with_vectors(target_width, target_height);
            scale_yuv_to_xrgb(picture, with_vectors.view(), c.placed, c.clip, vectors);
            ASSERT_EQ(with_vectors.pixels, plain.pixels) << (vectors == Vectors::Best ? "best" : "baseline");
        }

        // The written area is the placed rectangle cut by the clip and by the target. For the clip
        // outside the picture, {0,0,80,45} and {90,0,120,45} share nothing, so nothing may be
        // written.
        auto area = c.placed.intersected(c.clip).intersected({ 0, 0, target_width, target_height });
        int written = 0;
        for (int y = 0; y < target_height; ++y)
            for (int x = 0; x < target_width; ++x) {
                bool inside = x >= area.x0 && x < area.x1 && y >= area.y0 && y < area.y1;
                uint32_t pixel = plain.at(x, y);
                if (inside) {
                    ASSERT_EQ(pixel >> 24, 0xffu) << x << "," << y;
                    ++written;
                } else {
                    ASSERT_EQ(pixel, 0xa5a5a5a5u) << x << "," << y;
                }
            }
        EXPECT_EQ(written, area.is_empty() ? 0 : (area.x1 - area.x0) * (area.y1 - area.y0));
        // The 64 spare bytes after the last row must stay untouched.
        EXPECT_TRUE(std::all_of(plain.pixels.end() - 64, plain.pixels.end(), [](uint8_t b) { return b == 0xa5; }));
    }
}

TEST(YuvScaler, PixelsAreWithinThreeLevelsOfTheExactScalingAndColours)
{
    struct Case {
        std::string name;
        int width, height, shown_width, shown_height;
        YuvMatrix matrix;
        bool full_range;
    };
    Case const cases[] = {
        { "720p to 924 x 520, BT.709", 1280, 720, 924, 520, YuvMatrix::Bt709, false },
        { "SD enlarged, BT.601", 320, 240, 800, 600, YuvMatrix::Bt601, false },
        { "own size, full range BT.2020", 200, 100, 200, 100, YuvMatrix::Bt2020, true },
        { "odd sizes", 101, 57, 67, 39, YuvMatrix::Bt709, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto planes = gradients(c.width, c.height);
        Target target(c.shown_width, c.shown_height);
        PixelRect whole { 0, 0, c.shown_width, c.shown_height };
        // No vectors argument is passed, so the default choice is the one measured here.
        scale_yuv_to_xrgb(planes.picture(c.matrix, c.full_range), target.view(), whole, whole);
        double worst = 0;
        for (int y = 0; y < c.shown_height; ++y)
            for (int x = 0; x < c.shown_width; ++x) {
                auto exact = exact_pixel(planes, c.matrix, c.full_range, c.shown_width, c.shown_height, x, y);
                uint32_t pixel = target.at(x, y);
                for (int i = 0; i < 3; ++i)
                    worst = std::max(worst, std::abs(channel(pixel, 16 - 8 * i) - exact[std::size_t(i)]));
            }
        // Scaled samples are kept in 8 bits, as in any scaler that hands on 8-bit planes: half a
        // level each, which the matrix enlarges (B takes U about twice), and the 64ths of the
        // fixed-point matrix.
        EXPECT_LE(worst, 3.0);
    }
}

TEST(YuvScaler, KnownColoursComeOutRightInEachMatrixAndRange)
{
    struct Case {
        std::string name;
        uint8_t y, u, v;
        YuvMatrix matrix;
        bool full_range;
        int r, g, b;
    };
    // Each triple is 8-bit, so it can only come near the named colour, hence the tolerance of 2. Y
    // below 16 in limited range gives a negative level, which must clamp to 0.
    Case const cases[] = {
        { "limited black", 16, 128, 128, YuvMatrix::Bt709, false, 0, 0, 0 },
        { "limited white", 235, 128, 128, YuvMatrix::Bt709, false, 255, 255, 255 },
        { "below black stays black", 4, 128, 128, YuvMatrix::Bt601, false, 0, 0, 0 },
        { "full-range grey", 128, 128, 128, YuvMatrix::Bt601, true, 128, 128, 128 },
        { "BT.709 red", 63, 102, 240, YuvMatrix::Bt709, false, 255, 0, 0 },
        { "BT.709 blue", 32, 240, 118, YuvMatrix::Bt709, false, 0, 0, 255 },
        { "BT.601 green", 145, 54, 34, YuvMatrix::Bt601, false, 0, 255, 0 },
        { "BT.2020 red", 74, 97, 240, YuvMatrix::Bt2020, false, 255, 0, 0 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A flat 4 x 4 picture drawn at 8 x 8 has the same sample everywhere, so pixel (5, 3)
        // depends only on the matrix and range, not on the scaling.
        Planes planes(4, 4);
        std::fill(planes.y.begin(), planes.y.end(), c.y);
        std::fill(planes.u.begin(), planes.u.end(), c.u);
        std::fill(planes.v.begin(), planes.v.end(), c.v);
        for (auto vectors : { Vectors::Best, Vectors::Baseline, Vectors::None }) {
            Target target(8, 8);
            scale_yuv_to_xrgb(planes.picture(c.matrix, c.full_range), target.view(), { 0, 0, 8, 8 }, { 0, 0, 8, 8 }, vectors);
            uint32_t pixel = target.at(5, 3);
            EXPECT_NEAR(channel(pixel, 16), c.r, 2);
            EXPECT_NEAR(channel(pixel, 8), c.g, 2);
            EXPECT_NEAR(channel(pixel, 0), c.b, 2);
        }
    }
}

TEST(YuvScaler, ThePainterPutsTheScalersPixelsInPlaceInRegionsAndUnderARoundedClip)
{
    // A 160 x 90 picture drawn into 120 x 68 (its shape to within a pixel, so the rectangle is
    // filled exactly) at (10, 7) of a 200 x 100 surface.
    auto planes = gradients(160, 90);
    // The image holds only the YUV picture, so what the painter shows can be compared with the
    // scaler's own output in expected.
    auto image = std::make_shared<Image>();
    image->width = 160;
    image->height = 90;
    image->opaque = true;
    image->yuv = planes.picture();
    Rect const rect { 10, 7, 130, 75 };
    // The placed rectangle is the rect in whole pixels, 120 x 68, so the painter's placement and
    // the direct call must agree pixel for pixel.
    PixelRect const placed { 10, 7, 130, 75 };
    Target expected(200, 100);
    scale_yuv_to_xrgb(planes.picture(), expected.view(), placed, placed);

    TextRenderer text;
    // The whole scene, or only inside `regions` where there are any.
    auto paint = [&](Scene const& scene, std::span<Rect const> regions) {
        Target target(200, 100);
        // The Cairo surface draws straight into the Target's 0xa5-filled bytes, so pixels outside
        // every painted region keep the fill pattern.
        auto* surface = cairo_image_surface_create_for_data(target.pixels.data(), CAIRO_FORMAT_RGB24, 200, 100, 200 * 4);
        auto* cr = cairo_create(surface);
        if (!regions.empty())
            paint_scene_regions(cr, scene, text, 1, Color::rgb(20, 20, 20), regions, {});
        else
            paint_scene(cr, scene, text, 1, Color::rgb(20, 20, 20));
        cairo_destroy(cr);
        // Finishing the surface completes any pending drawing before the Target is returned.
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
        return target;
    };
    // Only the low 24 bits are compared, because Cairo's RGB24 format leaves the top byte unused.
    auto expect_picture_inside = [&](Target const& target, PixelRect area) {
        for (int y = area.y0; y < area.y1; ++y)
            for (int x = area.x0; x < area.x1; ++x)
                ASSERT_EQ(target.at(x, y) & 0xffffffu, expected.at(x, y) & 0xffffffu) << x << "," << y;
    };

    Scene plain;
    plain.draw_image(image, rect, 0, ImageFit::Contain);
    {
        SCOPED_TRACE("the whole frame");
        auto target = paint(plain, {});
        expect_picture_inside(target, placed);
        // (9, 40) is the column just left of the picture, so it shows the background 20, 20, 20,
        // which is 0x141414.
        EXPECT_EQ(target.at(9, 40) & 0xffffffu, 0x141414u) << "the background beside it";
    }
    {
        SCOPED_TRACE("one region");
        Rect const region { 41, 20, 90, 51 };
        // Only the region is painted. The column left of it, and the row on its bottom edge (y =
        // 51, which is exclusive), keep the fill.
        auto target = paint(plain, std::span(&region, 1));
        expect_picture_inside(target, { 41, 20, 90, 51 });
        EXPECT_EQ(target.at(40, 30), 0xa5a5a5a5u) << "outside the region";
        EXPECT_EQ(target.at(60, 51), 0xa5a5a5a5u) << "outside the region";
    }
    {
        // A band wider than the picture cuts the clip into three rectangles; painted as one
        // (or as three), the picture is the same, and nothing beside it is touched.
        SCOPED_TRACE("bands of regions");
        // The middle band spans the full width, so background is painted beside the picture there.
        // The fourth rectangle lies away from the picture.
        std::array<Rect, 4> const regions { Rect { 10, 7, 130, 40 }, Rect { 0, 40, 200, 44 }, Rect { 10, 44, 130, 75 }, Rect { 150, 80, 160, 90 } };
        auto target = paint(plain, regions);
        expect_picture_inside(target, placed);
        EXPECT_EQ(target.at(5, 42) & 0xffffffu, 0x141414u) << "the band's background beside the picture";
        EXPECT_EQ(target.at(5, 30), 0xa5a5a5a5u) << "outside every region";
        EXPECT_EQ(target.at(70, 76), 0xa5a5a5a5u) << "outside every region";
    }
    {
        SCOPED_TRACE("a rounded clip");
        Scene clipped;
        // A corner radius of 8 trims the corners, so only the rectangle inset by 8 on every side,
        // {18, 15, 122, 67}, is compared.
        clipped.push_clip(rect, 8);
        clipped.draw_image(image, rect, 0, ImageFit::Contain);
        clipped.pop_clip();
        auto target = paint(clipped, {});
        expect_picture_inside(target, { 18, 15, 122, 67 });
    }
}
