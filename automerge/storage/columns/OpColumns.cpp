/*
 * Turns ops into the column encodings of change and document chunks and reads them back.
 * OpColumnsEncoder appends each op's fields to one encoder per column, as whole rows or as places
 * and content separately. write_to then hands the finished bytes to a ColumnWriter, and clear()
 * readies the encoder for reuse. OpColumnsDecoder walks the same columns row by row through
 * cursors that all record into one shared fault, so the first fault is the one kept. After each
 * row the caller reads that row's group entries with next_group_entry, one per counted entry, and
 * calls expect_exhausted once the rows run out.
 */
#include "automerge/storage/columns/OpColumns.h"

namespace automerge::storage {

namespace {

// The names errors give each column, per chunk kind.
struct ColumnNames {
    std::string_view obj_actor, obj_counter, key_actor, key_counter, key_string, id_actor, id_counter, insert, action, value, group_count, group_actor, group_counter;
};

constexpr ColumnNames change_names {
    "change: object actor column", "change: object counter column", "change: key actor column", "change: key counter column",
    "change: key string column", "change: id actor column", "change: id counter column", "change: insert column",
    "change: action column", "change: value column", "change: pred group column", "change: pred actor column", "change: pred counter column",
};

constexpr ColumnNames document_names {
    "document: object actor column", "document: object counter column", "document: key actor column", "document: key counter column",
    "document: key string column", "document: id actor column", "document: id counter column", "document: insert column",
    "document: action column", "document: value column", "document: succ group column", "document: succ actor column", "document: succ counter column",
};

// Any name other than "change" selects the document names.
ColumnNames const& names_of(std::string_view what)
{
    return what == "change" ? change_names : document_names;
}

}

void OpColumnsEncoder::add(OpColumnsRow const& row, RawValue value, std::span<const OpRef> group)
{
    add_place(row);
    add_content(row.action, value, group);
}

void OpColumnsEncoder::add_place(OpColumnsRow const& row)
{
    // A missing object is the root, written as null in both object columns.
    if (row.obj) {
        m_obj_actor.append(uint64_t(row.obj->actor));
        m_obj_counter.append(row.obj->counter);
    } else {
        m_obj_actor.append_null();
        m_obj_counter.append_null();
    }
    // A map key, or a row with neither kind of key, goes to the string column (an empty string
    // when there is none) with both key id columns null, so every key column still gets one value
    // per row.
    if (row.map_key || !row.element) {
        m_key_actor.append_null();
        m_key_counter.append_null();
        m_key_string.append(row.map_key.value_or(std::string_view {}));
    } else {
        // Counter 0 is the list head, which has no actor: the actor is stored as null, and
        // read_row turns a null key actor back into actor 0.
        if (row.element->counter == 0)
            m_key_actor.append_null();
        else
            m_key_actor.append(uint64_t(row.element->actor));
        m_key_counter.append(static_cast<int64_t>(row.element->counter));
        m_key_string.append_null();
    }
    // A change chunk's rows carry no id, so nothing is appended here and the id columns stay
    // empty, which ColumnWriter::add leaves out.
    if (row.id) {
        m_id_actor.append(uint64_t(row.id->actor));
        m_id_counter.append(static_cast<int64_t>(row.id->counter));
    }
    m_insert.append(row.insert);
}

void OpColumnsEncoder::add_content(uint64_t action, RawValue value, std::span<const OpRef> group)
{
    m_action.append(action);
    m_value.append_raw(value.type, value.bytes);
    // The count is stored once per row and the entries are flattened into the actor and counter
    // columns: groups of 2 and 1 give counts 2 and 1 and three entries in each entry column.
    m_group_count.append(uint64_t(group.size()));
    for (auto const& entry : group) {
        m_group_actor.append(uint64_t(entry.actor));
        m_group_counter.append(static_cast<int64_t>(entry.counter));
    }
}

void OpColumnsEncoder::take_content(OpColumnsEncoder& other)
{
    // Swapping rather than copying leaves `other` holding this encoder's former content columns,
    // so it needs clear() before it is used again.
    std::swap(m_action, other.m_action);
    std::swap(m_value, other.m_value);
    std::swap(m_group_count, other.m_group_count);
    std::swap(m_group_actor, other.m_group_actor);
    std::swap(m_group_counter, other.m_group_counter);
}

void OpColumnsEncoder::add_map_op(OpRef const* obj, std::string_view key, OpRef id, uint64_t action, RawValue value, std::span<const OpRef> successors)
{
    // Writes what add_place and add_content would write for a row with an object, a map key, an id
    // and insert false, so both paths produce the same bytes.
    if (obj) {
        m_obj_actor.append(uint64_t(obj->actor));
        m_obj_counter.append(obj->counter);
    } else {
        m_obj_actor.append_null();
        m_obj_counter.append_null();
    }
    m_key_actor.append_null();
    m_key_counter.append_null();
    m_key_string.append(key);
    m_id_actor.append(uint64_t(id.actor));
    m_id_counter.append(static_cast<int64_t>(id.counter));
    m_insert.append(false);
    m_action.append(action);
    m_value.append_raw(value.type, value.bytes);
    m_group_count.append(uint64_t(successors.size()));
    for (auto const& entry : successors) {
        m_group_actor.append(uint64_t(entry.actor));
        m_group_counter.append(static_cast<int64_t>(entry.counter));
    }
}

void OpColumnsEncoder::write_to(ColumnWriter& writer, OpGroupColumns const& group)
{
    writer.add(op_columns::obj_actor, m_obj_actor.finish());
    writer.add(op_columns::obj_counter, m_obj_counter.finish());
    writer.add(op_columns::key_actor, m_key_actor.finish());
    writer.add(op_columns::key_counter, m_key_counter.finish());
    writer.add(op_columns::key_string, m_key_string.finish());
    writer.add(op_columns::id_actor, m_id_actor.finish());
    writer.add(op_columns::id_counter, m_id_counter.finish());
    writer.add(op_columns::insert, m_insert.finish());
    writer.add(op_columns::action, m_action.finish());
    // The value encoder yields two columns, metadata and raw bytes.
    writer.add(op_columns::value_meta, m_value.finish_meta());
    writer.add(op_columns::value_raw, m_value.finish_raw());
    // The group columns come from `group`, so the same encoder writes pred columns for a change
    // and succ columns for a document.
    writer.add(group.count, m_group_count.finish());
    writer.add(group.actor, m_group_actor.finish());
    writer.add(group.counter, m_group_counter.finish());
}

void OpColumnsEncoder::clear()
{
    m_obj_actor.clear();
    m_obj_counter.clear();
    m_key_actor.clear();
    m_key_counter.clear();
    m_key_string.clear();
    m_id_actor.clear();
    m_id_counter.clear();
    m_insert.clear();
    m_action.clear();
    m_value.clear();
    m_group_count.clear();
    m_group_actor.clear();
    m_group_counter.clear();
}

// m_fault is declared before the cursors, so it already exists when each cursor is given it.
// m_action_bytes is kept so that count_rows can scan the action column without moving m_action.
OpColumnsDecoder::OpColumnsDecoder(RawColumns const& columns, OpGroupColumns const& group, std::string_view what)
    : m_what(what)
    , m_group(group)
    , m_action_bytes(columns.get(op_columns::action))
    , m_obj_actor(columns.get(op_columns::obj_actor), names_of(what).obj_actor, m_fault)
    , m_obj_counter(columns.get(op_columns::obj_counter), names_of(what).obj_counter, m_fault)
    , m_key_actor(columns.get(op_columns::key_actor), names_of(what).key_actor, m_fault)
    , m_key_counter(columns.get(op_columns::key_counter), names_of(what).key_counter, m_fault)
    , m_key_string(columns.get(op_columns::key_string), names_of(what).key_string, m_fault)
    , m_id_actor(columns.get(op_columns::id_actor), names_of(what).id_actor, m_fault)
    , m_id_counter(columns.get(op_columns::id_counter), names_of(what).id_counter, m_fault)
    , m_insert(columns.get(op_columns::insert), names_of(what).insert, m_fault)
    , m_action(m_action_bytes, names_of(what).action, m_fault)
    , m_value(columns.get(op_columns::value_meta), columns.get(op_columns::value_raw), names_of(what).value, m_fault)
    , m_group_count(columns.get(group.count), names_of(what).group_count, m_fault)
    , m_group_actor(columns.get(group.actor), names_of(what).group_actor, m_fault)
    , m_group_counter(columns.get(group.counter), names_of(what).group_counter, m_fault)
{
}

Unexpected OpColumnsDecoder::corrupt(std::string const& message) const
{
    return make_error(ErrorCode::Corrupt, std::string(m_what) + ": " + message);
}

void OpColumnsDecoder::fail(std::string const& message)
{
    // Only the first fault is kept; later calls leave it as it is.
    if (!m_fault)
        m_fault = Error { ErrorCode::Corrupt, std::string(m_what) + ": " + message };
}

// An op id from an actor column and a counter column (uLEB or delta) into `out`: nothing when
// both are null. False on a fault.
template<typename Counters>
bool OpColumnsDecoder::read_ref(RleCursor<uint64_t>& actors, Counters& counters, uint64_t actor_count, char const* name, std::optional<OpRef>& out)
{
    constexpr bool is_delta = std::is_same_v<Counters, DeltaCursor>;
    uint64_t actor = 0;
    std::conditional_t<is_delta, int64_t, uint64_t> counter = 0;
    // Both cursors are advanced before anything is checked, so the two columns stay in step even
    // when only one of them has ended.
    bool has_actor = actors.next(actor);
    bool has_counter = counters.next(counter);
    if (m_fault) [[unlikely]]
        return false;
    // Both null is a legitimate absence, such as the root object or a change chunk's op id.
    if (!has_actor && !has_counter) {
        out.reset();
        return true;
    }
    if (!has_actor || !has_counter) [[unlikely]] {
        fail(std::string(name) + " with only one of actor and counter");
        return false;
    }
    // The actor index is checked before it is narrowed to 32 bits.
    if (actor >= actor_count) [[unlikely]] {
        fail(std::string(name) + " actor index out of range");
        return false;
    }
    // Only delta counters are signed; a uLEB counter cannot be negative.
    if constexpr (is_delta) {
        if (counter < 0) [[unlikely]] {
            fail(std::string(name) + " with a negative counter");
            return false;
        }
    }
    out = OpRef { static_cast<uint64_t>(counter), static_cast<uint32_t>(actor) };
    return true;
}

// Reads every column of a row; false at the end of the rows or on a fault, which m_fault holds.
// Faults come in the order the columns are read, each before what was read is used.
bool OpColumnsDecoder::read_row(OpColumnsRow& row, RawValue& value, uint8_t (&scratch)[10], uint64_t& group_size, uint64_t actor_count)
{
    // The action column decides how many rows there are: once it has no more values, reading ends
    // with no fault.
    if (!m_action.more())
        return false;
    uint64_t action = 0;
    bool has_action = m_action.next(action);
    if (m_fault) [[unlikely]]
        return false;
    if (!has_action) [[unlikely]] {
        fail("op without an action");
        return false;
    }
    row.action = action;
    // The object is read before the op id, and the first failure ends the row with m_fault set.
    if (!read_ref(m_obj_actor, m_obj_counter, actor_count, "object id", row.obj) || !read_ref(m_id_actor, m_id_counter, actor_count, "op id", row.id))
        return false;

    uint64_t key_actor = 0;
    int64_t key_counter = 0;
    std::string_view key_string;
    bool has_key_actor = m_key_actor.next(key_actor);
    bool has_key_counter = m_key_counter.next(key_counter);
    bool has_key_string = m_key_string.next(key_string);
    if (m_fault) [[unlikely]]
        return false;
    // A string key takes precedence. Otherwise the key is a list element with a non-negative
    // counter, and a null actor reads as actor 0: null actor with counter 0 comes back as element
    // {0, 0}, the head that add_place writes.
    if (has_key_string) {
        row.map_key = key_string;
        row.element.reset();
    } else {
        row.map_key.reset();
        if (!has_key_counter || key_counter < 0) {
            fail("op without a key");
            return false;
        }
        if (has_key_actor && key_actor >= actor_count) {
            fail("key actor index out of range");
            return false;
        }
        row.element = OpRef { static_cast<uint64_t>(key_counter), static_cast<uint32_t>(has_key_actor ? key_actor : 0) };
    }
    bool insert = false;
    (void)m_insert.next(insert);
    row.insert = insert;
    // A missing value or group count reads as an empty value or an empty group, not as a fault;
    // any cursor fault still surfaces through the final check.
    if (!m_value.next(value, scratch))
        value = RawValue {};
    if (!m_group_count.next(group_size))
        group_size = 0;
    return !m_fault;
}

ErrorOr<bool> OpColumnsDecoder::next(OpColumnsRow& row, ScalarValue& value, uint64_t& group_size, uint64_t actor_count)
{
    RawValue raw;
    uint8_t scratch[10];
    if (!TRY(next_raw(row, raw, scratch, group_size, actor_count)))
        return false;
    // `scratch` lives only for this call, so the raw value, which may borrow it, is turned into a
    // scalar before returning.
    value = scalar_of(raw);
    return true;
}

ErrorOr<bool> OpColumnsDecoder::next_raw(OpColumnsRow& row, RawValue& value, uint8_t (&scratch)[10], uint64_t& group_size, uint64_t actor_count)
{
    // read_row returns false both at the end and on a fault; m_fault tells the two apart.
    if (read_row(row, value, scratch, group_size, actor_count)) [[likely]]
        return true;
    if (m_fault)
        return Unexpected(*m_fault);
    return false;
}

ErrorOr<OpRef> OpColumnsDecoder::next_group_entry(uint64_t actor_count)
{
    std::optional<OpRef> entry;
    if (!read_ref(m_group_actor, m_group_counter, actor_count, m_group.name, entry))
        return Unexpected(*m_fault);
    // Running out of entries mid group reads as no entry; a counter of 0 gets the same message.
    if (!entry || entry->counter == 0)
        return corrupt(std::string(m_group.name) + " column shorter than its group");
    return *entry;
}

ErrorOr<void> OpColumnsDecoder::expect_exhausted()
{
    // The action column is not checked, because rows are read until it is exhausted.
    auto const& names = names_of(m_what);
    TRY(expect_no_more(m_obj_actor, names.obj_actor));
    TRY(expect_no_more(m_obj_counter, names.obj_counter));
    TRY(expect_no_more(m_key_actor, names.key_actor));
    TRY(expect_no_more(m_key_counter, names.key_counter));
    TRY(expect_no_more(m_key_string, names.key_string));
    TRY(expect_no_more(m_id_actor, names.id_actor));
    TRY(expect_no_more(m_id_counter, names.id_counter));
    TRY(expect_no_more(m_insert, names.insert));
    TRY(expect_no_more(m_value, names.value));
    TRY(expect_no_more(m_group_count, names.group_count));
    TRY(expect_no_more(m_group_actor, names.group_actor));
    TRY(expect_no_more(m_group_counter, names.group_counter));
    return {};
}

bool OpColumnsDecoder::skip_rows(uint64_t rows)
{
    m_action.skip(rows);
    m_obj_actor.skip(rows);
    m_obj_counter.skip(rows);
    m_key_actor.skip(rows);
    m_key_counter.skip(rows);
    m_key_string.skip(rows);
    m_id_actor.skip(rows);
    m_id_counter.skip(rows);
    m_insert.skip(rows);
    m_value.skip(rows);
    // The skipped rows' group counts give the number of entries to pass over: counts 2, 0 and 3
    // skip five values in both the actor and the counter column.
    uint64_t entries = m_group_count.skip(rows);
    m_group_actor.skip(entries);
    m_group_counter.skip(entries);
    return !m_fault;
}

uint64_t OpColumnsDecoder::count_rows(uint64_t limit) const
{
    // Counts over the whole action column's bytes, up to `limit`, however far m_action has already
    // read.
    return count_values(m_action_bytes, limit);
}

}
