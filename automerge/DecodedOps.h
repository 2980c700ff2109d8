#pragma once

#include "automerge/Error.h"
#include "automerge/OpStore.h"
#include "automerge/storage/DocumentChunk.h"
#include "automerge/storage/OpRef.h"
#include "automerge/storage/ValueForm.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace automerge {

// The ops of a document chunk, decoded once into a flat list that the two halves of a load read
// side by side: the op store is built from it, and the changes are rebuilt from it.
//
// An op is 48 bytes. Its key and value are offsets into the chunk's inflated columns (a number
// stored in a longer form than its shortest is rewritten into `rewritten`), and its actors are
// indices into the store's actor table, which holds the chunk's actors before the ops are read.
struct DecodedOp {
    uint64_t counter { 0 };
    uint64_t obj_counter { 0 }; // 0 for the root
    uint32_t actor { 0 };
    uint32_t obj_actor { 0 };
    uint32_t key_begin { 0 }; // in the key string column
    uint32_t key_length { 0 };
    uint32_t value_begin { 0 }; // in the raw value column, or in `rewritten`
    uint32_t value_length { 0 };
    uint8_t value_type { 0 };
    OpAction action { OpAction::Set };
    bool value_rewritten { false };

    OpId id() const { return OpId { counter, actor }; }
    ObjId obj() const { return obj_counter == 0 ? ROOT : ObjId { obj_counter, obj_actor }; }
};

// Checks an op's shape: a map key, no insert, an action this library keeps (delete included).
ErrorOr<OpAction> check_op_shape(uint64_t action, bool map_key, bool insert);

struct DecodedOps {
    // An op with successors: its index in `ops` and its successors in `successors`.
    struct WithSuccessors {
        uint32_t op;
        uint32_t begin;
        uint32_t count;
    };

    std::vector<DecodedOp> ops; // in the chunk's order: by object, then key, then op id
    std::vector<WithSuccessors> with_successors; // in the chunk's order
    std::vector<OpId> successors;
    std::vector<uint8_t> rewritten;
    std::span<const uint8_t> keys;   // the key string column
    std::span<const uint8_t> values; // the raw value column

    std::string_view key(DecodedOp const& op) const { return std::string_view(reinterpret_cast<char const*>(keys.data()) + op.key_begin, op.key_length); }
    storage::RawValue value(DecodedOp const& op) const
    {
        auto const& bytes = op.value_rewritten ? std::span<const uint8_t>(rewritten) : values;
        return { op.value_type, bytes.subspan(op.value_begin, op.value_length) };
    }
    std::span<const OpId> successors_of(WithSuccessors const& entry) const { return std::span(successors).subspan(entry.begin, entry.count); }
};

}
