#include "automerge/storage/Compression.h"

#include "automerge/storage/HelperThreads.h"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <cmath>
#include <cstring>
#include <utility>
#include <string>
#include <string_view>
#include <unordered_map>
#include <zlib.h>

namespace automerge::storage {

namespace {

constexpr int level = 6;

// The reference deflates with miniz_oxide, whose output zlib cannot reproduce byte for byte.
// zlib's level 6 is up to a fifth larger on the columns of many small similar records (history
// entries), where short matches found quickly (nice length 8, chain 4) do better, and faster.
void tune(z_stream& stream) { deflateTune(&stream, 4, 16, 8, 4); }

// Which match search a stream starts with: zlib's own for the level, or the tuned one above.
enum class Matcher {
    Standard,
    Tuned,
};

// How much of a stretch of bytes lies inside 4-byte repeats, found with one probe per position
// into a table of recent positions: a cheap stand-in for what a match search would find. Text
// drawn from a small alphabet, numbers and random bytes score near zero; records that repeat
// their field names score high.
class RepeatProbe {
public:
    RepeatProbe() { std::memset(m_table, 0xff, sizeof m_table); }

    double share(uint8_t const* base, size_t begin, size_t end)
    {
        size_t covered = 0;
        size_t at = begin;
        while (at + 4 <= end) {
            uint32_t word;
            std::memcpy(&word, base + at, 4);
            uint32_t& slot = m_table[(word * 2654435761u) >> (32 - table_bits)];
            uint32_t previous = slot;
            slot = static_cast<uint32_t>(at);
            if (previous != empty && at - previous <= 32768 && std::memcmp(base + previous, &word, 4) == 0) {
                covered += 4;
                at += 4;
                continue;
            }
            ++at;
        }
        return end > begin ? double(covered) / double(end - begin) : 0;
    }

private:
    static constexpr unsigned table_bits = 12;
    static constexpr uint32_t empty = 0xffffffffu;
    uint32_t m_table[1u << table_bits];
};

// One deflate stream per thread, reset for every column instead of set up and torn down.
class Deflater {
public:
    Deflater(int window_bits, int memory_level)
    {
        if (deflateInit2(&m_stream, level, Z_DEFLATED, -window_bits, memory_level, Z_DEFAULT_STRATEGY) != Z_OK)
            __builtin_trap();
    }
    ~Deflater() { deflateEnd(&m_stream); }
    Deflater(Deflater const&) = delete;
    Deflater& operator=(Deflater const&) = delete;

    // The whole input as one stream with one strategy: the tuned matcher or level 6 as is.
    // `last_flush` is Z_FINISH for a stream of its own, Z_SYNC_FLUSH for a piece of one (see
    // deflate_raw).
    // `dictionary` holds the bytes that come just before these in the stream, which matches
    // may reach back into.
    std::vector<uint8_t> whole(std::span<const uint8_t> bytes, Matcher matcher, int last_flush, std::span<const uint8_t> dictionary)
    {
        start(Z_DEFAULT_STRATEGY, matcher, bytes.size(), dictionary);
        feed(bytes, last_flush);
        return finish();
    }

    // Large input in segments, each deflated with the matcher only where its bytes repeat
    // enough to pay for the search, and with Huffman codes alone elsewhere: on text of a small
    // alphabet, numbers or random bytes the matches are few and short, the search costs most
    // of the time and wins nothing (zlib still falls back to stored blocks where codes do not
    // pay either). Input of one segment whose bytes neither repeat nor lean towards some values
    // (random bytes, compressed media) is stored as it is without passing through zlib at all.
    std::vector<uint8_t> segmented(std::span<const uint8_t> bytes, int last_flush, std::span<const uint8_t> dictionary)
    {
        RepeatProbe probe;
        int strategy = segment_strategy(probe, bytes, 0);
        if (strategy == Z_HUFFMAN_ONLY && bytes.size() <= segment && codes_cannot_shrink(bytes))
            return stored_blocks(bytes, last_flush);
        start(strategy, Matcher::Tuned, bytes.size(), dictionary);
        for (size_t at = 0; at < bytes.size(); at += segment) {
            size_t end = std::min(bytes.size(), at + segment);
            if (int wanted = at == 0 ? strategy : segment_strategy(probe, bytes, at); wanted != strategy) {
                switch_strategy(wanted);
                strategy = wanted;
            }
            feed(bytes.subspan(at, end - at), end == bytes.size() ? last_flush : Z_NO_FLUSH);
        }
        if (bytes.empty())
            feed(bytes, last_flush);
        return finish();
    }

private:
    static constexpr size_t segment = 64 * 1024;

