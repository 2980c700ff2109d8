#pragma once

#include <cstdint>

#include "kaso/media/VideoFrame.h"

namespace kaso::ui {

// A picture in 4:2:0 planes (8-bit Y, then U and V at half the width and half the height,
// rounded up), as decoders give them.
struct YuvPicture {
    uint8_t const* y { nullptr };
    uint8_t const* u { nullptr };
    uint8_t const* v { nullptr };
    int y_stride { 0 };
    int u_stride { 0 };
    int v_stride { 0 };
    int width { 0 };
    int height { 0 };
    media::YuvMatrix matrix { media::YuvMatrix::Bt709 };
    bool full_range { false };
};

// Rows of 32-bit native-endian xRGB pixels (Cairo's RGB24); the top byte is written as 0xff.
struct XrgbPixels {
    uint8_t* pixels { nullptr };
    int stride { 0 }; // bytes
    int width { 0 };
    int height { 0 };
};

// A rectangle of whole pixels, half-open: x0 <= x < x1, y0 <= y < y1.
struct PixelRect {
    int x0 { 0 };
    int y0 { 0 };
    int x1 { 0 };
    int y1 { 0 };

    bool is_empty() const { return x1 <= x0 || y1 <= y0; }
    PixelRect intersected(PixelRect const& other) const;
    bool operator==(PixelRect const&) const = default;
};

// Which instructions the scaler may use; tests hold every choice to the same pixels.
enum class Vectors {
    Best,     // the widest vector instructions the processor has
    Baseline, // only those that every processor of its kind has (SSE2 on x86-64)
    None,     // plain code only
};

// Scales `picture` to the size of `placed` and turns it into RGB, in one pass, writing only the
// pixels inside `placed`, `clip` and the target. Bilinear in both directions (each output
// sample blends the two nearest input samples each way, centres aligned), Y at the output size
// and U and V at half of it, each chroma sample shared by a square of four pixels. Weights and
// colour coefficients are fixed-point, so the result is within a level or two of the exact one,
// and the same with vectors or without.
void scale_yuv_to_xrgb(YuvPicture const& picture, XrgbPixels const& target, PixelRect const& placed, PixelRect const& clip,
    Vectors vectors = Vectors::Best);

}
