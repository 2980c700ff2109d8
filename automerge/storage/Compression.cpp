#include "automerge/storage/Compression.h"

#include "automerge/storage/HelperThreads.h"
#include "automerge/storage/compression/Deflater.h"
#include "automerge/storage/compression/DeflateMemory.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <zlib.h>

namespace automerge::storage {

using namespace compression;

namespace {

// Large input is cut into pieces where its content says: a cut follows the bytes whose rolling
// hash (over the last 64 bytes) has its top `cut_bits` clear, at least `min` bytes after the
// last cut and at most `max`. A cut depends only on the bytes just before it, so an edit in one
// place moves the cuts near it and leaves the others where they were.
//
// A piece may match into the `dictionary` bytes just before it, which the inflater has in its
// window: an empty window would cost each piece its first repeats (field names, key prefixes).
struct PieceShape {
    size_t min;
    size_t max;
    unsigned cut_bits;
    size_t dictionary;
};

// Columns of a few KiB up to `small_pieces_below` (a library's keys) change in one place per
// save and are deflated mostly from memory: small pieces keep the piece deflated again small,
// and a dictionary of 1 KiB (about half a piece) leaves an edit out of the next piece's
// dictionary about half the time (with 2 KiB, the piece after an edit was deflated again too).
// Larger columns (long histories) take larger pieces, which cost less per byte and lose less to
// each piece's own codes when a save deflates most of them.
constexpr size_t pieced_min_size = 8 * 1024;
constexpr size_t small_pieces_below = 64 * 1024;
constexpr PieceShape small_pieces { 1024, 8 * 1024, 10, 1024 }; // a cut every 1 KiB past the minimum
constexpr PieceShape large_pieces { 8 * 1024, 64 * 1024, 12, 4 * 1024 }; // every 4 KiB
constexpr size_t hash_span = 64;
static_assert(small_pieces.min >= hash_span && large_pieces.min >= hash_span);

constexpr std::array<uint64_t, 256> gear_table = [] {
    // splitmix64: fixed pseudo-random words, so cuts fall in the same places in every process.
    std::array<uint64_t, 256> table {};
    uint64_t state = 0;
    for (auto& word : table) {
        state += 0x9e3779b97f4a7c15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        word = z ^ (z >> 31);
    }
    return table;
}();

size_t next_cut(std::span<const uint8_t> bytes, size_t at, PieceShape const& shape)
{
    size_t end = std::min(bytes.size(), at + shape.max);
    if (end - at <= shape.min)
        return end;
    // Each step shifts the hash left by one, so after 64 bytes it depends on those alone.
    uint64_t hash = 0;
    size_t i = at + shape.min - hash_span;
    for (; i < at + shape.min; ++i)
        hash = (hash << 1) + gear_table[bytes[i]];
    for (; i < end; ++i) {
        hash = (hash << 1) + gear_table[bytes[i]];
        if ((hash >> (64 - shape.cut_bits)) == 0)
            return i + 1;
    }
    return end;
}

// A final block with fixed codes and nothing but its end code: bits 1, 01, 0000000.
void end_stream(std::vector<uint8_t>& out)
{
    out.push_back(0x03);
    out.push_back(0x00);
}

// Columns of at least this much are cut in full first, and the pieces no thread remembers are
// deflated on the helper threads when they add up to `shared_min_input` (a cold save of a large
// history); below that a wake-up would cost more than it saves.
constexpr size_t shared_min_size = 1u << 20;
constexpr size_t shared_min_input = 256 * 1024;

std::vector<uint8_t> deflate_large(std::span<const uint8_t> bytes, PieceShape const& shape)
{
    struct Piece {
        size_t at { 0 };
        size_t end { 0 };
        size_t key { 0 };
        bool known { false };
        std::vector<uint8_t> output;
        std::span<const uint8_t> input(std::span<const uint8_t> all) const { return all.subspan(at, end - at); }
    };
    std::vector<Piece> pieces;
    for (size_t at = 0; at < bytes.size();) {
        size_t end = next_cut(bytes, at, shape);
        auto& piece = pieces.emplace_back();
        piece.at = at;
        piece.end = end;
        at = end;
    }
    auto dictionary_of = [&](Piece const& piece) {
        size_t before = std::min(piece.at, shape.dictionary);
        return bytes.subspan(piece.at - before, before);
    };
    // A column larger than a thread's memory would only push itself out of it.
    auto& cache = thread_piece_cache();
    bool remembered = bytes.size() <= PieceCache::budget;
    std::vector<Piece*> unknown;
    size_t unknown_input = 0;
    for (auto& piece : pieces) {
        if (remembered) {
            piece.key = PieceCache::key_of(dictionary_of(piece), piece.input(bytes));
            piece.known = cache.append(dictionary_of(piece), piece.input(bytes), piece.key, piece.output);
        }
        if (!piece.known) {
            unknown.push_back(&piece);
            unknown_input += piece.end - piece.at;
        }
    }
    auto deflate_piece = [&](size_t index) {
        auto& piece = *unknown[index];
        piece.output = deflate_stream(piece.input(bytes), StreamEnd::Flushed, dictionary_of(piece), Passes::TunedOnly);
    };
    if (unknown_input >= shared_min_input) {
        run_on_helpers(unknown.size(), deflate_piece);
    } else {
        for (size_t i = 0; i < unknown.size(); ++i)
            deflate_piece(i);
    }
    size_t total = 2;
    for (auto const& piece : pieces)
        total += piece.output.size();
    std::vector<uint8_t> out;
    out.reserve(total);
    for (auto& piece : pieces) {
        out.insert(out.end(), piece.output.begin(), piece.output.end());
        if (remembered && !piece.known)
            cache.add(dictionary_of(piece), piece.input(bytes), piece.key, std::move(piece.output));
    }
    end_stream(out);
    return out;
}

// A column of small pieces (under `small_pieces_below`), deflated with the help of the column
// it most likely is a new version of.
std::vector<uint8_t> deflate_small_pieces(std::span<const uint8_t> bytes, PieceShape const& shape)
{
    auto& memory = thread_column_memory();
    auto& cache = thread_piece_cache();
    size_t prefix = 0;
    auto* old = memory.closest(bytes, prefix);
    ColumnMemory::Column now;
    now.input.assign(bytes.begin(), bytes.end());
    now.output.reserve(bytes.size() / 4);
    auto taken = [&](std::span<const uint8_t> output, size_t end) {
        now.output.insert(now.output.end(), output.begin(), output.end());
        now.ends.push_back(end);
        now.output_ends.push_back(now.output.size());
    };
    auto deflated = [&](size_t at, size_t end) {
        auto piece = bytes.subspan(at, end - at);
        size_t before = std::min(at, shape.dictionary);
        auto dictionary = bytes.subspan(at - before, before);
        size_t key = PieceCache::key_of(dictionary, piece);
        if (!cache.append(dictionary, piece, key, now.output)) {
            auto output = deflate_stream(piece, StreamEnd::Flushed, dictionary, Passes::TunedOnly);
            now.output.insert(now.output.end(), output.begin(), output.end());
            cache.add(dictionary, piece, key, std::move(output));
        }
        now.ends.push_back(end);
        now.output_ends.push_back(now.output.size());
    };

    size_t at = 0;
    if (old) {
        // Pieces inside the common prefix, except one that ended only because the old input did.
        auto const& input = old->input;
        size_t piece = 0;
        for (; piece < old->ends.size() && old->ends[piece] <= prefix && (old->ends[piece] < input.size() || input.size() == bytes.size()); ++piece) {
            taken(old->output_of(piece), old->ends[piece]);
            at = old->ends[piece];
        }
        // Once a new piece starts where an old one did, relative to the ends, and everything
        // its cut reads lies in the common suffix, every later cut falls where the old one did.
        size_t suffix = common_run(bytes, input, std::min(bytes.size(), input.size()) - prefix, Direction::Back);
        size_t suffix_start = bytes.size() - suffix;
        size_t old_suffix_start = input.size() - suffix;
        auto old_piece_starting_at = [&](size_t old_at) -> std::optional<size_t> {
            if (old_at == 0)
                return 0;
            auto it = std::ranges::lower_bound(old->ends, old_at);
            if (it == old->ends.end() || *it != old_at || it + 1 == old->ends.end())
                return std::nullopt;
            return static_cast<size_t>(it - old->ends.begin()) + 1;
        };
        while (at < bytes.size()) {
            if (at + shape.min - hash_span >= suffix_start && at + old_suffix_start >= suffix_start) {
                size_t old_at = at - suffix_start + old_suffix_start;
                if (auto first = old_piece_starting_at(old_at)) {
                    for (size_t same = *first; same < old->ends.size(); ++same) {
                        size_t start = old->start_of(same) - old_suffix_start + suffix_start;
                        size_t end = old->ends[same] - old_suffix_start + suffix_start;
                        // The dictionary must be the old one too: inside the suffix, as long.
                        bool same_dictionary = start >= suffix_start + shape.dictionary && old->start_of(same) >= shape.dictionary;
                        if (same_dictionary)
                            taken(old->output_of(same), end);
                        else
                            deflated(start, end);
                    }
                    at = bytes.size();
                    break;
                }
            }
            size_t end = next_cut(bytes, at, shape);
            deflated(at, end);
            at = end;
        }
    } else {
        while (at < bytes.size()) {
            size_t end = next_cut(bytes, at, shape);
            deflated(at, end);
            at = end;
        }
    }
    std::vector<uint8_t> out;
    out.reserve(now.output.size() + 2);
    out.insert(out.end(), now.output.begin(), now.output.end());
    end_stream(out);
    memory.remember(std::move(now), old);
    return out;
}

}

// Columns up to `pieced_min_size` are one deflate stream. Larger ones are a run of pieces (see
// next_cut), each deflated on its own (with the bytes before it as its dictionary) and ended
// with a sync flush, which leaves the output byte-aligned and every block non-final; an empty
// final block closes the whole. A piece's deflated bytes depend on its input and the few KiB
// before it alone, so saving a document that changed in a few places deflates only the pieces
// around them again, and pieces may be deflated on any thread. The inflated bytes are the
// reference's either way.
std::vector<uint8_t> deflate_raw(std::span<const uint8_t> bytes)
{
    if (bytes.size() < pieced_min_size)
        return deflate_stream(bytes, StreamEnd::Final);
    auto const& shape = bytes.size() < small_pieces_below ? small_pieces : large_pieces;
    if (bytes.size() < small_pieces_below)
        return deflate_small_pieces(bytes, shape);
    if (bytes.size() >= shared_min_size)
        return deflate_large(bytes, shape);
    auto& cache = thread_piece_cache();
    std::vector<uint8_t> out;
    out.reserve(bytes.size() / 4);
    for (size_t at = 0; at < bytes.size();) {
        size_t end = next_cut(bytes, at, shape);
        auto piece = bytes.subspan(at, end - at);
        size_t before = std::min(at, shape.dictionary);
        auto dictionary = bytes.subspan(at - before, before);
        size_t key = PieceCache::key_of(dictionary, piece);
        if (!cache.append(dictionary, piece, key, out)) {
            auto deflated = deflate_stream(piece, StreamEnd::Flushed, dictionary, Passes::TunedOnly);
            out.insert(out.end(), deflated.begin(), deflated.end());
            cache.add(dictionary, piece, key, std::move(deflated));
        }
        at = end;
    }
    end_stream(out);
    return out;
}

namespace {

// Inflates into `room`, asking `grow` for more room (with the bytes so far kept) when it runs
// out; `grow` returns the new room's start and size, or nullptr past the budget.
template<typename Grow>
ErrorOr<size_t> inflate_into(std::span<const uint8_t> bytes, InflateBudget& budget, std::string_view what, Grow const& grow)
{
    z_stream stream {};
    if (inflateInit2(&stream, -15) != Z_OK)
        return make_error(ErrorCode::Corrupt, std::string(what) + ": could not start inflate");
    auto too_large = [&] {
        inflateEnd(&stream);
        return make_error(ErrorCode::TooLarge, std::string(what) + ": inflated data exceeds the inflate limit (64 MiB by default)");
    };
    uint8_t* out = nullptr;
    size_t size = 0;
    size_t used = 0;
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        if (used == size) {
            // Never more room than the budget still allows (plus one byte, to tell a stream
            // that ends at the bound from one that goes past it).
            size_t limit = used + budget.left() + 1;
            if (limit <= used)
                return too_large();
            std::tie(out, size) = grow(used, limit);
        }
        size_t room = std::min<size_t>(size - used, 1u << 30);
        stream.next_out = out + used;
        stream.avail_out = static_cast<uInt>(room);
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) {
            inflateEnd(&stream);
            return make_error(ErrorCode::Corrupt, std::string(what) + ": invalid deflate stream");
        }
        size_t produced = room - stream.avail_out;
        if (!budget.take(produced))
            return too_large();
        used += produced;
        if (result == Z_OK && produced == 0 && stream.avail_in == 0) {
            inflateEnd(&stream);
            return make_error(ErrorCode::Corrupt, std::string(what) + ": truncated deflate stream");
        }
    }
    bool trailing = stream.avail_in != 0;
    inflateEnd(&stream);
    if (trailing)
        return make_error(ErrorCode::Corrupt, std::string(what) + ": bytes after the deflate stream");
    return used;
}

}

