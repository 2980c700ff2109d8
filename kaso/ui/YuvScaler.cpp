#include "kaso/ui/YuvScaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kaso/ui/YuvResample.h"

#ifdef KASO_YUV_X86
#    include <emmintrin.h>
#    include <immintrin.h>
#endif

namespace kaso::ui {

PixelRect PixelRect::intersected(PixelRect const& other) const
{
    PixelRect result { std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1), std::min(y1, other.y1) };
    return result.is_empty() ? PixelRect {} : result;
}

namespace {

using yuv::has_avx2;

// The colour matrix in fixed point: R, G and B are (y_term + chroma terms) >> 6, where y_term is
// ((Y << 8) * y_gain) >> 16 less y_offset, and the chroma terms are 64ths times U - 128 and
// V - 128. Every sum fits 16 bits but B's, which saturates where it is above 255 anyway.
struct Coefficients {
    int y_gain;     // 64ths of the gain, in 256ths
    int y_offset;   // less the rounding of the final shift
    int r_from_v;
    int g_from_u;   // subtracted
    int g_from_v;   // subtracted
    int b_from_u;
};

Coefficients coefficients_for(media::YuvMatrix matrix, bool full_range)
{
    double kr = 0.2126, kb = 0.0722;
    switch (matrix) {
    case media::YuvMatrix::Bt601: kr = 0.299, kb = 0.114; break;
    case media::YuvMatrix::Bt709: kr = 0.2126, kb = 0.0722; break;
    case media::YuvMatrix::Bt2020: kr = 0.2627, kb = 0.0593; break;
    }
    double kg = 1 - kr - kb;
    double luma = full_range ? 1.0 : 255.0 / 219.0;
    double chroma = full_range ? 1.0 : 255.0 / 224.0;
    auto sixty_fourths = [](double value) { return int(std::lround(value * 64)); };
    return Coefficients {
        .y_gain = int(std::lround(luma * 64 * 256)),
        .y_offset = (full_range ? 0 : int(std::lround(16 * luma * 64))) - 32,
        .r_from_v = sixty_fourths(2 * (1 - kr) * chroma),
        .g_from_u = sixty_fourths(2 * kb * (1 - kb) / kg * chroma),
        .g_from_v = sixty_fourths(2 * kr * (1 - kr) / kg * chroma),
        .b_from_u = sixty_fourths(2 * (1 - kb) * chroma),
    };
}

int saturate16(int value) { return std::clamp(value, -32768, 32767); }
uint8_t to_byte(int value) { return uint8_t(std::clamp(value >> 6, 0, 255)); }

#ifdef KASO_YUV_X86
// Sixteen terms, each written twice. Interleaving with itself works within each half of the
// register (terms 0-3 and 8-11 doubled, then 4-7 and 12-15); the halves are put back in order.
__attribute__((target("avx2"))) inline void store_twice_avx2(int16_t* to, __m256i terms)
{
    __m256i low = _mm256_unpacklo_epi16(terms, terms), high = _mm256_unpackhi_epi16(terms, terms);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_permute2x128_si256(low, high, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 16), _mm256_permute2x128_si256(low, high, 0x31));
}

// Sixteen chroma samples at a time from `from` on, while sixteen remain. Returns where it stopped.
__attribute__((target("avx2"))) int chroma_terms_avx2(uint8_t const* u, uint8_t const* v, int from, int count, Coefficients const& k, int16_t* r,
    int16_t* g, int16_t* b)
{
    __m256i const zero = _mm256_setzero_si256(), bias = _mm256_set1_epi16(128);
    __m256i const rv = _mm256_set1_epi16(short(k.r_from_v)), gu = _mm256_set1_epi16(short(k.g_from_u)), gv = _mm256_set1_epi16(short(k.g_from_v)),
                  bu = _mm256_set1_epi16(short(k.b_from_u));
    int i = from;
    for (; i + 16 <= count; i += 16) {
        __m256i du = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<__m128i const*>(u + i))), bias);
        __m256i dv = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<__m128i const*>(v + i))), bias);
        __m256i tr = _mm256_mullo_epi16(dv, rv);
        __m256i tg = _mm256_sub_epi16(zero, _mm256_add_epi16(_mm256_mullo_epi16(du, gu), _mm256_mullo_epi16(dv, gv)));
        __m256i tb = _mm256_mullo_epi16(du, bu);
        store_twice_avx2(r + 2 * i, tr);
        store_twice_avx2(g + 2 * i, tg);
        store_twice_avx2(b + 2 * i, tb);
    }
    return i;
}
#endif

