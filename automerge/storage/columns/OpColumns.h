#pragma once

#include "automerge/Error.h"
#include "automerge/ScalarValue.h"
#include "automerge/storage/OpRef.h"
#include "automerge/storage/columns/ColumnHeader.h"
#include "automerge/storage/columns/Cursors.h"
#include "automerge/storage/columns/Encoders.h"
#include "automerge/storage/columns/RawColumns.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace automerge::storage {

// The op ids an op's group lists: its preds in a change chunk, its successors in a document.
struct OpGroupColumns {
    ColumnHeader count;
    ColumnHeader actor;
    ColumnHeader counter;
    char const* name;
};

inline constexpr OpGroupColumns pred_columns { op_columns::pred_group, op_columns::pred_actor, op_columns::pred_counter, "pred" };
inline constexpr OpGroupColumns succ_columns { op_columns::succ_group, op_columns::succ_actor, op_columns::succ_counter, "succ" };

// One op as the op columns hold it, in change chunks and document chunks alike. A change chunk
// stores no ids (they follow from its start op); a document chunk stores map keys only.
struct OpColumnsRow {
    std::optional<OpRef> obj;     // nothing for the root
    std::optional<OpRef> id;      // nothing in a change chunk
    std::optional<std::string_view> map_key;
    std::optional<OpRef> element; // a list or text key when there is no map key; counter 0 is the head
    bool insert { false };
    uint64_t action { 0 };
};

// Writes the op columns of either chunk kind; columns nothing was written to are left out.
class OpColumnsEncoder {
public:
    void add(OpColumnsRow const& row, RawValue value, std::span<const OpRef> group);
    // add() in two halves, which two encoders can take side by side from the same rows: a row's
    // place (object, key, id, insert) and its content (action, value, group). The encoder of the
    // places then swaps its content columns for the other's with take_content().
    void add_place(OpColumnsRow const& row);
    void add_content(uint64_t action, RawValue value, std::span<const OpRef> group);
    void take_content(OpColumnsEncoder& other);
    // A document chunk's op at a map key, the row a save writes for almost every op: the same
    // columns as add() with an id, a map key and no insert, without building the row.
    void add_map_op(OpRef const* obj, std::string_view key, OpRef id, uint64_t action, RawValue value, std::span<const OpRef> successors);
    // Adds the columns in column order; the writer borrows them until clear().
    void write_to(ColumnWriter& writer, OpGroupColumns const& group);
    void clear();

private:
    RleEncoder<uint64_t> m_obj_actor, m_obj_counter, m_key_actor, m_id_actor, m_action, m_group_count, m_group_actor;
    DeltaEncoder m_key_counter, m_id_counter, m_group_counter;
    RleEncoder<std::string_view> m_key_string;
    BooleanEncoder m_insert;
    ValueEncoder m_value;
};

// Reads the op columns of either chunk kind row by row, checking every actor index against
// `actor_count`. Errors begin with `what` ("change", "document").
class OpColumnsDecoder {
public:
    OpColumnsDecoder(RawColumns const& columns, OpGroupColumns const& group, std::string_view what);

    // The next row, its value and its group's size; false once the action column is exhausted.
    ErrorOr<bool> next(OpColumnsRow& row, ScalarValue& value, uint64_t& group_size, uint64_t actor_count);
    // The same with the value in its stored form, borrowing the column or `scratch`.
    ErrorOr<bool> next_raw(OpColumnsRow& row, RawValue& value, uint8_t (&scratch)[10], uint64_t& group_size, uint64_t actor_count);
    // One op id of the current row's group.
    ErrorOr<OpRef> next_group_entry(uint64_t actor_count);
    // Fails when any column holds more values than the rows read used: they belong to no op.
    ErrorOr<void> expect_exhausted();
    // Counts the rows left without consuming them (an upper bound for reserving room).
    uint64_t count_rows(uint64_t limit) const;
    // Passes over the next `rows` rows and their groups as reading them would, without checking
    // what they hold (whoever reads them checks it), so that another decoder over the same
    // columns can read them meanwhile. False on a fault.
    bool skip_rows(uint64_t rows);
    // Strings are not checked for UTF-8 (see ValueCursor::defer_text_checks).
    void defer_text_checks() { m_value.defer_text_checks(); }

private:
    Unexpected corrupt(std::string const& message) const;
    void fail(std::string const& message);
    bool read_row(OpColumnsRow& row, RawValue& value, uint8_t (&scratch)[10], uint64_t& group_size, uint64_t actor_count);
    template<typename Counters>
    bool read_ref(RleCursor<uint64_t>& actors, Counters& counters, uint64_t actor_count, char const* name, std::optional<OpRef>& out);

    std::string_view m_what;
    OpGroupColumns m_group;
    std::span<const uint8_t> m_action_bytes;
    Fault m_fault; // shared by the cursors below, which point at it: the decoder does not move
    RleCursor<uint64_t> m_obj_actor, m_obj_counter, m_key_actor;
    DeltaCursor m_key_counter;
    RleCursor<std::string_view> m_key_string;
    RleCursor<uint64_t> m_id_actor;
    DeltaCursor m_id_counter;
    BooleanCursor m_insert;
    RleCursor<uint64_t> m_action;
    ValueCursor m_value;
    RleCursor<uint64_t> m_group_count, m_group_actor;
    DeltaCursor m_group_counter;
};

}
