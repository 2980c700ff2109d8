#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace automerge::storage::compression {

// What a thread remembers of the columns it deflated in pieces, so that saving a document that
// changed in a few places deflates only the pieces around the changes again. Each thread has
// its own; nothing here is shared between threads.

// The deflated pieces of a thread's recent saves, keyed by their input. Two generations bound
// the memory: when the current one holds `budget` bytes of input it becomes the previous one,
// and a piece found in the previous generation moves back into the current one.
class PieceCache {
public:
    // The input, dictionaries and output one generation holds.
    static constexpr size_t budget = 4u << 20;

    // A key for a piece and the dictionary before it (equal keys are then checked byte by byte).
    static size_t key_of(std::span<const uint8_t> dictionary, std::span<const uint8_t> input);

    // Appends the deflated bytes of `input` after `dictionary` to `out` when they are known.
    bool append(std::span<const uint8_t> dictionary, std::span<const uint8_t> input, size_t key, std::vector<uint8_t>& out);
    void add(std::span<const uint8_t> dictionary, std::span<const uint8_t> input, size_t key, std::vector<uint8_t> output);

private:
    struct Piece {
        std::vector<uint8_t> dictionary;
        std::vector<uint8_t> input;
        std::vector<uint8_t> output;
    };
    using Pieces = std::unordered_map<size_t, Piece>;

    static Piece* find(Pieces& pieces, std::span<const uint8_t> dictionary, std::span<const uint8_t> input, size_t key);
    void add(size_t key, Piece piece);

    Pieces m_current;
    Pieces m_previous;
    size_t m_current_bytes { 0 };
};

PieceCache& thread_piece_cache();

// The last columns of small pieces a thread deflated, each with where its pieces end and what
// each became. A column saved again after an edit shares a prefix and a suffix with its last
// version; the pieces wholly inside them are the same pieces, so their output is taken as it is
// without cutting, hashing or comparing them again. Only the pieces around the edit go through
// the piece cache.
class ColumnMemory {
public:
    struct Column {
        std::vector<uint8_t> input;
        std::vector<size_t> ends;        // where each piece ends in the input
        std::vector<uint8_t> output;     // the pieces' deflated bytes, one after another
        std::vector<size_t> output_ends; // where each piece's bytes end in the output
        uint64_t used { 0 };

        size_t start_of(size_t piece) const { return piece == 0 ? 0 : ends[piece - 1]; }
        std::span<const uint8_t> output_of(size_t piece) const;
    };

    // The remembered column with the longest common prefix with `bytes` (null when none shares
    // a byte), and that prefix's length.
    Column* closest(std::span<const uint8_t> bytes, size_t& prefix);
    // Keeps `column` in place of `replaced` (the version it was made from), or else of the
    // column used longest ago.
    void remember(Column column, Column* replaced);

private:
    static constexpr size_t kept = 8;
    std::vector<Column> m_columns;
    uint64_t m_clock { 0 };
};

ColumnMemory& thread_column_memory();

// The length of the longest common prefix of `a` and `b`, or with Direction::Back of their
// longest common suffix, at most `limit`.
enum class Direction {
    Front,
    Back,
};
size_t common_run(std::span<const uint8_t> a, std::span<const uint8_t> b, size_t limit, Direction direction);

}