    // The segment's first bytes stand for all of it: probing every byte cost a fifth of a save,
    // and a column's bytes change kind seldom within a segment.
    static int segment_strategy(RepeatProbe& probe, std::span<const uint8_t> bytes, size_t at)
    {
        constexpr size_t probed = 8 * 1024;
        constexpr double worth_matching = 0.1;
        size_t probed_end = std::min(bytes.size(), at + probed);
        return probe.share(bytes.data(), at, probed_end) >= worth_matching ? Z_DEFAULT_STRATEGY : Z_HUFFMAN_ONLY;
    }

    // Whether Huffman codes would save less than their own tables cost: the bytes' entropy (the
    // least any code for single bytes can reach) leaves under 200 bytes to win, about what a
    // block's code description takes.
    static bool codes_cannot_shrink(std::span<const uint8_t> bytes)
    {
        uint32_t counts[4][256] {};
        size_t i = 0;
        for (; i + 4 <= bytes.size(); i += 4) {
            ++counts[0][bytes[i]];
            ++counts[1][bytes[i + 1]];
            ++counts[2][bytes[i + 2]];
            ++counts[3][bytes[i + 3]];
        }
        for (; i < bytes.size(); ++i)
            ++counts[0][bytes[i]];
        double bits = 0;
        double total = static_cast<double>(bytes.size());
        for (size_t value = 0; value < 256; ++value) {
            double count = counts[0][value] + counts[1][value] + counts[2][value] + counts[3][value];
            if (count > 0)
                bits -= count * std::log2(count / total);
        }
        return bits / 8 + 200 >= total;
    }

    // Stored blocks (at most 65,535 bytes each), as zlib writes them: a header byte of three bits
    // padded to the byte, the length and its complement. Input is byte-aligned at the start of a
    // stream or piece, so the blocks need no flush of their own; the last one is final when the
    // stream ends here. Nothing is remembered from these bytes, and none is needed: a later piece
    // brings its own dictionary.
    static std::vector<uint8_t> stored_blocks(std::span<const uint8_t> bytes, int last_flush)
    {
        constexpr size_t most = 65535;
        std::vector<uint8_t> out;
        out.reserve(bytes.size() + (bytes.size() / most + 1) * 5);
        size_t at = 0;
        do {
            size_t length = std::min(most, bytes.size() - at);
            bool last = at + length == bytes.size();
            out.push_back(last && last_flush == Z_FINISH ? 0x01 : 0x00);
            out.push_back(static_cast<uint8_t>(length));
            out.push_back(static_cast<uint8_t>(length >> 8));
            out.push_back(static_cast<uint8_t>(~length));
            out.push_back(static_cast<uint8_t>(~length >> 8));
            out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
            at += length;
        } while (at < bytes.size());
        return out;
    }

    void start(int strategy, Matcher matcher, size_t input_size, std::span<const uint8_t> dictionary)
    {
        deflateReset(&m_stream);
        // Right after a reset this only sets the strategy; nothing is flushed.
        deflateParams(&m_stream, level, strategy);
        if (matcher == Matcher::Tuned)
            tune(m_stream);
        if (!dictionary.empty())
            deflateSetDictionary(&m_stream, dictionary.data(), static_cast<uInt>(dictionary.size()));
        // The buffer's size is its room: it only grows, so a column does not pay for zeroing
        // bytes that the last one already had.
        if (auto bound = deflateBound(&m_stream, input_size); m_out.size() < bound)
            m_out.resize(bound);
        m_used = 0;
    }

    void make_room()
    {
        if (m_out.size() - m_used < 4096)
            m_out.resize(std::max(m_out.size() * 2, m_used + 65536));
        m_stream.next_out = m_out.data() + m_used;
        m_stream.avail_out = static_cast<uInt>(std::min<size_t>(m_out.size() - m_used, 1u << 30));
    }

    void took_output() { m_used = static_cast<size_t>(m_stream.next_out - m_out.data()); }

    void feed(std::span<const uint8_t> bytes, int flush)
    {
        m_stream.next_in = const_cast<Bytef*>(bytes.data());
        m_stream.avail_in = static_cast<uInt>(bytes.size());
        for (;;) {
            make_room();
            int result = deflate(&m_stream, flush);
            took_output();
            if (result == Z_STREAM_END)
                return;
            if (result != Z_OK && result != Z_BUF_ERROR)
                __builtin_trap();
            if (flush != Z_FINISH && m_stream.avail_in == 0 && m_stream.avail_out != 0)
                return;
        }
    }

