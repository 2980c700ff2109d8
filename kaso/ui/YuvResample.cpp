#include "kaso/ui/YuvResample.h"

#include <algorithm>
#include <cstring>

#ifdef KASO_YUV_X86
#    include <emmintrin.h>
#    include <immintrin.h>
#    include <tmmintrin.h>
#endif

namespace kaso::ui::yuv {

std::vector<Tap> taps_for(int input, int output, int from, int to)
{
    std::vector<Tap> taps;
    taps.reserve(std::size_t(std::max(0, to - from)));
    int64_t const denominator = 2 * int64_t(output);
    for (int i = from; i < to; ++i) {
        int64_t numerator = ((2 * int64_t(i) + 1) * input - output) * weight_one;
        int64_t position = numerator < 0 ? 0 : (numerator + denominator / 2) / denominator;
        Tap tap { int(position >> weight_bits), int(position & (weight_one - 1)) };
        if (tap.first >= input - 1)
            tap = { input - 1, 0 };
        taps.push_back(tap);
    }
    return taps;
}

bool has_avx2()
{
#ifdef KASO_YUV_X86
    static bool const supported = __builtin_cpu_supports("avx2");
    return supported;
#else
    return false;
#endif
}

// Eight outputs at a time from the 16 input bytes at `base`: one shuffle pairs each output's two
// inputs, one multiply-add weighs them. Outputs whose inputs span more than 16 bytes (a picture
// shrunk to less than half) are left to the plain loop.
struct ShuffleBlock {
    int base { 0 };
    alignas(16) int8_t pairs[16];   // byte indices from base: first, second, for each of the eight outputs
    alignas(16) int8_t weights[16]; // 128 - weight, weight (64, 64 for a weight of 0: the pair is first, first)
};

// Two blocks side by side, one in each half of a 256-bit register: sixteen outputs at a time.
struct WideShuffleBlock {
    int low_base { 0 };
    int high_base { 0 };
    alignas(32) int8_t pairs[32];
    alignas(32) int8_t weights[32];
};

namespace {

#ifdef KASO_YUV_X86
// Thirty-two samples at a time from `from` on, while 32 remain: each pair of rows interleaved
// and weighed in one multiply-add. The weights must both be below 128. Returns where it stopped.
__attribute__((target("avx2"))) int blend_rows_avx2(uint8_t const* a, uint8_t const* b, int wa, int wb, int from, int to, uint8_t* out)
{
    __m256i const weights = _mm256_set1_epi16(short(wb << 8 | wa)), round = _mm256_set1_epi16(weight_one / 2);
    int x = from;
    for (; x + 32 <= to; x += 32) {
        __m256i pa = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(a + x));
        __m256i pb = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(b + x));
        __m256i lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(pa, pb), weights);
        __m256i hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(pa, pb), weights);
        lo = _mm256_srli_epi16(_mm256_add_epi16(lo, round), weight_bits);
        hi = _mm256_srli_epi16(_mm256_add_epi16(hi, round), weight_bits);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packus_epi16(lo, hi));
    }
    return x;
}
#endif

// Horizontally: out[i] from row[taps[i].first] and the sample after it.
void scale_row_plain(uint8_t const* row, std::vector<Tap> const& taps, std::size_t from, uint8_t* out)
{
    for (std::size_t i = from; i < taps.size(); ++i) {
        auto tap = taps[i];
        int b = tap.weight ? row[tap.first + 1] : 0;
        out[i] = uint8_t((row[tap.first] * (weight_one - tap.weight) + b * tap.weight + weight_one / 2) >> weight_bits);
    }
}

#ifdef KASO_YUV_X86
std::vector<ShuffleBlock> shuffle_blocks(std::vector<Tap> const& taps)
{
    std::vector<ShuffleBlock> blocks;
    for (std::size_t start = 0; start + 8 <= taps.size(); start += 8) {
        ShuffleBlock block;
        block.base = taps[start].first;
        bool fits = true;
        for (int i = 0; i < 8 && fits; ++i) {
            auto tap = taps[start + std::size_t(i)];
            int first = tap.first - block.base, second = tap.weight ? first + 1 : first;
            fits = second < 16;
            block.pairs[2 * i] = int8_t(first);
            block.pairs[2 * i + 1] = int8_t(second);
            block.weights[2 * i] = int8_t(tap.weight ? weight_one - tap.weight : weight_one / 2);
            block.weights[2 * i + 1] = int8_t(tap.weight ? tap.weight : weight_one / 2);
        }
        if (!fits)
            break;
        blocks.push_back(block);
    }
    return blocks;
}

// The blocks two by two; an odd one at the end is left out.
std::vector<WideShuffleBlock> wide_shuffle_blocks(std::vector<ShuffleBlock> const& blocks)
{
    std::vector<WideShuffleBlock> wide;
    for (std::size_t i = 0; i + 2 <= blocks.size(); i += 2) {
        WideShuffleBlock block;
        block.low_base = blocks[i].base;
        block.high_base = blocks[i + 1].base;
        std::memcpy(block.pairs, blocks[i].pairs, 16);
        std::memcpy(block.pairs + 16, blocks[i + 1].pairs, 16);
        std::memcpy(block.weights, blocks[i].weights, 16);
        std::memcpy(block.weights + 16, blocks[i + 1].weights, 16);
        wide.push_back(block);
    }
    return wide;
}

