#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kaso::media {

// How a picture's pixels are stored.
enum class PixelLayout : unsigned char {
    // One plane of 32-bit words in native byte order, x R G B with the top byte unused (Cairo's
    // RGB24; B, G, R, x in memory on a little-endian machine): painted without conversion.
    Xrgb32,
    // The decoder's own 4:2:0 planes, 8 bits a sample: Y, then U and V at half the width and
    // half the height (rounded up). Turned into RGB only where and at the size it is shown.
    I420,
};

// The matrix that turns Y, U and V into R, G and B, named by the standard that defines it.
enum class YuvMatrix : unsigned char {
    Bt601,
    Bt709,
    Bt2020,
};

struct VideoPlane {
    uint8_t const* data { nullptr };
    uint32_t stride { 0 }; // bytes per row
};

// One decoded picture. The bytes stay valid for as long as the shared pointer that handed out the
// frame lives; the engine never writes into a frame it has handed out.
struct VideoFrame {
    PixelLayout layout { PixelLayout::Xrgb32 };
    uint32_t width { 0 };            // stored pixels
    uint32_t height { 0 };           // stored pixels
    // The picture's shape on screen: the stored size, made wider (or higher) where its pixels
    // are not square. Equal to the stored size for square pixels.
    uint32_t display_width { 0 };
    uint32_t display_height { 0 };
    uint32_t stride { 0 };           // bytes per row of the first plane; for Xrgb32 a multiple of 4, at least width * 4
    std::array<VideoPlane, 3> planes {}; // Xrgb32: the first only; I420: Y, U, V
    YuvMatrix matrix { YuvMatrix::Bt709 }; // I420 only
    bool full_range { false };       // I420 only: Y and UV use 0-255, not 16-235 and 16-240
    uint64_t pts_ms { 0 };           // presentation time in stream time (ms from the start)
    uint64_t serial { 0 };           // 1 for the first picture after open, +1 for each one after
    std::span<uint8_t const> bytes;  // every plane, first row of the first plane first
};

}
