/*
 * Keeps per-thread memories that let deflation reuse earlier work. PieceCache maps a dictionary
 * and an input to the deflated output made for them, in two generations: a current one that fills
 * up to `budget` bytes, and a previous one whose hits are moved back into the current one.
 * ColumnMemory keeps up to `kept` earlier columns with their input, their output and where each
 * piece's output ends. It finds the column sharing the longest prefix with new bytes and
 * overwrites the least recently used one. common_run measures how many bytes two spans share from
 * the front or from the back.
 */
#include "automerge/storage/compression/DeflateMemory.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

namespace automerge::storage::compression {

size_t PieceCache::key_of(std::span<const uint8_t> dictionary, std::span<const uint8_t> input)
{
    auto hash = [](std::span<const uint8_t> span) { return std::hash<std::string_view> {}(std::string_view(reinterpret_cast<char const*>(span.data()), span.size())); };
    // The dictionary's hash is multiplied before the xor, so an input equal to its dictionary does
    // not cancel to zero.
    return hash(input) ^ (hash(dictionary) * 0x9e3779b97f4a7c15ull);
}

bool PieceCache::append(std::span<const uint8_t> dictionary, std::span<const uint8_t> input, size_t key, std::vector<uint8_t>& out)
{
    // A hit in the previous generation is copied out and then moved into the current one, so
    // pieces still in use survive the next rotation.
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

void PieceCache::add(std::span<const uint8_t> dictionary, std::span<const uint8_t> input, size_t key, std::vector<uint8_t> output)
{
    add(key, Piece { std::vector<uint8_t>(dictionary.begin(), dictionary.end()), std::vector<uint8_t>(input.begin(), input.end()), std::move(output) });
}

PieceCache::Piece* PieceCache::find(Pieces& pieces, std::span<const uint8_t> dictionary, std::span<const uint8_t> input, size_t key)
{
    auto it = pieces.find(key);
    // Hashes can collide, so a key match counts only when the input and dictionary bytes are equal
    // as well.
    if (it == pieces.end() || !std::ranges::equal(it->second.input, input) || !std::ranges::equal(it->second.dictionary, dictionary))
        return nullptr;
    return &it->second;
}

void PieceCache::add(size_t key, Piece piece)
{
    // Once the current generation has reached the budget, it becomes the previous one and the
    // older one is dropped; the piece being added is counted in the fresh generation.
    if (m_current_bytes >= budget) {
        m_previous = std::move(m_current);
        m_current.clear();
        m_current_bytes = 0;
    }
    m_current_bytes += piece.dictionary.size() + piece.input.size() + piece.output.size();
    m_current.insert_or_assign(key, std::move(piece));
}

PieceCache& thread_piece_cache()
{
    thread_local PieceCache cache;
    return cache;
}

std::span<const uint8_t> ColumnMemory::Column::output_of(size_t piece) const
{
    // output_ends holds cumulative ends: with ends {3, 7}, piece 1 is the 4 bytes from offset 3.
    size_t begin = piece == 0 ? 0 : output_ends[piece - 1];
    return std::span(output).subspan(begin, output_ends[piece] - begin);
}

ColumnMemory::Column* ColumnMemory::closest(std::span<const uint8_t> bytes, size_t& prefix)
{
    Column* best = nullptr;
    prefix = 0;
    for (auto& column : m_columns) {
        size_t length = common_run(bytes, column.input, SIZE_MAX, Direction::Front);
        // Only a strictly longer run wins, so ties keep the earlier column, and no shared byte at
        // all returns null with prefix 0.
        if (length > prefix) {
            prefix = length;
            best = &column;
        }
    }
    return best;
}

void ColumnMemory::remember(Column column, Column* replaced)
{
    // Each remembered column is stamped with the clock. When no slot is given and the memory is
    // full, the column with the oldest stamp is overwritten.
    column.used = ++m_clock;
    if (!replaced && m_columns.size() < kept) {
        m_columns.push_back(std::move(column));
        return;
    }
    if (!replaced)
        replaced = &*std::ranges::min_element(m_columns, {}, &Column::used);
    *replaced = std::move(column);
}

ColumnMemory& thread_column_memory()
{
    thread_local ColumnMemory memory;
    return memory;
}

size_t common_run(std::span<const uint8_t> a, std::span<const uint8_t> b, size_t limit, Direction direction)
{
    limit = std::min({ limit, a.size(), b.size() });
    auto at = [&](std::span<const uint8_t> bytes, size_t from_edge, size_t count) {
        // From the back, offsets count from the end: the `count` bytes that end `from_edge` bytes
        // before the end.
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

}
