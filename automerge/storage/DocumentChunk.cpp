/*
 * Encodes and parses the body of a document chunk: actors, heads, a block of change columns, a
 * block of op columns, then optional head indices. DocumentEncoder gathers one row per change and
 * per map op in its column encoders and lays them all out in finish(). parse_document_body reads
 * both column headers before any data, decodes every change into the record, then hands the ops to
 * a DocOpSink, either one at a time or, for many rows, in parts read side by side by
 * decode_in_parts. One inflate budget, passed by reference, shrinks with each column inflated.
 * With ValueStreaming a large raw value column may be taken aside, and check_streamed_values later
 * runs the UTF-8 checks that the decode skipped.
 */
#include "automerge/storage/DocumentChunk.h"

#include "automerge/storage/HelperThreads.h"
#include "automerge/storage/Leb128.h"
#include "automerge/storage/Reader.h"
#include "automerge/storage/columns/Cursors.h"
#include "automerge/storage/columns/Encoders.h"
#include "automerge/storage/columns/OpColumns.h"
#include "automerge/storage/columns/RawColumns.h"

#include <algorithm>

namespace automerge::storage {

namespace {

// The op columns the parse reads; a block holding data in any other column is refused as
// unsupported.
constexpr ColumnHeader doc_op_specs[] = {
    op_columns::obj_actor, op_columns::obj_counter, op_columns::key_actor, op_columns::key_counter,
    op_columns::key_string, op_columns::id_actor, op_columns::id_counter, op_columns::insert,
    op_columns::action, op_columns::value_meta, op_columns::value_raw, op_columns::succ_group,
    op_columns::succ_actor, op_columns::succ_counter,
};

// The change columns the parse reads; data in any other change column makes the body corrupt.
constexpr ColumnHeader doc_change_specs[] = {
    change_columns::actor, change_columns::seq, change_columns::max_op, change_columns::time,
    change_columns::message, change_columns::deps_group, change_columns::deps_index,
    change_columns::extra_meta, change_columns::extra_raw,
};

// An op as the sink takes it from a row of the columns (which has an id).
void take_row(DocOp& op, OpColumnsRow const& row)
{
    // Callers check row.id before calling; the value is not copied here, since next_raw writes it
    // straight into op.value.
    op.id = *row.id;
    op.obj = row.obj;
    op.map_key = row.map_key;
    op.element = row.element;
    op.insert = row.insert;
    op.action = row.action;
}

// The size of the raw value column when it may be inflated beside the rest of the load: large
// and deflated, in a document of few ops, none of its values a number. Read from the columns as
// stored, before any is inflated (the few ops' actions and value lengths are never deflated
// then); nothing otherwise.
std::optional<size_t> streamable_size(RawColumns const& op_columns, Reader const& reader, size_t inflate_budget)
{
    // These are the columns as stored, read before take_data, so a deflated column is still seen
    // as deflated.
    auto raw = op_columns.stored(reader, op_columns::value_raw);
    auto meta = op_columns.stored(reader, op_columns::value_meta);
    auto actions = op_columns.stored(reader, op_columns::action);
    // The stored raw column must be at least an eighth of the minimum size: with 512 KiB as the
    // minimum, a deflated column under 64 KiB is never streamed.
    if (!raw || !raw->spec.deflated() || raw->bytes.size() < streamed_values_min_size / 8 || !meta || meta->spec.deflated() || !actions || actions->spec.deflated())
        return std::nullopt;
    // Counting stops at the cap, so a result equal to it means there may be more ops than allowed.
    uint64_t const ops = count_values(actions->bytes, streamed_values_max_ops);
    if (ops >= streamed_values_max_ops)
        return std::nullopt;
    // One value per op: a column holding more (a long run, say) is for the parse to refuse.
    Fault fault;
    RleCursor<uint64_t> lengths(meta->bytes, "document: value column", fault);
    size_t size = 0;
    for (uint64_t op = 0; op < ops && lengths.more(); ++op) {
        uint64_t value = 0;
        if (!lengths.next(value) || fault)
            return std::nullopt;
        // The low four bits of each meta entry are the value type and the bits above are its byte
        // length.
        switch (static_cast<ValueType>(value & 0xf)) {
        case ValueType::Uleb:
        case ValueType::Sleb:
        case ValueType::Counter:
        case ValueType::Timestamp:
            return std::nullopt;
        default:
            break;
        }
        // Written as a subtraction so size plus length cannot overflow; size never exceeds the
        // budget here, so the subtraction cannot wrap.
        if ((value >> 4) > inflate_budget - size)
            return std::nullopt;
        size += static_cast<size_t>(value >> 4);
    }
    // Meta entries left after the last op mean the column does not hold exactly one value per op.
    if (lengths.more())
        return std::nullopt;
    // Deflate gives at most 1,032 bytes for each byte it reads: lengths past that cannot be
    // right, and are not worth room.
    if (size < streamed_values_min_size || size / 1032 > raw->bytes.size())
        return std::nullopt;
    return size;
}

// From this many ops a document's rows are read in parts side by side.
constexpr uint64_t parallel_rows_min = 8192;
// With at least 4096 rows per part, the 8192-row minimum always yields two parts, and 16384 rows
// or more yield four.
constexpr uint64_t rows_per_part_min = 4096;

// Reads the ops in parts on the helper threads, each part's decoder passing over the rows
// before its own. True when every part read cleanly; on any fault, or a limit passed, the sink
// has dropped what it was given and the caller reads the rows one at a time, which reports the
// first fault as it would.
bool decode_in_parts(RawColumns const& columns, OpGroupColumns const& group_columns, uint64_t rows, uint64_t actor_count, DocumentLimits const& limits, DocOpSink& sink)
{
    // For example, 10000 rows give min(4, 2) = 2 parts, starting at rows 0 and 5000.
    size_t parts = static_cast<size_t>(std::min<uint64_t>(4, rows / rows_per_part_min));
    if (parts < 2)
        return false;
    std::vector<uint64_t> first_rows(parts);
    for (size_t k = 0; k < parts; ++k)
        first_rows[k] = rows * k / parts;
    // A sink that takes no parts leaves the caller to read the rows one at a time.
    if (!sink.take_parts(first_rows, rows))
        return false;
    struct PartResult {
        bool clean { false };
        uint64_t successors { 0 };
    };
    std::vector<PartResult> results(parts);
    // Each part decodes with its own decoder and writes only its own slot in results, so the parts
    // share nothing but the sink.
    auto read_part = [&](size_t k) {
        OpColumnsDecoder decoder(columns, group_columns, "document");
        // A part that returns early leaves its result unclean, which makes the whole read in parts
        // fail.
        if (!decoder.skip_rows(first_rows[k]))
            return;
        uint64_t const end = k + 1 < parts ? first_rows[k + 1] : rows;
        OpColumnsRow row;
        DocOp op;
        uint8_t scratch[10];
        std::vector<OpRef> successors;
        uint64_t succ_count = 0;
        uint64_t total_succ = 0;
        for (uint64_t at = first_rows[k]; at < end; ++at) {
            auto read = decoder.next_raw(row, op.value, scratch, succ_count, actor_count);
            // A missing row before the part's end, or an op with no id, fails the part; the
            // one-at-a-time read reports which fault it is.
            if (!read || !*read || !row.id || row.id->counter == 0)
                return;
            take_row(op, row);
            total_succ += succ_count;
            // Checked per part here to stop early; the total over all parts is checked again after
            // they are joined.
            if (total_succ > limits.max_ops)
                return;
            successors.clear();
            for (uint64_t i = 0; i < succ_count; ++i) {
                auto entry = decoder.next_group_entry(actor_count);
                if (!entry)
                    return;
                successors.push_back(*entry);
            }
            if (!sink.part_op(k, op, successors))
                return;
        }
        // Only the last part reaches the end of the columns, so only it checks that they hold no
        // more rows and no trailing data.
        if (k + 1 == parts) {
            // The columns must end with the rows, as for a reading in one go.
            auto past = decoder.next_raw(row, op.value, scratch, succ_count, actor_count);
            if (!past || *past || !decoder.expect_exhausted())
                return;
        }
        results[k] = PartResult { true, total_succ };
    };
    // The results are read right after this call, so every part must be done by the time it
    // returns.
    run_on_helpers(parts, read_part);
    uint64_t total_succ = 0;
    for (auto const& result : results) {
        // Sums the parts' successors in turn; for example, two parts of 600000 successors each
        // pass a limit of 1048576 once summed.
        if (!result.clean || (total_succ += result.successors) > limits.max_ops) {
            sink.abandon_parts();
            return false;
        }
    }
    // Reached only when every part read cleanly and the summed successors are within the limit.
    sink.join_parts();
    return true;
}

}

// The encoders for every column, kept behind a pointer so the header need not name them.
struct DocumentEncoder::Columns {
    // Changes.
    RleEncoder<uint64_t> change_actor, deps_group;
    DeltaEncoder seq, max_op, time, deps_index;
    RleEncoder<std::string_view> message;
    ValueEncoder extra;
    OpColumnsEncoder ops;
};

DocumentEncoder::DocumentEncoder()
    : m_columns(std::make_unique<Columns>())
{
}

DocumentEncoder::~DocumentEncoder() = default;

// Appends one row to each change column; the deps are flattened, deps_group taking the count and
// deps_index one entry per dependency.
void DocumentEncoder::add_change(DocChangeView const& change)
{
    auto& c = *m_columns;
    c.change_actor.append(uint64_t(change.actor));
    c.seq.append(static_cast<int64_t>(change.seq));
    c.max_op.append(static_cast<int64_t>(change.max_op));
    c.time.append(change.time);
    // A null keeps the message column one row per change when a change has no message.
    if (change.message)
        c.message.append(*change.message);
    else
        c.message.append_null();
    c.deps_group.append(uint64_t(change.deps.size()));
    for (auto dep : change.deps)
        c.deps_index.append(static_cast<int64_t>(dep));
    // Extra data is always stored as a bytes value; the parser accepts bytes or null there.
    c.extra.append_raw(static_cast<uint8_t>(ValueType::Bytes), change.extra);
}

void DocumentEncoder::add_map_op(OpRef const* obj, std::string_view key, OpRef id, uint64_t action, RawValue value, std::span<const OpRef> successors)
{
    m_columns->ops.add_map_op(obj, key, id, action, value, successors);
}

// Writes actors, heads, both column headers, both blocks of column data, then one uLEB per head
// index, matching the layout parse_document_body reads.
std::vector<uint8_t> DocumentEncoder::finish(std::span<const ActorId> actors, std::span<const ChangeHash> heads, std::span<const uint64_t> head_indices, size_t deflate_threshold)
{
    auto& c = *m_columns;
    std::vector<uint8_t> out;
    write_uleb(out, actors.size());
    for (auto const& actor : actors)
        write_length_prefixed(out, actor.bytes());
    write_uleb(out, heads.size());
    for (auto const& head : heads)
        out.insert(out.end(), head.bytes.begin(), head.bytes.end());

    ColumnWriter change_columns;
    change_columns.add(change_columns::actor, c.change_actor.finish());
    change_columns.add(change_columns::seq, c.seq.finish());
    change_columns.add(change_columns::max_op, c.max_op.finish());
    change_columns.add(change_columns::time, c.time.finish());
    change_columns.add(change_columns::message, c.message.finish());
    change_columns.add(change_columns::deps_group, c.deps_group.finish());
    change_columns.add(change_columns::deps_index, c.deps_index.finish());
    change_columns.add(change_columns::extra_meta, c.extra.finish_meta());
    change_columns.add(change_columns::extra_raw, c.extra.finish_raw());

    ColumnWriter op_columns_writer;
    c.ops.write_to(op_columns_writer, succ_columns);

    // Headers of both blocks come before the data of both.
    change_columns.write_header(out, deflate_threshold);
    op_columns_writer.write_header(out, deflate_threshold);
    // Reserves ten bytes per head index, the most a uLEB of a 64-bit value takes.
    out.reserve(out.size() + change_columns.data_size() + op_columns_writer.data_size() + head_indices.size() * 10);
    change_columns.write_data(out);
    op_columns_writer.write_data(out);
    for (auto index : head_indices)
        write_uleb(out, index);
    return out;
}

ErrorOr<DocumentRecord> parse_document_body(std::span<const uint8_t> body, DocumentLimits const& limits, size_t& inflate_budget, DocOpSink& sink, ValueStreaming* streaming)
{
    Reader reader(body);
    DocumentRecord document;
    // Bounding the count by the bytes left keeps the reserve below from exceeding the input size.
    auto actor_count = TRY(reader.count("document: actors", reader.remaining()));
    document.actors.reserve(static_cast<size_t>(actor_count));
    for (uint64_t i = 0; i < actor_count; ++i) {
        auto actor = TRY(reader.length_prefixed("document: actors"));
        document.actors.emplace_back(std::vector<uint8_t>(actor.begin(), actor.end()));
    }
    // Heads are 32 bytes each, so more than a 32nd of the remaining bytes cannot fit.
    auto head_count = TRY(reader.count("document: heads", reader.remaining() / 32));
    document.heads.resize(static_cast<size_t>(head_count));
    for (auto& head : document.heads) {
        auto bytes = TRY(reader.take(32, "document: heads"));
        std::copy(bytes.begin(), bytes.end(), head.bytes.begin());
    }
    auto change_columns = TRY(RawColumns::parse_header(reader, "document: change columns"));
    auto op_columns_block = TRY(RawColumns::parse_header(reader, "document: op columns"));
    // The change columns inflate first and draw on the shared budget before the op columns do.
    TRY(change_columns.take_data(reader, inflate_budget));
    // A large deflated value column that allows it is taken aside, to be inflated beside the
    // rest of the load.
    std::optional<size_t> streamed_size;
    // Sized before the op data is taken, while the value, meta and action columns are still as
    // stored.
    if (streaming)
        streamed_size = streamable_size(op_columns_block, reader, inflate_budget);
    // With a streamed size, the raw value column is kept deflated rather than inflated here.
    TRY(op_columns_block.take_data(reader, inflate_budget, streamed_size ? std::optional(op_columns::value_raw) : std::nullopt));
    if (streamed_size) {
        streaming->kept = true;
        // The other columns took their share first: past the budget now, the parse in order
        // reports it.
        if (*streamed_size > inflate_budget)
            return make_error(ErrorCode::TooLarge, "document: values past the inflate limit");
        // The budget now accounts for the streamed column as though it were already inflated.
        inflate_budget -= *streamed_size;
        document.streamed_values = std::make_unique<StreamedColumn>(op_columns_block.kept_deflated(), *streamed_size);
        // The op columns then read their raw values from the streamed column's room.
        op_columns_block.replace_kept(document.streamed_values->bytes());
    }
    // Head indices are optional, but when present there must be exactly one per head and nothing
    // after.
    if (!reader.at_end()) {
        for (uint64_t i = 0; i < head_count; ++i)
            document.head_indices.push_back(TRY(reader.uleb("document: head indices")));
        if (!reader.at_end())
            return make_error(ErrorCode::Corrupt, "document: bytes after the head indices");
    }
    if (change_columns.has_data_outside(doc_change_specs))
        return make_error(ErrorCode::Corrupt, "document: a change column of an unknown specification");
    if (op_columns_block.has_data_outside(doc_op_specs))
        return make_error(ErrorCode::Unsupported, "unsupported document: it holds mark ops or columns this library does not read");

    // Changes.
    {
        Fault fault;
        RleCursor<uint64_t> actor(change_columns.get(change_columns::actor), "document: change actor column", fault);
        DeltaCursor seq(change_columns.get(change_columns::seq), "document: change seq column", fault);
        DeltaCursor max_op(change_columns.get(change_columns::max_op), "document: change max op column", fault);
        DeltaCursor time(change_columns.get(change_columns::time), "document: change time column", fault);
        RleCursor<std::string_view> message(change_columns.get(change_columns::message), "document: change message column", fault);
        RleCursor<uint64_t> deps_group(change_columns.get(change_columns::deps_group), "document: change deps column", fault);
        DeltaCursor deps_index(change_columns.get(change_columns::deps_index), "document: change deps column", fault);
        ValueCursor extra(change_columns.get(change_columns::extra_meta), change_columns.get(change_columns::extra_raw), "document: change extra column", fault);
        // Cursors record their first fault in `fault`; this returns it as the error.
        auto faulted = [&] { return Unexpected(*fault); };
        uint64_t total_deps = 0;
        // Capped at the limit, so a hostile count cannot make the reserves below huge.
        auto change_count = count_values(change_columns.get(change_columns::actor), limits.max_changes);
        document.changes.reserve(static_cast<size_t>(change_count));
        document.deps.reserve(static_cast<size_t>(change_count));
        // The actor column sets the number of changes; every other change column must end with it,
        // as checked after the loop.
        while (actor.more()) {
            uint64_t actor_value = 0;
            bool has_actor = actor.next(actor_value);
            if (fault)
                return faulted();
            if (document.changes.size() >= limits.max_changes)
                return make_error(ErrorCode::TooLarge, "document: more changes than the limit of " + std::to_string(limits.max_changes));
            if (!has_actor || actor_value >= actor_count)
                return make_error(ErrorCode::Corrupt, "document: change actor index out of range");
            DocChange change;
            change.actor = static_cast<uint32_t>(actor_value);
            int64_t number = 0;
            bool has_number = seq.next(number);
            if (fault)
                return faulted();
            if (!has_number || number <= 0)
                return make_error(ErrorCode::Corrupt, "document: change without a valid sequence number");
            change.seq = static_cast<uint64_t>(number);
            has_number = max_op.next(number);
            if (fault)
                return faulted();
            if (!has_number || number < 0)
                return make_error(ErrorCode::Corrupt, "document: change without a valid max op");
            change.max_op = static_cast<uint64_t>(number);
            // A time row that is present but null gives 0; a missing row is corrupt.
            bool has_time_value = time.more();
            has_number = time.next(number);
            if (fault)
                return faulted();
            if (!has_time_value)
                return make_error(ErrorCode::Corrupt, "document: change without a time");
            change.time = has_number ? number : 0;
            std::string_view text;
            if (message.next(text))
                change.message = std::string(text);
            uint64_t dep_count = 0;
            // A missing deps row counts as no dependencies.
            if (!deps_group.next(dep_count))
                dep_count = 0;
            if (fault)
                return faulted();
            total_deps += dep_count;
            // Dependencies are limited to 16 per change on average: with the default 1048576
            // changes, about 16.8 million in total.
            if (total_deps > limits.max_changes * 16)
                return make_error(ErrorCode::TooLarge, "document: more dependencies than the limit");
            change.deps_begin = static_cast<uint32_t>(document.deps.size());
            change.deps_count = static_cast<uint32_t>(dep_count);
            for (uint64_t i = 0; i < dep_count; ++i) {
                int64_t index = 0;
                bool has_index = deps_index.next(index);
                if (fault)
                    return faulted();
                if (!has_index || index < 0)
                    return make_error(ErrorCode::Corrupt, "document: change dependency column shorter than its group");
                // Only earlier changes may be dependencies, so the first change can have none.
                if (static_cast<uint64_t>(index) >= document.changes.size())
                    return make_error(ErrorCode::Corrupt, "document: change depends on a change not before it");
                document.deps.push_back(static_cast<uint32_t>(index));
            }
            RawValue extra_value;
            uint8_t scratch[10];
            // A missing extra value leaves extra empty; null is accepted, any type other than
            // bytes is corrupt.
            if (extra.next(extra_value, scratch)) {
                if (extra_value.type == static_cast<uint8_t>(ValueType::Bytes))
                    change.extra.assign(extra_value.bytes.begin(), extra_value.bytes.end());
                else if (extra_value.type != static_cast<uint8_t>(ValueType::Null))
                    return make_error(ErrorCode::Corrupt, "document: change extra data is not bytes");
            }
            if (fault)
                return faulted();
            document.changes.push_back(std::move(change));
        }
        if (fault)
            return faulted();
        TRY(expect_no_more(seq, "document: change seq column"));
        TRY(expect_no_more(max_op, "document: change max op column"));
        TRY(expect_no_more(time, "document: change time column"));
        TRY(expect_no_more(message, "document: change message column"));
        TRY(expect_no_more(deps_group, "document: change deps column"));
        TRY(expect_no_more(deps_index, "document: change deps index column"));
        TRY(expect_no_more(extra, "document: change extra column"));
    }

    // Ops.
    {
        // Moved into the record before decoding, so the map keys handed to the sink point into
        // data the returned record owns.
        document.op_columns = std::move(op_columns_block);
        auto const& columns = document.op_columns;
        OpColumnsDecoder decoder(columns, succ_columns, "document");
        // Values not yet inflated cannot have their text checked now; check_streamed_values does
        // it once they are in place.
        if (document.streamed_values)
            decoder.defer_text_checks();
        // Counting the action column up front is cheap next to the ops.
        uint64_t const rows = decoder.count_rows(limits.max_ops);
        TRY(sink.begin(document, rows));
        // A count at the limit is read in order instead, so that the limit error is reported as
        // usual; a failed read in parts falls through to this read.
        if (rows >= parallel_rows_min && rows < limits.max_ops && decode_in_parts(columns, succ_columns, rows, actor_count, limits, sink))
            return document;
        OpColumnsRow row;
        DocOp op;
        uint8_t scratch[10];
        std::vector<OpRef> successors;
        uint64_t op_count = 0;
        uint64_t succ_count = 0;
        uint64_t total_succ = 0;
        for (;;) {
            // next_raw gives false once the rows end.
            if (!TRY(decoder.next_raw(row, op.value, scratch, succ_count, actor_count)))
                break;
            if (op_count >= limits.max_ops)
                return make_error(ErrorCode::TooLarge, "document: more ops than the limit of " + std::to_string(limits.max_ops));
            ++op_count;
            // An op id with counter 0 is treated as absent.
            if (!row.id || row.id->counter == 0)
                return make_error(ErrorCode::Corrupt, "document: op without an id");
            take_row(op, row);
            total_succ += succ_count;
            if (total_succ > limits.max_ops)
                return make_error(ErrorCode::TooLarge, "document: more successors than the op limit of " + std::to_string(limits.max_ops));
            successors.clear();
            for (uint64_t i = 0; i < succ_count; ++i)
                successors.push_back(TRY(decoder.next_group_entry(actor_count)));
            TRY(sink.op(op, successors));
        }
        // Fails when any column holds data past the last row.
        TRY(decoder.expect_exhausted());
    }
    return document;
}

// Walks the value cursor over exactly `ops` values and fails when the column runs short or has any
// left over.
bool check_streamed_values(DocumentRecord const& record, size_t ops)
{
    auto const& columns = record.op_columns;
    Fault fault;
    ValueCursor values(columns.get(op_columns::value_meta), columns.get(op_columns::value_raw), "document: value column", fault);
    RawValue value;
    uint8_t scratch[10];
    for (size_t op = 0; op < ops; ++op) {
        if (!values.next(value, scratch) || fault)
            return false;
    }
    return !fault && !values.more();
}

}