ErrorOr<std::vector<uint8_t>> inflate_raw(std::span<const uint8_t> bytes, size_t& budget, std::string_view what)
{
    // The output grows geometrically.
    std::vector<uint8_t> out;
    InflateBudget shared(budget);
    auto used = inflate_into(bytes, shared, what, [&](size_t, size_t limit) {
        out.resize(std::min(std::max<size_t>(16384, std::min<size_t>(out.size() * 2, size_t(1) << 30)), limit));
        return std::pair(out.data(), out.size());
    });
    budget = shared.left();
    if (!used)
        return Unexpected(used.error());
    out.resize(*used);
    return out;
}

ErrorOr<InflatedBytes> inflate_raw_bytes(std::span<const uint8_t> bytes, InflateBudget& budget, std::string_view what)
{
    // Room for four times the compressed size first (columns seldom inflate more), then twice
    // as much each time; only what inflate writes is ever touched.
    std::unique_ptr<uint8_t[]> out;
    size_t size = 0;
    auto used = TRY(inflate_into(bytes, budget, what, [&](size_t used, size_t limit) {
        size_t wanted = size == 0 ? std::max<size_t>(16384, bytes.size() * 4) : size * 2;
        size_t grown = std::min(wanted, limit);
        std::unique_ptr<uint8_t[]> larger(new uint8_t[grown]);
        if (used > 0)
            std::memcpy(larger.get(), out.get(), used);
        out = std::move(larger);
        size = grown;
        return std::pair(out.get(), size);
    }));
    return InflatedBytes(std::move(out), used);
}

}
