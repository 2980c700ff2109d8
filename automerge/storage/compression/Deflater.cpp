#include "automerge/storage/compression/Deflater.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <zlib.h>

namespace automerge::storage::compression {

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

}

std::vector<uint8_t> deflate_stream(std::span<const uint8_t> bytes, StreamEnd end, std::span<const uint8_t> dictionary, Passes passes)
{
    int last_flush = end == StreamEnd::Final ? Z_FINISH : Z_SYNC_FLUSH;
    auto& deflater = thread_deflater(dictionary.size() + bytes.size());
    if (bytes.size() > 4096)
        return deflater.segmented(bytes, last_flush, dictionary);
    auto tuned = deflater.whole(bytes, Matcher::Tuned, last_flush, dictionary);
    if (passes == Passes::TunedOnly)
        return tuned;
    auto standard = deflater.whole(bytes, Matcher::Standard, last_flush, dictionary);
    return tuned.size() < standard.size() ? tuned : standard;
}

}