// The chroma terms of a run of chroma samples, each written twice (one per pixel of the pair
// that shares it): R's, G's and B's, in 64ths.
void chroma_terms(uint8_t const* u, uint8_t const* v, int count, Coefficients const& k, int16_t* r, int16_t* g, int16_t* b, Vectors vectors)
{
    int i = 0;
#ifdef KASO_YUV_X86
    if (vectors == Vectors::Best && has_avx2())
        i = chroma_terms_avx2(u, v, i, count, k, r, g, b);
    if (vectors != Vectors::None) {
        __m128i const zero = _mm_setzero_si128(), bias = _mm_set1_epi16(128);
        __m128i const rv = _mm_set1_epi16(short(k.r_from_v)), gu = _mm_set1_epi16(short(k.g_from_u)), gv = _mm_set1_epi16(short(k.g_from_v)),
                      bu = _mm_set1_epi16(short(k.b_from_u));
        for (; i + 8 <= count; i += 8) {
            __m128i du = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<__m128i const*>(u + i)), zero), bias);
            __m128i dv = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<__m128i const*>(v + i)), zero), bias);
            __m128i tr = _mm_mullo_epi16(dv, rv);
            __m128i tg = _mm_sub_epi16(zero, _mm_add_epi16(_mm_mullo_epi16(du, gu), _mm_mullo_epi16(dv, gv)));
            __m128i tb = _mm_mullo_epi16(du, bu);
            auto store_twice = [&](int16_t* to, __m128i terms) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * i), _mm_unpacklo_epi16(terms, terms));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * i + 8), _mm_unpackhi_epi16(terms, terms));
            };
            store_twice(r, tr);
            store_twice(g, tg);
            store_twice(b, tb);
        }
    }
#else
    (void)vectors;
#endif
    for (; i < count; ++i) {
        int du = u[i] - 128, dv = v[i] - 128;
        r[2 * i] = r[2 * i + 1] = int16_t(dv * k.r_from_v);
        g[2 * i] = g[2 * i + 1] = int16_t(-(du * k.g_from_u + dv * k.g_from_v));
        b[2 * i] = b[2 * i + 1] = int16_t(du * k.b_from_u);
    }
}

// Pixels [from, to) from their Y samples and chroma terms, written as xRGB.
void convert_pixels_plain(uint8_t const* y, int16_t const* r, int16_t const* g, int16_t const* b, int from, int to, Coefficients const& k, uint8_t* out)
{
    for (int i = from; i < to; ++i) {
        int term = int((uint32_t(y[i]) << 8) * uint32_t(k.y_gain) >> 16) - k.y_offset;
        uint32_t pixel = 0xff000000u | uint32_t(to_byte(saturate16(term + r[i]))) << 16 | uint32_t(to_byte(saturate16(term + g[i]))) << 8
            | uint32_t(to_byte(saturate16(term + b[i])));
        std::memcpy(out + 4 * i, &pixel, 4);
    }
}

