#pragma once

#include "automerge/ActorId.h"
#include "automerge/ChangeHash.h"
#include "automerge/Error.h"
#include "automerge/storage/OpRef.h"
#include "automerge/storage/StreamedColumn.h"
#include "automerge/storage/ValueForm.h"
#include "automerge/storage/columns/RawColumns.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace automerge::storage {

// The metadata of one change in a document chunk; its ops live in the op columns.
struct DocChange {
    uint32_t actor { 0 }; // index into the document's actors
    uint64_t seq { 0 };
    uint64_t max_op { 0 };
    int64_t time { 0 };
    std::optional<std::string> message;
    uint32_t deps_begin { 0 }; // in the record's dependency list
    uint32_t deps_count { 0 };
    std::vector<uint8_t> extra;
};

// One op of a document chunk. Deletes are not stored: a delete is only a successor id.
struct DocOp {
    OpRef id;
    std::optional<OpRef> obj;                 // nothing for the root
    std::optional<std::string_view> map_key;  // into the record's column data
    std::optional<OpRef> element;             // set for list and text keys instead
    bool insert { false };
    uint64_t action { 0 };
    RawValue value; // checked; borrows the column data or the parser's scratch
};

// A document chunk's body:
//
//   actors (count, (length, bytes)...) sorted | heads (count, 32-byte hashes) sorted |
//   change column headers | op column headers | change column data | op column data |
//   head indices (one uLEB per head: its change's index)
//
// Ops are ordered by object (root first, then by op id), then by key (UTF-8 bytes), then by op
// id; changes in the order they were applied. Actor indices refer to the sorted actor list.
struct DocumentRecord {
    std::vector<ActorId> actors;
    std::vector<ChangeHash> heads;
    std::vector<DocChange> changes;
    std::vector<uint32_t> deps; // each change's dependencies (indices of earlier changes), in turn
    std::vector<uint64_t> head_indices;

    std::span<const uint32_t> deps_of(DocChange const& change) const { return std::span(deps).subspan(change.deps_begin, change.deps_count); }
    // The inflated op columns that map keys point into (the others point into the parsed body).
    RawColumns op_columns;
    // The raw value column when it is inflated beside the load (see ValueStreaming); then
    // op_columns' raw value column is its room, to be read only as far as it allows.
    std::unique_ptr<StreamedColumn> streamed_values;
};

struct DocumentLimits {
    uint64_t max_ops { 1u << 20 };
    uint64_t max_changes { 1u << 20 };
};

// What the encoder reads of one change of a document; it borrows the message until finish()
// and the rest for the call only.
struct DocChangeView {
    uint32_t actor { 0 };
    uint64_t seq { 0 };
    uint64_t max_op { 0 };
    int64_t time { 0 };
    std::optional<std::string_view> message;
    std::span<const uint32_t> deps;
    std::span<const uint8_t> extra;
};

// Builds a document body from changes and ops fed in document order (map keys only).
class DocumentEncoder {
public:
    DocumentEncoder();
    ~DocumentEncoder();
    void add_change(DocChangeView const& change);
    // The same for an op at a map key, with its parts as they are at hand.
    void add_map_op(OpRef const* obj, std::string_view key, OpRef id, uint64_t action, RawValue value, std::span<const OpRef> successors);
    // Columns of at least `deflate_threshold` bytes are raw-deflated; 0 turns deflate off.
    std::vector<uint8_t> finish(std::span<const ActorId> actors, std::span<const ChangeHash> heads, std::span<const uint64_t> head_indices, size_t deflate_threshold);

private:
    struct Columns;
    std::unique_ptr<Columns> m_columns;
};

// Takes a document body's ops one at a time as they are decoded, so that a load keeps no second
// copy of them. `begin` comes first, with the record parsed so far (actors, heads, changes) and
// how many ops the action column holds (at most the limit; for reserving room). Each op's map
// key and value borrow the record's column data (or the parser's scratch) for the call only.
//
// A large document's ops may instead come in parts of consecutive rows decoded side by side: a
// sink that takes them answers `take_parts` with true, is handed each part's ops in order
// through `part_op` (the parts at once, from several threads), and then `join_parts` once every
// part is read. When any part fails, `abandon_parts` drops what the parts gave, and all the ops
// come again one at a time through `op`, so that the first fault is reported as it would be.
class DocOpSink {
public:
    virtual ~DocOpSink() = default;
    virtual ErrorOr<void> begin(DocumentRecord const& record, uint64_t op_count) = 0;
    virtual ErrorOr<void> op(DocOp& op, std::span<const OpRef> successors) = 0;
    // Part k holds rows [first_rows[k], first_rows[k + 1]), the last one up to `rows`.
    virtual bool take_parts(std::span<const uint64_t> first_rows, uint64_t rows)
    {
        (void)first_rows;
        (void)rows;
        return false;
    }
    virtual ErrorOr<void> part_op(size_t part, DocOp& op, std::span<const OpRef> successors)
    {
        (void)part;
        return this->op(op, successors);
    }
    virtual void join_parts() { }
    virtual void abandon_parts() { }
};

// A large raw value column of a document of few ops may be inflated beside the rest of a load
// (the record's streamed_values): its ops are then decoded before their values are in place,
// which needs values whose decoding reads no bytes (no numbers), and leaves their strings'
// UTF-8 for check_streamed_values(). `kept` tells that the parse took the column aside: from
// then on, a fault may differ from the one a parse without streaming reports, so the caller
// parses again without it to report the fault as it would be.
struct ValueStreaming {
    bool kept { false };
};
inline constexpr size_t streamed_values_min_size = 512 * 1024;
inline constexpr uint64_t streamed_values_max_ops = 4096;

// Parses a document body, handing its ops to `sink` one at a time; with `streaming`, it may
// inflate the raw value column beside the rest of the load.
ErrorOr<DocumentRecord> parse_document_body(std::span<const uint8_t> body, DocumentLimits const& limits, size_t& inflate_budget, DocOpSink& sink, ValueStreaming* streaming = nullptr);

// Once the record's streamed values are all in place: the checks of the values of its `ops`
// ops that the decode left out (their strings' UTF-8). False on a fault.
bool check_streamed_values(DocumentRecord const& record, size_t ops);

}
