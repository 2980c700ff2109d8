#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace automerge::storage::compression {

// How a deflate stream ends: as a stream of its own (a final block), or as a piece of a longer
// one, flushed to a byte boundary with every block non-final, so that pieces can be joined.
enum class StreamEnd {
    Final,
    Flushed,
};

// Small input tries the tuned matcher and plain level 6 and keeps the smaller; large input,
// where the time goes, is deflated in segments (see Deflater::segmented in the source). A small
// piece of a pieced column takes the tuned matcher alone: the piece holding an edit is deflated
// again on every save, and a second pass would double that.
enum class Passes {
    BestOfTwo,
    TunedOnly,
};

// Raw deflate of `bytes` on the calling thread's own stream, reset for every call.
// `dictionary` holds the bytes that come just before these in the stream, which matches may
// reach back into. The output depends on the arguments alone, never on the thread or on what
// the stream deflated before.
std::vector<uint8_t> deflate_stream(std::span<const uint8_t> bytes, StreamEnd end, std::span<const uint8_t> dictionary = {}, Passes passes = Passes::BestOfTwo);

}
