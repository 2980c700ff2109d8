/*
 * Frames chunk bodies behind four magic bytes, a four-byte checksum, a type byte and a uLEB128
 * length, and reads such frames back. The hash is SHA-256 over the type byte, the length and the
 * body, and the checksum is its first four bytes. parse_chunk checks a frame and hashes it, except
 * for compressed changes and deferred document chunks. append_chunk and write_chunk frame a
 * finished body. close_chunk and close_chunk_filling frame a body already written after room left
 * for its header, moving the body when the header needs a different size.
 */
#include "automerge/storage/Chunk.h"

#include "automerge/storage/Leb128.h"
#include "automerge/storage/Reader.h"
#include "automerge/storage/Sha256.h"
#include "automerge/storage/StreamedColumn.h"

#include <algorithm>
#include <cstring>

namespace automerge::storage {

static constexpr uint8_t magic[4] = { 0x85, 0x6f, 0x4a, 0x83 };

// The type byte and uLEB128 length that precede a body: at most 11 bytes.
static size_t write_prefix(uint8_t* out, ChunkType type, uint64_t length)
{
    size_t size = 0;
    out[size++] = static_cast<uint8_t>(type);
    // A do-while, so a zero length still writes one byte; for example 300 gives 0xAC (low seven
    // bits 0x2C plus the continuation bit) then 0x02. A 64-bit length takes at most 10 bytes, plus
    // the type byte.
    do {
        uint8_t byte = length & 0x7f;
        length >>= 7;
        if (length != 0)
            byte |= 0x80;
        out[size++] = byte;
    } while (length != 0);
    return size;
}

ChangeHash chunk_hash(ChunkType type, std::span<const uint8_t> body)
{
    uint8_t prefix[11];
    // The prefix and the body are hashed as two parts, so the body is never copied next to its
    // prefix.
    size_t prefix_size = write_prefix(prefix, type, body.size());
    ChangeHash hash;
    sha256_two_parts(std::span<const uint8_t>(prefix, prefix_size), body, hash.bytes.data());
    return hash;
}

ErrorOr<Chunk> parse_chunk(std::span<const uint8_t> bytes, Checksum checksum_check)
{
    Reader reader(bytes);
    auto head = reader.take(4, "chunk: magic bytes");
    if (!head)
        return make_error(ErrorCode::Corrupt, "chunk: truncated header");
    if (std::memcmp(head->data(), magic, 4) != 0)
        return make_error(ErrorCode::Corrupt, "chunk: bad magic bytes");
    auto checksum = reader.take(4, "chunk: checksum");
    if (!checksum)
        return make_error(ErrorCode::Corrupt, "chunk: truncated header");
    auto type_byte = reader.byte("chunk: type");
    if (!type_byte)
        return make_error(ErrorCode::Corrupt, "chunk: truncated header");
    if (*type_byte > 2)
        return make_error(ErrorCode::Corrupt, "chunk: unknown chunk type " + std::to_string(*type_byte));
    auto length = reader.uleb("chunk: length");
    if (!length)
        return make_error(ErrorCode::Corrupt, "chunk: truncated header");
    // Checked before take() so the error can report both sizes.
    if (*length > reader.remaining())
        return make_error(ErrorCode::Corrupt, "chunk: declared length " + std::to_string(*length) + " exceeds the " + std::to_string(reader.remaining()) + " bytes left");
    Chunk chunk;
    chunk.type = static_cast<ChunkType>(*type_byte);
    chunk.body = TRY(reader.take(static_cast<size_t>(*length), "chunk: body"));
    // The reader started at the chunk's first byte, so its offset after the body is the whole
    // chunk's size.
    chunk.size = reader.offset();
    std::copy(checksum->begin(), checksum->end(), chunk.checksum.begin());
    // A compressed change's checksum covers its inflated form, so the hash stays unset here.
    if (chunk.type == ChunkType::CompressedChange)
        return chunk;
    if (chunk.type == ChunkType::Document && checksum_check == Checksum::Deferred)
        return chunk;
    chunk.hash = chunk_hash(chunk.type, chunk.body);
    if (!std::equal(checksum->begin(), checksum->end(), chunk.hash.bytes.begin()))
        return make_error(ErrorCode::Corrupt, "chunk: wrong checksum");
    return chunk;
}

ErrorOr<void> verify_checksum(Chunk const& chunk)
{
    auto hash = chunk_hash(chunk.type, chunk.body);
    if (!std::equal(chunk.checksum.begin(), chunk.checksum.end(), hash.bytes.begin()))
        return make_error(ErrorCode::Corrupt, "chunk: wrong checksum");
    return {};
}

ChangeHash append_chunk(std::vector<uint8_t>& out, ChunkType type, std::span<const uint8_t> body)
{
    auto hash = chunk_hash(type, body);
    uint8_t header[8 + 11];
    std::memcpy(header, magic, 4);
    // Only the hash's first four bytes are stored as the checksum.
    std::memcpy(header + 4, hash.bytes.data(), 4);
    size_t header_size = 8 + write_prefix(header + 8, type, body.size());
    // Room made once and the bytes appended (resizing first would zero every byte before the
    // copy), growing geometrically when `out` collects many chunks.
    size_t needed = out.size() + header_size + body.size();
    if (out.capacity() < needed)
        out.reserve(out.empty() ? needed : std::max(needed, out.capacity() * 2));
    out.insert(out.end(), header, header + header_size);
    out.insert(out.end(), body.begin(), body.end());
    return hash;
}

size_t chunk_header_size(size_t body_size)
{
    // At least two length bytes are allowed, so room made for a body under 128 bytes is one byte
    // too large; place_header then moves the body back. A 100-byte body gives 11, and a 20000-byte
    // body gives 12.
    return 8 + 1 + std::max<size_t>(2, uleb_size(body_size));
}

namespace {

// Puts the header of a chunk of the body written at `out[start + room]` to its end into the
// room before it, moving the body when the header takes another size; returns the header and
// its size (the checksum not yet in it).
size_t place_header(std::vector<uint8_t>& out, size_t start, size_t room, ChunkType type, uint8_t (&header)[8 + 11])
{
    size_t body_size = out.size() - start - room;
    std::memcpy(header, magic, 4);
    size_t header_size = 8 + write_prefix(header + 8, type, body_size);
    // Growing comes before the memmove so the moved body fits. Example: with room 11, a 100-byte
    // body takes a 10-byte header and moves one byte earlier, then `out` shrinks by one.
    if (header_size != room) {
        if (header_size > room)
            out.resize(out.size() + (header_size - room));
        std::memmove(out.data() + start + header_size, out.data() + start + room, body_size);
        out.resize(start + header_size + body_size);
    }
    return header_size;
}

}

ChangeHash close_chunk(std::vector<uint8_t>& out, size_t start, size_t room, ChunkType type)
{
    uint8_t header[8 + 11];
    size_t header_size = place_header(out, start, room, type, header);
    size_t body_size = out.size() - start - header_size;
    ChangeHash hash;
    // The hash skips the magic bytes and the checksum slot and covers only the type, the length
    // and the body.
    sha256_two_parts(std::span<const uint8_t>(header + 8, header_size - 8), std::span<const uint8_t>(out.data() + start + header_size, body_size), hash.bytes.data());
    std::memcpy(header + 4, hash.bytes.data(), 4);
    // The header is copied in last because its checksum comes from the hash over the body.
    std::memcpy(out.data() + start, header, header_size);
    return hash;
}

ErrorOr<ChangeHash> close_chunk_filling(std::vector<uint8_t>& out, size_t start, size_t room, ChunkType type, size_t at, size_t size, StreamedColumn const& source, size_t source_at)
{
    uint8_t header[8 + 11];
    size_t header_size = place_header(out, start, room, type, header);
    // The body moved with its header; where the bytes go moved with it.
    at = at - room + header_size;
    size_t const body_start = start + header_size;
    size_t const body_end = out.size();
    Sha256 sha;
    sha.update(std::span<const uint8_t>(header + 8, header_size - 8));
    // The bytes are hashed in body order (before the gap, the gap as filled, then the rest), so
    // the result equals one hash over the whole body.
    sha.update(std::span<const uint8_t>(out.data() + body_start, at - body_start));
    // In the steps the source says it has them.
    for (size_t done = 0; done < size;) {
        size_t take = std::min(StreamedColumn::step_size, size - done);
        // On failure the gap is left partly unfilled and the header is never written.
        if (!source.wait_for(source_at + done + take))
            return make_error(ErrorCode::Corrupt, "document: the value column does not inflate to its values");
        std::memcpy(out.data() + at + done, source.bytes().data() + source_at + done, take);
        sha.update(std::span<const uint8_t>(out.data() + at + done, take));
        done += take;
    }
    sha.update(std::span<const uint8_t>(out.data() + at + size, body_end - at - size));
    ChangeHash hash;
    sha.finish(hash.bytes.data());
    std::memcpy(header + 4, hash.bytes.data(), 4);
    std::memcpy(out.data() + start, header, header_size);
    return hash;
}

std::vector<uint8_t> write_chunk(ChunkType type, std::span<const uint8_t> body, ChangeHash* hash_out)
{
    std::vector<uint8_t> out;
    auto hash = append_chunk(out, type, body);
    if (hash_out)
        *hash_out = hash;
    return out;
}

}