#ifdef KASO_YUV_X86
// Eight pixels at a time from `from` on, while eight remain. Returns where it stopped.
int convert_pixels_sse2(uint8_t const* y, int16_t const* r, int16_t const* g, int16_t const* b, int from, int count, Coefficients const& k, uint8_t* out)
{
    __m128i const zero = _mm_setzero_si128(), opaque = _mm_set1_epi8(char(0xff));
    __m128i const gain = _mm_set1_epi16(short(uint16_t(k.y_gain))), offset = _mm_set1_epi16(short(k.y_offset));
    int i = from;
    for (; i + 8 <= count; i += 8) {
        __m128i luma = _mm_unpacklo_epi8(zero, _mm_loadl_epi64(reinterpret_cast<__m128i const*>(y + i)));
        __m128i term = _mm_sub_epi16(_mm_mulhi_epu16(luma, gain), offset);
        auto channel = [&](int16_t const* chroma) {
            return _mm_srai_epi16(_mm_adds_epi16(term, _mm_loadu_si128(reinterpret_cast<__m128i const*>(chroma + i))), 6);
        };
        // B and R side by side, G beside x: interleaved, they are B G R x.
        __m128i blue_red = _mm_packus_epi16(channel(b), channel(r));
        __m128i green_x = _mm_packus_epi16(channel(g), zero);
        green_x = _mm_or_si128(green_x, _mm_slli_si128(opaque, 8));
        __m128i blue_green = _mm_unpacklo_epi8(blue_red, green_x);
        __m128i red_x = _mm_unpackhi_epi8(blue_red, green_x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_unpacklo_epi16(blue_green, red_x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i + 16), _mm_unpackhi_epi16(blue_green, red_x));
    }
    return i;
}

// One channel of sixteen pixels: their Y term and chroma terms, summed and shifted.
__attribute__((target("avx2"))) inline __m256i channel_avx2(__m256i term, int16_t const* chroma)
{
    return _mm256_srai_epi16(_mm256_adds_epi16(term, _mm256_loadu_si256(reinterpret_cast<__m256i const*>(chroma))), 6);
}

// The same, sixteen pixels at a time.
__attribute__((target("avx2"))) int convert_pixels_avx2(uint8_t const* y, int16_t const* r, int16_t const* g, int16_t const* b, int from, int count,
    Coefficients const& k, uint8_t* out)
{
    __m256i const opaque = _mm256_set1_epi16(255);
    __m256i const gain = _mm256_set1_epi16(short(uint16_t(k.y_gain))), offset = _mm256_set1_epi16(short(k.y_offset));
    int i = from;
    for (; i + 16 <= count; i += 16) {
        __m256i luma = _mm256_slli_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<__m128i const*>(y + i))), 8);
        __m256i term = _mm256_sub_epi16(_mm256_mulhi_epu16(luma, gain), offset);
        // Each 128-bit lane: B and R of its eight pixels, G and x; interleaved, B G R x.
        __m256i blue_red = _mm256_packus_epi16(channel_avx2(term, b + i), channel_avx2(term, r + i));
        __m256i green_x = _mm256_packus_epi16(channel_avx2(term, g + i), opaque);
        __m256i blue_green = _mm256_unpacklo_epi8(blue_red, green_x);
        __m256i red_x = _mm256_unpackhi_epi8(blue_red, green_x);
        // Lane 0 holds pixels 0-3 and 4-7, lane 1 pixels 8-11 and 12-15.
        __m256i low = _mm256_unpacklo_epi16(blue_green, red_x), high = _mm256_unpackhi_epi16(blue_green, red_x);
        auto* to = reinterpret_cast<__m256i*>(out + 4 * i);
        _mm256_storeu_si256(to, _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(to + 1, _mm256_permute2x128_si256(low, high, 0x31));
    }
    return i;
}

#endif

// `count` pixels from their Y samples and chroma terms, written as xRGB.
//
// The stores go through the caches. Streamed past them, as for pixels no one reads soon, they
// waited on memory: a 720p picture shown at 924 x 520 took nearly three times as long, and the
// display server copies the window's pixels as soon as the frame is painted anyway.
void convert_pixels(uint8_t const* y, int16_t const* r, int16_t const* g, int16_t const* b, int count, Coefficients const& k, uint8_t* out,
    Vectors vectors)
{
    int i = 0;
#ifdef KASO_YUV_X86
    if (vectors == Vectors::Best && has_avx2())
        i = convert_pixels_avx2(y, r, g, b, i, count, k, out);
    if (vectors != Vectors::None)
        i = convert_pixels_sse2(y, r, g, b, i, count, k, out);
#else
    (void)vectors;
#endif
    convert_pixels_plain(y, r, g, b, i, count, k, out);
}

}

