/*
 * Decodes the basic items of the storage format from a byte span, moving m_offset past each one:
 * unsigned and signed LEB128 numbers, counts held to a limit, single bytes, raw and
 * length-prefixed slices, and UTF-8 strings. Each read takes a `what` naming its item, and a
 * failure comes back as an ErrorCode::Corrupt (or TooLarge) error that begins with that name.
 * Slices and string views borrow the reader's bytes rather than copying them. is_valid_utf8 also
 * checks text for callers outside the reader.
 */
#include "automerge/storage/Reader.h"

#include <cstring>

namespace automerge::storage {

static Unexpected truncated(std::string_view what)
{
    return make_error(ErrorCode::Corrupt, std::string(what) + ": unexpected end of data");
}

// Seven bits per byte, lowest group first, and a set high bit means another byte follows. For
// example, E5 8E 26 gives 0x65 + (0x0E << 7) + (0x26 << 14) = 624485.
ErrorOr<uint64_t> Reader::uleb(std::string_view what)
{
    uint64_t result = 0;
    for (unsigned shift = 0;; shift += 7) {
        if (m_offset >= m_bytes.size())
            return truncated(what);
        uint8_t byte = m_bytes[m_offset++];
        // The tenth byte lands at bit 63, where only its lowest bit fits. Any of its bits 1 to 6
        // would be shifted out of the result.
        if (shift == 63 && (byte & 0x7e))
            return make_error(ErrorCode::Corrupt, std::string(what) + ": LEB128 number overflows 64 bits");
        result |= static_cast<uint64_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return result;
        // A tenth byte that still asks for another cannot fit in 64 bits either.
        if (shift == 63)
            return make_error(ErrorCode::Corrupt, std::string(what) + ": LEB128 number overflows 64 bits");
    }
}

ErrorOr<int64_t> Reader::sleb(std::string_view what)
{
    uint64_t result = 0;
    unsigned shift = 0;
    uint8_t byte = 0;
    do {
        if (m_offset >= m_bytes.size())
            return truncated(what);
        byte = m_bytes[m_offset++];
        if (shift == 63) {
            // The tenth byte may only carry the sign: 0x00 for positive, 0x7f for negative.
            if (byte != 0x00 && byte != 0x7f)
                return make_error(ErrorCode::Corrupt, std::string(what) + ": LEB128 number overflows 64 bits");
        }
        result |= static_cast<uint64_t>(byte & 0x7f) << shift;
        shift += 7;
    } while ((byte & 0x80) && shift < 70);
    if (byte & 0x80)
        return make_error(ErrorCode::Corrupt, std::string(what) + ": LEB128 number overflows 64 bits");
    // Sign-extends from the last byte's bit 6 unless all 64 bits are already filled. 0x7f alone
    // becomes -1, and 0x80 0x7f gives 0x3f80 with every bit from 14 up set, which is -128.
    if (shift < 64 && (byte & 0x40))
        result |= ~uint64_t(0) << shift;
    return static_cast<int64_t>(result);
}

ErrorOr<uint64_t> Reader::count(std::string_view what, uint64_t limit)
{
    auto value = TRY(uleb(what));
    // TooLarge rather than Corrupt, so a caller can tell a count over its limit from malformed
    // data.
    if (value > limit)
        return make_error(ErrorCode::TooLarge, std::string(what) + ": count " + std::to_string(value) + " exceeds the bytes or limit of " + std::to_string(limit));
    return value;
}

ErrorOr<uint8_t> Reader::byte(std::string_view what)
{
    if (m_offset >= m_bytes.size())
        return truncated(what);
    return m_bytes[m_offset++];
}

ErrorOr<std::span<const uint8_t>> Reader::take(size_t length, std::string_view what)
{
    // Checked before subspan, which is undefined past the end; on failure the offset does not
    // move.
    if (length > remaining())
        return make_error(ErrorCode::Corrupt, std::string(what) + ": length " + std::to_string(length) + " exceeds the " + std::to_string(remaining()) + " bytes left");
    auto slice = m_bytes.subspan(m_offset, length);
    m_offset += length;
    return slice;
}

ErrorOr<std::span<const uint8_t>> Reader::length_prefixed(std::string_view what)
{
    auto length = TRY(uleb(what));
    // Compared while still 64 bits wide, so a length that would not fit in size_t is refused
    // before the cast below.
    if (length > remaining())
        return make_error(ErrorCode::Corrupt, std::string(what) + ": length " + std::to_string(length) + " exceeds the " + std::to_string(remaining()) + " bytes left");
    return take(static_cast<size_t>(length), what);
}

ErrorOr<std::string> Reader::utf8(std::string_view what)
{
    return std::string(TRY(utf8_view(what)));
}

ErrorOr<std::string_view> Reader::utf8_view(std::string_view what)
{
    // The view points into the reader's bytes and lives only as long as they do.
    auto bytes = TRY(length_prefixed(what));
    if (!is_valid_utf8(bytes))
        return make_error(ErrorCode::Corrupt, std::string(what) + ": invalid UTF-8");
    return std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size());
}

bool is_valid_utf8(std::span<const uint8_t> bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        // Eight ASCII bytes at a time; after eight, long ASCII text (most strings) 64 at a
        // time, the words OR-ed together (in vector registers) for one test per block.
        if (i + 8 <= bytes.size()) {
            // memcpy avoids an unaligned load. A word with no byte above 0x7f is eight ASCII
            // characters.
            uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                while (i + 64 <= bytes.size()) {
                    uint64_t words[8];
                    std::memcpy(words, bytes.data() + i, 64);
                    uint64_t any = 0;
                    for (auto block_word : words)
                        any |= block_word;
                    // A block holding any non-ASCII byte leaves the fast loop, and the outer loop
                    // then steps through it eight bytes or one byte at a time.
                    if (any & 0x8080808080808080ull)
                        break;
                    i += 64;
                }
                continue;
            }
        }
        uint8_t c = bytes[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        uint32_t code;
        // The lead byte gives the sequence length and its payload bits. Continuation bytes (0x80
        // to 0xbf) and 0xf8 to 0xff cannot start a character.
        if ((c & 0xe0) == 0xc0) {
            length = 2;
            code = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            length = 3;
            code = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + length > bytes.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
            code = code << 6 | (bytes[i + k] & 0x3f);
        }
        // Overlong forms are refused, so each code point has one encoding. For example, C0 80
        // decodes to 0 in two bytes and fails here.
        if ((length == 2 && code < 0x80) || (length == 3 && code < 0x800) || (length == 4 && code < 0x10000))
            return false;
        // Code points beyond U+10FFFF and UTF-16 surrogates are refused: ED A0 80 decodes to
        // 0xD800 and F4 90 80 80 to 0x110000.
        if (code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}

}