    // Changing the strategy mid-stream ends the current block first, which needs output room.
    void switch_strategy(int strategy)
    {
        m_stream.next_in = nullptr;
        m_stream.avail_in = 0;
        for (;;) {
            make_room();
            int result = deflateParams(&m_stream, level, strategy);
            took_output();
            if (result == Z_OK)
                break;
            if (result != Z_BUF_ERROR)
                __builtin_trap();
        }
        if (strategy == Z_DEFAULT_STRATEGY)
            tune(m_stream);
    }

    // Small output is copied out of the kept buffer; large output takes the buffer itself, so a
    // thread never holds on to the room of its largest column.
    std::vector<uint8_t> finish()
    {
        if (m_out.capacity() > kept_capacity) {
            m_out.resize(m_used);
            return std::exchange(m_out, {});
        }
        return std::vector<uint8_t>(m_out.begin(), m_out.begin() + static_cast<std::ptrdiff_t>(m_used));
    }

    static constexpr size_t kept_capacity = 1u << 20;

    z_stream m_stream {};
    std::vector<uint8_t> m_out;
    size_t m_used { 0 };
};

// The deflate stream of a thread for input of `span` bytes, its dictionary included. Input that
// fits a 16 KiB window (small columns, and the pieces of columns under 64 KiB, which a save
// deflates one at a time) takes a stream with that window and a hash table of 8 KiB: a reset
// clears that table, and the stream's memory stays in the cache, where the full stream's 64 KiB
// table and 64 KiB window cost more than deflating a piece of a few KiB. Every distance such input
// holds still fits the window, so only the matches found through hash collisions can differ.
Deflater& thread_deflater(size_t span)
{
    constexpr size_t small_window_bits = 14;
    constexpr size_t small_span = (size_t(1) << small_window_bits) - 262; // zlib's MIN_LOOKAHEAD
    if (span <= small_span) {
        thread_local Deflater small(small_window_bits, 6);
        return small;
    }
    thread_local Deflater deflater(15, 8);
    return deflater;
}

// Small input tries the tuned matcher and plain level 6 and keeps the smaller; large input,
// where the time goes, is deflated in segments (see Deflater::segmented). A small piece of a
// pieced column takes the tuned matcher alone: the piece holding an edit is deflated again on
// every save, and a second pass would double that.
enum class Passes {
    BestOfTwo,
    TunedOnly,
};

std::vector<uint8_t> deflate_stream(std::span<const uint8_t> bytes, int last_flush, std::span<const uint8_t> dictionary = {}, Passes passes = Passes::BestOfTwo)
{
    auto& deflater = thread_deflater(dictionary.size() + bytes.size());
    if (bytes.size() > 4096)
        return deflater.segmented(bytes, last_flush, dictionary);
    auto tuned = deflater.whole(bytes, Matcher::Tuned, last_flush, dictionary);
    if (passes == Passes::TunedOnly)
        return tuned;
    auto standard = deflater.whole(bytes, Matcher::Standard, last_flush, dictionary);
    return tuned.size() < standard.size() ? tuned : standard;
}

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
// and a dictionary of half a minimum piece keeps an edit from reaching into the next piece's
// dictionary most of the time (with 2 KiB, the piece after an edit was deflated again too).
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

// The deflated pieces of a thread's recent saves, keyed by their input. Two generations bound
// the memory: when the current one holds `budget` bytes of input it becomes the previous one,
// and a piece found in the previous generation moves back into the current one.
class PieceCache {
public:
    // Appends the deflated bytes of `input` after `dictionary` to `out` when they are known.
    bool append(std::span<const uint8_t> dictionary, std::span<const uint8_t> input, size_t key, std::vector<uint8_t>& out)
    {
        if (auto* piece = find(m_current, dictionary, input, key)) {
            out.insert(out.end(), piece->output.begin(), piece->output.end());
            return true;
        }
        auto* piece = find(m_previous, dictionary, input, key);
        if (!piece)
            return false;
        out.insert(out.end(), piece->output.begin(), piece->output.end());
        auto moved = std::move(*piece);
        m_previous.erase(key);
        add(key, std::move(moved));
        return true;
    }