// Blocks [from, end) of `blocks`, writing outputs from 8 * from on. The row must be readable 16
// bytes past the base of every block. Returns the outputs written up to.
__attribute__((target("ssse3"))) std::size_t scale_row_shuffled(uint8_t const* row, std::vector<ShuffleBlock> const& blocks, std::size_t from, uint8_t* out)
{
    __m128i const round = _mm_set1_epi16(weight_one / 2);
    std::size_t i = 8 * from;
    for (auto block = blocks.begin() + std::ptrdiff_t(from); block != blocks.end(); ++block) {
        __m128i source = _mm_loadu_si128(reinterpret_cast<__m128i const*>(row + block->base));
        __m128i sums = _mm_maddubs_epi16(_mm_shuffle_epi8(source, _mm_load_si128(reinterpret_cast<__m128i const*>(block->pairs))),
            _mm_load_si128(reinterpret_cast<__m128i const*>(block->weights)));
        __m128i values = _mm_srli_epi16(_mm_add_epi16(sums, round), weight_bits);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(values, values));
        i += 8;
    }
    return i;
}

// The same, sixteen outputs at a time, from output 0 on.
__attribute__((target("avx2"))) std::size_t scale_row_shuffled_avx2(uint8_t const* row, std::vector<WideShuffleBlock> const& blocks, uint8_t* out)
{
    __m256i const round = _mm256_set1_epi16(weight_one / 2);
    std::size_t i = 0;
    for (auto const& block : blocks) {
        __m256i source = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<__m128i const*>(row + block.low_base))),
            _mm_loadu_si128(reinterpret_cast<__m128i const*>(row + block.high_base)), 1);
        __m256i sums = _mm256_maddubs_epi16(_mm256_shuffle_epi8(source, _mm256_load_si256(reinterpret_cast<__m256i const*>(block.pairs))),
            _mm256_load_si256(reinterpret_cast<__m256i const*>(block.weights)));
        __m256i values = _mm256_srli_epi16(_mm256_add_epi16(sums, round), weight_bits);
        // Each half packs its eight outputs into its low eight bytes; the two are put side by side.
        __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(values, values), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(packed));
        i += 16;
    }
    return i;
}

bool has_shuffles()
{
    static bool const supported = __builtin_cpu_supports("ssse3");
    return supported;
}
#endif

}

void blend_rows(uint8_t const* plane, int stride, int rows, Tap tap, int from, int to, uint8_t* out, Vectors vectors)
{
    uint8_t const* a = plane + std::size_t(tap.first) * std::size_t(stride);
    uint8_t const* b = plane + std::size_t(std::min(tap.first + 1, rows - 1)) * std::size_t(stride);
    int const wb = tap.weight, wa = weight_one - wb;
    int x = from;
    // A row that falls on an input row is that row.
    if (vectors != Vectors::None && wb == 0) {
        std::memcpy(out + from, a + from, std::size_t(std::max(0, to - from)));
        return;
    }
#ifdef KASO_YUV_X86
    if (vectors == Vectors::Best && has_avx2())
        x = blend_rows_avx2(a, b, wa, wb, x, to, out);
    if (vectors != Vectors::None) {
        __m128i const zero = _mm_setzero_si128();
        __m128i const va = _mm_set1_epi16(short(wa)), vb = _mm_set1_epi16(short(wb)), round = _mm_set1_epi16(weight_one / 2);
        for (; x + 16 <= to; x += 16) {
            __m128i pa = _mm_loadu_si128(reinterpret_cast<__m128i const*>(a + x));
            __m128i pb = _mm_loadu_si128(reinterpret_cast<__m128i const*>(b + x));
            __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), va), _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), vb));
            __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pa, zero), va), _mm_mullo_epi16(_mm_unpackhi_epi8(pb, zero), vb));
            lo = _mm_srli_epi16(_mm_add_epi16(lo, round), weight_bits);
            hi = _mm_srli_epi16(_mm_add_epi16(hi, round), weight_bits);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
        }
    }
#else
    (void)vectors;
#endif
    for (; x < to; ++x)
        out[x] = uint8_t((a[x] * wa + b[x] * wb + weight_one / 2) >> weight_bits);
}

RowScaler::RowScaler(int input, int output, int from, int to, Vectors vectors)
    : m_taps(taps_for(input, output, from, to))
    , m_output_from(from)
    , m_identity(input == output)
{
    m_input_from = m_taps.empty() ? 0 : m_taps.front().first;
    m_input_to = m_taps.empty() ? 0 : std::min(input, m_taps.back().first + 2);
#ifdef KASO_YUV_X86
    if (vectors == Vectors::Best && has_shuffles())
        m_blocks = shuffle_blocks(m_taps);
    if (vectors == Vectors::Best && has_avx2())
        m_wide_blocks = wide_shuffle_blocks(m_blocks);
#else
    (void)vectors;
#endif
}

RowScaler::~RowScaler() = default;

uint8_t const* RowScaler::scale(uint8_t const* row, uint8_t* out) const
{
    if (m_identity)
        return row + m_output_from;
    std::size_t done = 0;
#ifdef KASO_YUV_X86
    if (!m_wide_blocks.empty())
        done = scale_row_shuffled_avx2(row, m_wide_blocks, out);
    if (done / 8 < m_blocks.size())
        done = scale_row_shuffled(row, m_blocks, done / 8, out);
#endif
    scale_row_plain(row, m_taps, done, out);
    return out;
}

}
