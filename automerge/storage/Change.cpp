/*
 * Encodes the body of a change, meaning its header fields, then its op columns, then any extra
 * bytes, and parses such a body back into a ChangeRecord. ChangeEncoder collects ops in an
 * OpColumnsEncoder, and finish or finish_into then writes the header, columns and extra bytes and
 * clears the encoder for reuse. encode_single_into forms a one-op change by hand when the op
 * allows it and otherwise takes the general way. parse_change_body reads the fields in the order
 * put_change_header writes them, checks counts and limits as it goes, and decodes the ops row by
 * row.
 */
#include "automerge/storage/Change.h"

#include "automerge/storage/Leb128.h"
#include "automerge/storage/Reader.h"
#include "automerge/storage/columns/Encoders.h"
#include "automerge/storage/columns/OpColumns.h"
#include "automerge/storage/columns/RawColumns.h"

#include <cstring>

namespace automerge::storage {

namespace {

// The only columns a change may hold with data; anything else is refused as unsupported.
constexpr ColumnHeader change_op_specs[] = {
    op_columns::obj_actor, op_columns::obj_counter, op_columns::key_actor, op_columns::key_counter,
    op_columns::key_string, op_columns::insert, op_columns::action, op_columns::value_meta,
    op_columns::value_raw, op_columns::pred_group, op_columns::pred_actor, op_columns::pred_counter,
};

}

struct ChangeEncoder::Columns : OpColumnsEncoder { };

ChangeEncoder::ChangeEncoder()
    : m_columns(std::make_unique<Columns>())
{
}

// The destructor is defined where Columns is complete, since destroying a unique_ptr needs its
// type complete.
ChangeEncoder::~ChangeEncoder() = default;

namespace {

// A map key fills map_key. An element key fills element, with a default OpRef when it names no
// element.
OpColumnsRow row_of(ChangeOpView const& op)
{
    OpColumnsRow row;
    row.obj = op.obj;
    if (op.element_key)
        row.element = op.element_key->element.value_or(OpRef {});
    else
        row.map_key = op.key;
    row.insert = op.insert;
    row.action = op.action;
    return row;
}

}

void ChangeEncoder::add(ChangeOpView const& op)
{
    m_columns->add(row_of(op), op.value, op.pred);
}

void ChangeEncoder::add_place(ChangeOpView const& op)
{
    m_columns->add_place(row_of(op));
}

void ChangeEncoder::add_content(ChangeOpView const& op)
{
    m_columns->add_content(op.action, op.value, op.pred);
}

void ChangeEncoder::take_content(ChangeEncoder& other)
{
    m_columns->take_content(*other.m_columns);
}

// This returns a fresh vector; finish_into appends to one the caller already holds.
std::vector<uint8_t> ChangeEncoder::finish(ChangeHeader const& header)
{
    std::vector<uint8_t> out;
    finish_into(header, out);
    return out;
}

namespace {

// Room enough for the fields of a change body before its op columns (numbers at their longest).
size_t change_header_bound(ChangeHeader const& header)
{
    // 10 bytes is the longest LEB128 of a 64-bit number. The terms are: dependency count, the
    // hashes, actor length, actor, seq, start op and time, message length, message, other-actor
    // count, and each other actor's length and bytes. For example, a 16-byte actor with no deps,
    // message or other actors gives 10+10+16+30+10+10 = 86.
    constexpr size_t number = 10;
    size_t bound = number + header.deps.size() * sizeof(ChangeHash) + number + header.actor.size() + 3 * number + number;
    if (header.message)
        bound += header.message->size();
    bound += number;
    for (auto const& actor : header.other_actors)
        bound += number + actor.bytes().size();
    return bound;
}

// memcpy is skipped for an empty span, whose data pointer may be null.
uint8_t* put_bytes(uint8_t* out, std::span<const uint8_t> bytes)
{
    if (!bytes.empty())
        std::memcpy(out, bytes.data(), bytes.size());
    return out + bytes.size();
}

// The fields of a change body before its op columns, into room of change_header_bound().
uint8_t* put_change_header(uint8_t* out, ChangeHeader const& header)
{
    out = put_uleb(out, header.deps.size());
    for (auto const& dep : header.deps)
        out = put_bytes(out, dep.bytes);
    out = put_uleb(out, header.actor.size());
    out = put_bytes(out, header.actor);
    out = put_uleb(out, header.seq);
    out = put_uleb(out, header.start_op);
    out = put_sleb(out, header.time);
    // An absent message is written as length 0, and the parser reads an empty message back as
    // absent.
    if (header.message) {
        out = put_uleb(out, header.message->size());
        out = put_bytes(out, std::span(reinterpret_cast<uint8_t const*>(header.message->data()), header.message->size()));
    } else {
        *out++ = 0;
    }
    out = put_uleb(out, header.other_actors.size());
    for (auto const& actor : header.other_actors) {
        out = put_uleb(out, actor.bytes().size());
        out = put_bytes(out, actor.bytes());
    }
    return out;
}

}

void ChangeEncoder::finish_into(ChangeHeader const& header, std::vector<uint8_t>& out)
{
    auto& c = *m_columns;
    size_t start = out.size();
    // The buffer grows to the bound, then shrinks to what was written, so earlier bytes in `out`
    // are kept.
    out.resize(start + change_header_bound(header));
    out.resize(static_cast<size_t>(put_change_header(out.data() + start, header) - out.data()));
    ColumnWriter columns;
    c.write_to(columns, pred_columns);
    columns.write(out);
    out.insert(out.end(), header.extra.begin(), header.extra.end());
    // Clearing the encoder lets it be reused for the next change.
    c.clear();
}

// With one op, every column holds one value, a literal run of one (-1, value), or a null alone,
// which leaves the column out; the boolean insert column is one run. Most changes of a history
// hold one op, and running each through the general encoders cost more than the rest of the
// change. An element key or several preds go the general way.
void ChangeEncoder::encode_single_into(ChangeHeader const& header, ChangeOpView const& op, std::vector<uint8_t>& out, size_t* value_at)
{
    if (!writes_directly(op)) {
        add(op);
        finish_into(header, out);
        return;
    }
    // Each column is a few bytes formed here, then possibly borrowed bytes (a key, a string
    // value), so nothing is copied twice.
    struct Column {
        ColumnHeader spec;
        uint8_t length { 0 };
        uint8_t bytes[22];
        std::span<const uint8_t> tail;
        size_t size() const { return length + tail.size(); }
    };
    // There is at most one entry per column of change_op_specs, and there are 12 of those.
    Column columns[12];
    size_t count = 0;
    auto put_uleb = [](Column& column, uint64_t value) { column.length = static_cast<uint8_t>(storage::put_uleb(column.bytes + column.length, value) - column.bytes); };
    auto put_sleb = [](Column& column, int64_t value) { column.length = static_cast<uint8_t>(storage::put_sleb(column.bytes + column.length, value) - column.bytes); };
    constexpr uint8_t literal_of_one = 0x7f; // sLEB128 of -1
    auto next = [&](ColumnHeader spec) -> Column& {
        auto& column = columns[count++];
        column.spec = spec;
        return column;
    };
    // An unsigned column is a literal run of one followed by its value. For example, action 1
    // gives the bytes 0x7f 0x01.
    auto unsigned_column = [&](ColumnHeader spec, uint64_t value) {
        auto& column = next(spec);
        column.bytes[column.length++] = literal_of_one;
        put_uleb(column, value);
    };
    // The root has no obj value. A null alone leaves a column out, so the root writes neither obj
    // column.
    if (op.obj) {
        unsigned_column(op_columns::obj_actor, op.obj->actor);
        unsigned_column(op_columns::obj_counter, op.obj->counter);
    }
    {
        auto& column = next(op_columns::key_string);
        column.bytes[column.length++] = literal_of_one;
        put_uleb(column, op.key.size());
        // The key's bytes are borrowed, so `op.key` must outlive this call.
        column.tail = std::span(reinterpret_cast<uint8_t const*>(op.key.data()), op.key.size());
    }
    {
        // Runs alternate starting with false: a true op is an empty false run, then one true.
        auto& column = next(op_columns::insert);
        // False gives the single byte 1, one false run. True gives 0 then 1: an empty false run,
        // then one true.
        if (op.insert)
            column.bytes[column.length++] = 0;
        column.bytes[column.length++] = 1;
    }
    unsigned_column(op_columns::action, op.action);
    {
        // The metadata is length << 4 | type; the raw column holds the value's bytes, borrowed.
        auto const& value = op.value;
        Column raw;
        raw.spec = op_columns::value_raw;
        raw.tail = value.bytes;
        // The raw column is built first so its size is known for the metadata. For example, 3
        // bytes give 3 << 4 | type. An empty value leaves the raw column out.
        unsigned_column(op_columns::value_meta, static_cast<uint64_t>(raw.size()) << 4 | value.type);
        if (raw.size() > 0)
            columns[count++] = raw;
    }
    unsigned_column(op_columns::pred_group, op.pred.size());
    // Pred columns are written only when there is a pred; the direct way handles at most one.
    if (!op.pred.empty()) {
        unsigned_column(op_columns::pred_actor, op.pred[0].actor);
        // A delta column's first value is its difference from zero.
        auto& column = next(op_columns::pred_counter);
        column.bytes[column.length++] = literal_of_one;
        put_sleb(column, static_cast<int64_t>(op.pred[0].counter));
    }

    // Formed in room made once (numbers at their longest), then cut to what was written.
    size_t data_size = 0;
    for (size_t i = 0; i < count; ++i)
        data_size += columns[i].size();
    size_t start = out.size();
    // The room is the header bound, plus 10 for the column count, plus 20 per column for its spec
    // and length as LEB128s, plus the column data and the extra bytes.
    out.resize(start + change_header_bound(header) + 10 + count * 20 + data_size + header.extra.size());
    uint8_t* at = put_change_header(out.data() + start, header);
    at = storage::put_uleb(at, count);
    for (size_t i = 0; i < count; ++i) {
        at = storage::put_uleb(at, columns[i].spec.raw);
        at = storage::put_uleb(at, columns[i].size());
    }
    for (size_t i = 0; i < count; ++i) {
        at = put_bytes(at, std::span<const uint8_t>(columns[i].bytes, columns[i].length));
        // When the caller asks for it, the value's bytes are not copied. Their offset is reported
        // and the room is left for the caller to fill, holding zeros from resize until then.
        if (value_at && columns[i].spec.raw == op_columns::value_raw.raw) {
            *value_at = static_cast<size_t>(at - out.data());
            at += columns[i].tail.size();
            continue;
        }
        at = put_bytes(at, columns[i].tail);
    }
    at = put_bytes(at, header.extra);
    out.resize(static_cast<size_t>(at - out.data()));
}

std::vector<uint8_t> encode_change_body(ChangeRecord const& change)
{
    ChangeEncoder encoder;
    bool single = change.ops.size() == 1;
    std::optional<ChangeOpView> single_view;
    // Each op's view may point into scratch. A multi-op change hands each view to the encoder
    // before the next op overwrites scratch. A single op's view is kept past the loop, which is
    // only correct because the loop then runs once.
    uint8_t scratch[10]; // a number value's bytes, read before the next op's are written
    for (auto const& op : change.ops) {
        ChangeOpView view;
        view.obj = op.obj;
        // The element case keeps a pointer to the record's key, which stays alive while `change`
        // does.
        if (op.key.map_key)
            view.key = *op.key.map_key;
        else
            view.element_key = &op.key;
        view.insert = op.insert;
        view.action = op.action;
        view.value = raw_value(op.value, scratch);
        view.pred = op.pred;
        if (single)
            single_view = view;
        else
            encoder.add(view);
    }
    ChangeHeader header;
    header.deps = change.deps;
    header.actor = change.actor.bytes();
    header.seq = change.seq;
    header.start_op = change.start_op;
    header.time = change.time;
    if (change.message)
        header.message = *change.message;
    header.other_actors = change.other_actors;
    header.extra = change.extra;
    if (single_view) {
        std::vector<uint8_t> out;
        encoder.encode_single_into(header, *single_view, out);
        return out;
    }
    return encoder.finish(header);
}

ErrorOr<ChangeRecord> parse_change_body(std::span<const uint8_t> body, ChangeLimits const& limits, size_t& inflate_budget)
{
    Reader reader(body);
    ChangeRecord change;
    // A count is capped by what the bytes could hold: 32 bytes per dependency, and at least one
    // byte per other actor.
    auto dep_count = TRY(reader.count("change: dependencies", reader.remaining() / 32));
    change.deps.resize(static_cast<size_t>(dep_count));
    for (auto& dep : change.deps) {
        auto bytes = TRY(reader.take(32, "change: dependencies"));
        std::copy(bytes.begin(), bytes.end(), dep.bytes.begin());
    }
    auto actor = TRY(reader.length_prefixed("change: actor id"));
    change.actor = ActorId(std::vector<uint8_t>(actor.begin(), actor.end()));
    change.seq = TRY(reader.uleb("change: sequence number"));
    change.start_op = TRY(reader.uleb("change: start op"));
    change.time = TRY(reader.sleb("change: time"));
    auto message = TRY(reader.utf8("change: message"));
    if (!message.empty())
        change.message = std::move(message);
    auto other_count = TRY(reader.count("change: other actors", reader.remaining()));
    change.other_actors.reserve(static_cast<size_t>(other_count));
    for (uint64_t i = 0; i < other_count; ++i) {
        auto other = TRY(reader.length_prefixed("change: other actors"));
        change.other_actors.emplace_back(std::vector<uint8_t>(other.begin(), other.end()));
    }
    // These are checked after every field is read, so a truncated body fails on reading first.
    if (change.seq == 0)
        return make_error(ErrorCode::Corrupt, "change: sequence number 0");
    if (change.start_op == 0)
        return make_error(ErrorCode::Corrupt, "change: start op 0");

    auto columns = TRY(RawColumns::parse_header(reader, "change: op columns"));
    TRY(columns.take_data(reader, inflate_budget));
    // Bytes after the columns are kept as extra, and the encoder writes them back at the end.
    auto rest = reader.rest();
    change.extra.assign(rest.begin(), rest.end());
    if (columns.has_data_outside(change_op_specs))
        return make_error(ErrorCode::Unsupported, "unsupported document: change holds columns this library does not read (marks)");

    // Actor index 0 is the change's own actor, 1.. its other actors.
    uint64_t actor_count = change.other_actors.size() + 1;
    OpColumnsDecoder decoder(columns, pred_columns, "change");
    OpColumnsRow row;
    uint64_t pred_count = 0;
    uint64_t total_preds = 0;
    for (;;) {
        ChangeOp op;
        if (!TRY(decoder.next(row, op.value, pred_count, actor_count)))
            break;
        // The check comes before the push, so exactly max_ops ops are accepted.
        if (change.ops.size() >= limits.max_ops)
            return make_error(ErrorCode::TooLarge, "change: more ops than the limit of " + std::to_string(limits.max_ops));
        op.action = row.action;
        op.obj = row.obj;
        if (row.map_key)
            op.key.map_key = std::string(*row.map_key);
        else
            op.key.element = row.element;
        op.insert = row.insert;
        total_preds += pred_count;
        // Preds are bounded by the same limit in total, checked before any of this op's preds are
        // read.
        if (total_preds > limits.max_ops)
            return make_error(ErrorCode::TooLarge, "change: more preds than the limit of " + std::to_string(limits.max_ops));
        for (uint64_t i = 0; i < pred_count; ++i)
            op.pred.push_back(TRY(decoder.next_group_entry(actor_count)));
        change.ops.push_back(std::move(op));
    }
    // A change's ops take the counters from start_op upward, one each. Only a body where start_op
    // plus the op count stays within UINT64_MAX is accepted.
    if (!change.ops.empty() && change.start_op > UINT64_MAX - change.ops.size())
        return make_error(ErrorCode::Corrupt, "change: op counters overflow");
    return change;
}

}
