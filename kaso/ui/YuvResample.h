#pragma once

// Internal to the YUV scaler: one axis of one plane resampled bilinearly, in 128ths, with the
// vector instructions the processor has (YuvScaler.cpp puts the axes and colours together).

#include <cstdint>
#include <vector>

#include "kaso/ui/YuvScaler.h"

#if defined(__x86_64__) && defined(__SSE2__)
#    define KASO_YUV_X86 1
#endif

namespace kaso::ui::yuv {

// Weights are in 128ths: an output sample is (a * (128 - weight) + b * weight + 64) >> 7, where a
// is input sample `first` and b the one after it.
constexpr int weight_bits = 7;
constexpr int weight_one = 1 << weight_bits;

struct Tap {
    int first { 0 };
    int weight { 0 }; // of the sample after `first`; 0 when `first` is the last one
};

// Output samples [from, to) of `output`, sample i centred at input position
// (i + 1/2) * input / output - 1/2, rounded to a 128th; positions before the first sample or past
// the last take that sample.
std::vector<Tap> taps_for(int input, int output, int from, int to);

// Whether the processor has AVX2 (always false off x86-64).
bool has_avx2();

// One output row of a plane, vertically: row `tap.first` and the one below (of `rows`) blended
// into `out`, for input columns [from, to), at their own indices in `out`.
void blend_rows(uint8_t const* plane, int stride, int rows, Tap tap, int from, int to, uint8_t* out, Vectors vectors);

// Eight or sixteen outputs made with one shuffle each (YuvResample.cpp).
struct ShuffleBlock;
struct WideShuffleBlock;

// One axis of one plane, scaled: its taps for the outputs asked for, and the input range they read.
class RowScaler {
public:
    RowScaler(int input, int output, int from, int to, Vectors vectors);
    ~RowScaler();
    RowScaler(RowScaler const&) = delete;
    RowScaler& operator=(RowScaler const&) = delete;

    int input_from() const { return m_input_from; }
    int input_to() const { return m_input_to; }
    // Each output sample is the input sample at its own index.
    bool is_identity() const { return m_identity; }

    // The outputs, first one first: `row` holds input samples [input_from, input_to) at their own
    // indices, and is readable 16 bytes past input_to; `out` has room for the outputs. A row at
    // its own size is its own output.
    uint8_t const* scale(uint8_t const* row, uint8_t* out) const;

private:
    std::vector<Tap> m_taps;
    int m_output_from { 0 };
    bool m_identity { false };
    int m_input_from { 0 };
    int m_input_to { 0 };
    std::vector<ShuffleBlock> m_blocks;          // empty without SSSE3
    std::vector<WideShuffleBlock> m_wide_blocks; // the same blocks two by two; empty without AVX2
};

}