void scale_yuv_to_xrgb(YuvPicture const& picture, XrgbPixels const& target, PixelRect const& placed, PixelRect const& clip, Vectors vectors)
{
    if (picture.width <= 0 || picture.height <= 0 || !picture.y || !picture.u || !picture.v || !target.pixels)
        return;
    auto area = placed.intersected(clip).intersected({ 0, 0, target.width, target.height });
    if (area.is_empty() || placed.is_empty())
        return;
    int const width = placed.x1 - placed.x0, height = placed.y1 - placed.y0;
    int const chroma_width = (picture.width + 1) / 2, chroma_height = (picture.height + 1) / 2;
    int const out_chroma_width = (width + 1) / 2, out_chroma_height = (height + 1) / 2;

    // Columns and rows of the scaled picture that are written, and the chroma samples they use.
    int const column_from = area.x0 - placed.x0, column_to = area.x1 - placed.x0;
    int const row_from = area.y0 - placed.y0, row_to = area.y1 - placed.y0;
    int const chroma_from = column_from / 2, chroma_to = (column_to - 1) / 2 + 1;
    using yuv::RowScaler;
    using yuv::Tap;
    RowScaler const luma_columns(picture.width, width, column_from, column_to, vectors);
    RowScaler const chroma_columns(chroma_width, out_chroma_width, chroma_from, chroma_to, vectors);
    auto const luma_rows = yuv::taps_for(picture.height, height, row_from, row_to);
    auto const chroma_rows = yuv::taps_for(chroma_height, out_chroma_height, row_from / 2, (row_to - 1) / 2 + 1);
    auto const k = coefficients_for(picture.matrix, picture.full_range);

    // Scratch rows, indexed like the input (blended) or the output (scaled), with room past the
    // end for reads of whole vectors.
    constexpr int slack = 32;
    std::vector<uint8_t> blended(std::size_t(picture.width + slack), 0);
    std::vector<uint8_t> blended_v(std::size_t(chroma_width + slack), 0);
    std::vector<uint8_t> luma(std::size_t(column_to - column_from + slack));
    std::vector<uint8_t> u(std::size_t(chroma_to - chroma_from + slack)), v(u.size());
    std::vector<int16_t> red(2 * u.size()), green(red.size()), blue(red.size());

    // One output row of a plane: straight from the plane where it needs neither blending nor
    // scaling (a picture shown at its own size), otherwise through the scratch rows.
    auto scaled_row = [&](uint8_t const* plane, int stride, int rows, RowScaler const& columns, Tap tap, uint8_t* scratch, uint8_t* out) {
        if (tap.weight == 0 && columns.is_identity())
            return columns.scale(plane + std::size_t(tap.first) * std::size_t(stride), out);
        yuv::blend_rows(plane, stride, rows, tap, columns.input_from(), columns.input_to(), scratch, vectors);
        return columns.scale(scratch, out);
    };

    int chroma_row = -1;
    for (int row = row_from; row < row_to; ++row) {
        if (row / 2 != chroma_row) {
            chroma_row = row / 2;
            auto tap = chroma_rows[std::size_t(chroma_row - row_from / 2)];
            auto const* u_row = scaled_row(picture.u, picture.u_stride, chroma_height, chroma_columns, tap, blended.data(), u.data());
            auto const* v_row = scaled_row(picture.v, picture.v_stride, chroma_height, chroma_columns, tap, blended_v.data(), v.data());
            chroma_terms(u_row, v_row, chroma_to - chroma_from, k, red.data(), green.data(), blue.data(), vectors);
        }
        auto const* luma_row = scaled_row(picture.y, picture.y_stride, picture.height, luma_columns, luma_rows[std::size_t(row - row_from)],
            blended.data(), luma.data());
        // Chroma terms start at the even column of the first pixel's pair.
        std::size_t skip = std::size_t(column_from & 1);
        auto* out = target.pixels + std::size_t(area.y0 + row - row_from) * std::size_t(target.stride) + std::size_t(area.x0) * 4;
        convert_pixels(luma_row, red.data() + skip, green.data() + skip, blue.data() + skip, column_to - column_from, k, out, vectors);
    }
}

}
