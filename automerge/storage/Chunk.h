#pragma once

#include "automerge/ChangeHash.h"
#include "automerge/Error.h"
#include "automerge/storage/HelperThreads.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace automerge::storage {

class StreamedColumn;

// One chunk of an Automerge file:
//
//   magic 85 6f 4a 83 | checksum (4 bytes) | type (1 byte) | body length (uLEB128) | body
//
// The checksum is the first four bytes of the SHA-256 over (type, length, body); for a change
// chunk the whole SHA-256 is the change hash. A file is a run of chunks.
enum class ChunkType : uint8_t {
    Document = 0,
    Change = 1,
    CompressedChange = 2,
};

struct Chunk {
    ChunkType type { ChunkType::Document };
    std::span<const uint8_t> body;
    ChangeHash hash;   // SHA-256 over type, length and body (not checked for compressed changes)
    std::array<uint8_t, 4> checksum {};
    size_t size { 0 }; // bytes of the whole chunk, header included
};

// Parses the chunk at the start of `bytes`, checking the magic bytes, the type, that the body
// fits and the checksum. A compressed change carries the checksum of its inflated form, which
// the change loader checks once it has inflated the body. With Checksum::Deferred a document
// chunk's checksum is left to verify_checksum() or load_checked() (and its hash is not set).
enum class Checksum {
    Verified,
    Deferred,
};
ErrorOr<Chunk> parse_chunk(std::span<const uint8_t> bytes, Checksum checksum = Checksum::Verified);

// Fails with "chunk: wrong checksum" unless the chunk's checksum is that of its type and body.
ErrorOr<void> verify_checksum(Chunk const& chunk);

// Runs `load` (which returns ErrorOr<void>) while the chunk's checksum is checked: a large body
// is hashed beside it as a job for the shared helper threads, a small one first. A wrong
// checksum is reported before anything `load` found.
inline constexpr size_t parallel_checksum_min_size = 256 * 1024;
template<typename Load>
ErrorOr<void> load_checked(Chunk const& chunk, Load&& load)
{
    if (chunk.body.size() < parallel_checksum_min_size) {
        TRY(verify_checksum(chunk));
        return load();
    }
    std::optional<ErrorOr<void>> loaded;
    std::optional<ErrorOr<void>> checked;
    auto half = [&](size_t index) {
        if (index == 0)
            loaded.emplace(load());
        else
            checked.emplace(verify_checksum(chunk));
    };
    run_on_helpers(2, half);
    TRY(std::move(*checked));
    return std::move(*loaded);
}

// The whole chunk for a body: header, checksum, type, length, body. `hash` receives the SHA-256.
std::vector<uint8_t> write_chunk(ChunkType type, std::span<const uint8_t> body, ChangeHash* hash = nullptr);
// The same chunk appended to `out`; returns its SHA-256. `body` must not point into `out`.
ChangeHash append_chunk(std::vector<uint8_t>& out, ChunkType type, std::span<const uint8_t> body);

// Makes a chunk of a body already written into `out` from `out[start + room]` to its end: the
// header goes into the `room` bytes before it (the body moves when its header takes another
// size). Returns the chunk's SHA-256.
ChangeHash close_chunk(std::vector<uint8_t>& out, size_t start, size_t room, ChunkType type);
// The same for a body whose `size` bytes at `out[at]` are not written yet: they are copied from
// `source` (from `source_at` on) as it has them in place, and hashed as they come. Fails when
// the source fails first.
ErrorOr<ChangeHash> close_chunk_filling(std::vector<uint8_t>& out, size_t start, size_t room, ChunkType type, size_t at, size_t size, StreamedColumn const& source, size_t source_at);

// The room a chunk's header takes before a body of about `body_size` bytes: magic bytes,
// checksum, type and length. Bodies of 128 bytes to 16 KiB (most changes) take 11.
size_t chunk_header_size(size_t body_size);

// SHA-256 of (type, uLEB128 length, body) without building the chunk.
ChangeHash chunk_hash(ChunkType type, std::span<const uint8_t> body);

}