    void add(std::span<const uint8_t> dictionary, std::span<const uint8_t> input, size_t key, std::vector<uint8_t> output)
    {
        add(key, Piece { std::vector<uint8_t>(dictionary.begin(), dictionary.end()), std::vector<uint8_t>(input.begin(), input.end()), std::move(output) });
    }

private:
    struct Piece {
        std::vector<uint8_t> dictionary;
        std::vector<uint8_t> input;
        std::vector<uint8_t> output;
    };
    using Pieces = std::unordered_map<size_t, Piece>;

    static Piece* find(Pieces& pieces, std::span<const uint8_t> dictionary, std::span<const uint8_t> input, size_t key)
    {
        auto it = pieces.find(key);
        if (it == pieces.end() || !std::ranges::equal(it->second.input, input) || !std::ranges::equal(it->second.dictionary, dictionary))
            return nullptr;
        return &it->second;
    }

    void add(size_t key, Piece piece)
    {
        if (m_current_bytes >= budget) {
            m_previous = std::move(m_current);
            m_current.clear();
            m_current_bytes = 0;
        }
        m_current_bytes += piece.dictionary.size() + piece.input.size() + piece.output.size();
        m_current.insert_or_assign(key, std::move(piece));
    }

public:
    // The input, dictionaries and output one generation holds.
    static constexpr size_t budget = 4u << 20;

private:
    Pieces m_current;
    Pieces m_previous;
    size_t m_current_bytes { 0 };
};

PieceCache& thread_piece_cache()
{
    thread_local PieceCache cache;
    return cache;
}

}

namespace {

size_t piece_key(std::span<const uint8_t> dictionary, std::span<const uint8_t> piece)
{
    auto hash = [](std::span<const uint8_t> span) { return std::hash<std::string_view> {}(std::string_view(reinterpret_cast<char const*>(span.data()), span.size())); };
    return hash(piece) ^ (hash(dictionary) * 0x9e3779b97f4a7c15ull);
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
            piece.key = piece_key(dictionary_of(piece), piece.input(bytes));
            piece.known = cache.append(dictionary_of(piece), piece.input(bytes), piece.key, piece.output);
        }
        if (!piece.known) {
            unknown.push_back(&piece);
            unknown_input += piece.end - piece.at;
        }
    }
    auto deflate_piece = [&](size_t index) {
        auto& piece = *unknown[index];
        piece.output = deflate_stream(piece.input(bytes), Z_SYNC_FLUSH, dictionary_of(piece), Passes::TunedOnly);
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

}

namespace {

// The length of the longest common prefix of `a` and `b`, or with Direction::Back of their
// longest common suffix, at most `limit`; compared eight bytes at a time.
enum class Direction {
    Front,
    Back,
};

size_t common_run(std::span<const uint8_t> a, std::span<const uint8_t> b, size_t limit, Direction direction)
{
    limit = std::min({ limit, a.size(), b.size() });
    auto at = [&](std::span<const uint8_t> bytes, size_t from_edge, size_t count) {
        return bytes.data() + (direction == Direction::Front ? from_edge : bytes.size() - from_edge - count);
    };
    // Blocks of 64 bytes through memcmp first (vectorised), then words, then bytes.
    size_t length = 0;
    while (length + 64 <= limit && std::memcmp(at(a, length, 64), at(b, length, 64), 64) == 0)
        length += 64;
    while (length + 8 <= limit) {
        uint64_t word_a, word_b;
        std::memcpy(&word_a, at(a, length, 8), 8);
        std::memcpy(&word_b, at(b, length, 8), 8);
        if (uint64_t difference = word_a ^ word_b; difference != 0) {
            // Little-endian words: the first differing byte from the front is the lowest.
            length += (direction == Direction::Front ? std::countr_zero(difference) : std::countl_zero(difference)) / 8;
            return std::min(length, limit);
        }
        length += 8;
    }
    while (length < limit && *at(a, length, 1) == *at(b, length, 1))
        ++length;
    return length;
}

// The last columns of small pieces a thread deflated, each with where its pieces end and what
// each became. A column saved again after an edit shares a prefix and a suffix with its last
// version; the pieces wholly inside them are the same pieces, so their output is taken as it is
// without cutting, hashing or comparing them again. Only the pieces around the edit go through
// the piece memory.
class ColumnMemory {
public:
    struct Column {
        std::vector<uint8_t> input;
        std::vector<size_t> ends;        // where each piece ends in the input
        std::vector<uint8_t> output;     // the pieces' deflated bytes, one after another
        std::vector<size_t> output_ends; // where each piece's bytes end in the output
        uint64_t used { 0 };

        size_t start_of(size_t piece) const { return piece == 0 ? 0 : ends[piece - 1]; }
        std::span<const uint8_t> output_of(size_t piece) const
        {
            size_t begin = piece == 0 ? 0 : output_ends[piece - 1];
            return std::span(output).subspan(begin, output_ends[piece] - begin);
        }
    };

    // The remembered column with the longest common prefix with `bytes` (null when none shares
    // a byte), and that prefix's length.
    Column* closest(std::span<const uint8_t> bytes, size_t& prefix)
    {
        Column* best = nullptr;
        prefix = 0;
        for (auto& column : m_columns) {
            size_t length = common_run(bytes, column.input, SIZE_MAX, Direction::Front);
            if (length > prefix) {
                prefix = length;
                best = &column;
            }
        }
        return best;
    }

    // Keeps `column` in place of `replaced` (the version it was made from), or else of the
    // column used longest ago.
    void remember(Column column, Column* replaced)
    {
        column.used = ++m_clock;
        if (!replaced && m_columns.size() < kept) {
            m_columns.push_back(std::move(column));
            return;
        }
        if (!replaced)
            replaced = &*std::ranges::min_element(m_columns, {}, &Column::used);
        *replaced = std::move(column);
    }

private:
    static constexpr size_t kept = 8;
    std::vector<Column> m_columns;
    uint64_t m_clock { 0 };
};

ColumnMemory& thread_column_memory()
{
    thread_local ColumnMemory memory;
    return memory;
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
        size_t key = piece_key(dictionary, piece);
        if (!cache.append(dictionary, piece, key, now.output)) {
            auto output = deflate_stream(piece, Z_SYNC_FLUSH, dictionary, Passes::TunedOnly);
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
        return deflate_stream(bytes, Z_FINISH);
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
        size_t key = piece_key(dictionary, piece);
        if (!cache.append(dictionary, piece, key, out)) {
            auto deflated = deflate_stream(piece, Z_SYNC_FLUSH, dictionary, Passes::TunedOnly);
            out.insert(out.end(), deflated.begin(), deflated.end());
            cache.add(dictionary, piece, key, std::move(deflated));
        }
        at = end;
    }
    end_stream(out);
    return out;
}

ErrorOr<std::vector<uint8_t>> inflate_raw(std::span<const uint8_t> bytes, size_t& budget, std::string_view what)
{
    z_stream stream {};
    if (inflateInit2(&stream, -15) != Z_OK)
        return make_error(ErrorCode::Corrupt, std::string(what) + ": could not start inflate");
    // Inflates straight into the output, which grows geometrically but never past what the
    // budget still allows (plus one byte, to tell a stream that ends at the bound from one that
    // goes past it).
    std::vector<uint8_t> out;
    size_t used = 0;
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        if (used == out.size()) {
            size_t grown = std::max<size_t>(16384, std::min<size_t>(out.size() * 2, size_t(1) << 30));
            grown = std::min(grown, used + budget + 1);
            if (grown <= used) {
                inflateEnd(&stream);
                return make_error(ErrorCode::TooLarge, std::string(what) + ": inflated data exceeds the inflate limit (64 MiB by default)");
            }
            out.resize(grown);
        }
        size_t room = std::min<size_t>(out.size() - used, 1u << 30);
        stream.next_out = out.data() + used;
        stream.avail_out = static_cast<uInt>(room);
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) {
            inflateEnd(&stream);
            return make_error(ErrorCode::Corrupt, std::string(what) + ": invalid deflate stream");
        }
        size_t produced = room - stream.avail_out;
        if (produced > budget) {
            inflateEnd(&stream);
            return make_error(ErrorCode::TooLarge, std::string(what) + ": inflated data exceeds the inflate limit (64 MiB by default)");
        }
        budget -= produced;
        used += produced;
        if (result == Z_OK && produced == 0 && stream.avail_in == 0) {
            inflateEnd(&stream);
            return make_error(ErrorCode::Corrupt, std::string(what) + ": truncated deflate stream");
        }
    }
    bool trailing = stream.avail_in != 0;
    inflateEnd(&stream);
    out.resize(used);
    if (trailing)
        return make_error(ErrorCode::Corrupt, std::string(what) + ": bytes after the deflate stream");
    return out;
}

}
