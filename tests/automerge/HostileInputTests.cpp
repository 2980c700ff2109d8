// Hostile inputs: each is refused with its own error, without a crash or an allocation sized by
// a declared length.

#include "automerge/Document.h"
#include "automerge/storage/Chunk.h"
#include "automerge/storage/Compression.h"
#include "automerge/storage/Change.h"
#include "automerge/storage/Leb128.h"
#include "automerge/storage/Reader.h"
#include "automerge/storage/columns/Encoders.h"
#include "tests/automerge/Support.h"

#include <gtest/gtest.h>

using namespace automerge;
using namespace automerge::storage;

namespace {

// Feeds Document::load and apply_changes malformed bytes and checks that each is refused with the
// expected ErrorCode and message text, without crashing. Most inputs are valid saves edited in
// place. body_of strips a chunk's header, and document_chunk or ColumnsOfBody::chunk wraps the
// edited body again through write_chunk, so the tampering reaches the checks that run after the
// checksum. ColumnsOfBody splits an uncompressed document body into change and op columns so a
// single column can be altered. Other cases hand-build tiny bodies declaring huge counts, lengths,
// runs or inflated sizes, and sweeps truncate or flip every byte of a valid save.
std::vector<uint8_t> sample_document()
{
    Document document(ActorId(std::vector<uint8_t>(16, 0xaa)));
    EXPECT_TRUE(document.put(ROOT, "title", ScalarValue::str("hello")));
    auto child = document.put_object(ROOT, "child", ObjType::Map).value();
    EXPECT_TRUE(document.put(child, "n", ScalarValue::integer(42)));
    return document.save();
}

// The body of the chunk at the start of bytes (no checks).
std::vector<uint8_t> body_of(std::vector<uint8_t> const& chunk)
{
    // Skips the nine fixed header bytes, then the LEB128 length, whose bytes carry the high bit
    // while more follow; the body starts after the first byte without it.
    size_t offset = 9;
    while (chunk[offset] & 0x80)
        ++offset;
    // Takes everything after the length to the end, so the input must hold exactly one chunk.
    return std::vector<uint8_t>(chunk.begin() + static_cast<long>(offset) + 1, chunk.end());
}

std::vector<uint8_t> document_chunk(std::vector<uint8_t> const& body)
{
    // write_chunk builds a fresh header for the body, so an edited body still gets past the
    // checksum check.
    return write_chunk(ChunkType::Document, body);
}

// A document body with one actor, no heads or changes and the given op columns.
std::vector<uint8_t> body_with_op_columns(std::vector<std::pair<uint32_t, std::vector<uint8_t>>> const& columns)
{
    // Read in order: actor count 1, an actor of length 1 holding 0xaa, head count 0, change column
    // count 0; the op column count follows.
    std::vector<uint8_t> body { 1, 1, 0xaa, 0, 0 };
    write_uleb(body, columns.size());
    // Every header, spec then length, comes before any column data, the layout
    // ColumnsOfBody::parse reads.
    for (auto const& [spec, data] : columns) {
        write_uleb(body, spec);
        write_uleb(body, data.size());
    }
    for (auto const& [spec, data] : columns)
        body.insert(body.end(), data.begin(), data.end());
    return body;
}

// A document body taken apart into its columns (uncompressed documents only), to be changed
// and put back together. The heads stay those of the original.
struct ColumnsOfBody {
    using Columns = std::vector<std::pair<uint32_t, std::vector<uint8_t>>>;
    // Raw body bytes up to the end of the head hashes, copied unchanged into the rebuilt chunk.
    std::vector<uint8_t> actors_and_heads;
    Columns changes;
    Columns ops;
    // Whatever follows the column data, kept as it is.
    std::vector<uint8_t> head_indices;

    static ColumnsOfBody parse(std::vector<uint8_t> const& body)
    {
        ColumnsOfBody parts;
        Reader reader(body);
        // parse is only given bodies from save_uncompressed, so each read is expected to succeed.
        auto actors = reader.uleb("").value();
        for (uint64_t i = 0; i < actors; ++i)
            (void)reader.length_prefixed("").value();
        auto heads = reader.uleb("").value();
        (void)reader.take(static_cast<size_t>(heads * 32), "").value();
        parts.actors_and_heads.assign(body.begin(), body.begin() + static_cast<long>(reader.offset()));
        auto headers = [&](Columns& columns) {
            auto count = reader.uleb("").value();
            for (uint64_t i = 0; i < count; ++i) {
                auto spec = static_cast<uint32_t>(reader.uleb("").value());
                // A set 8 bit marks a deflated column, the same flag the "| 8" cases below set;
                // parse cannot edit such data.
                EXPECT_EQ(spec & 8, 0u) << "deflated column";
                // The header's length sizes a zeroed buffer that the data pass below fills.
                columns.emplace_back(spec, std::vector<uint8_t>(reader.uleb("").value()));
            }
        };
        headers(parts.changes);
        headers(parts.ops);
        // Column data follows all headers, change columns first and then op columns, each group in
        // header order.
        for (auto* columns : { &parts.changes, &parts.ops }) {
            for (auto& [spec, data] : *columns) {
                auto bytes = reader.take(data.size(), "").value();
                data.assign(bytes.begin(), bytes.end());
            }
        }
        auto rest = reader.rest();
        parts.head_indices.assign(rest.begin(), rest.end());
        return parts;
    }

    std::vector<uint8_t>& column(Columns& columns, uint32_t spec)
    {
        for (auto& [column_spec, data] : columns) {
            if (column_spec == spec)
                return data;
        }
        // On a missing spec it records a test failure and returns a shared placeholder so the
        // caller can still proceed.
        ADD_FAILURE() << "no column " << spec;
        static std::vector<uint8_t> none;
        return none;
    }

    std::vector<uint8_t> chunk() const
    {
        // Writes in the order parse reads, so an unedited parse rebuilds a loadable document,
        // which unvouched_documents checks.
        auto body = actors_and_heads;
        for (auto const* columns : { &changes, &ops }) {
            // Counts and lengths are taken from the vectors, so added, removed or resized columns
            // are described correctly.
            write_uleb(body, columns->size());
            for (auto const& [spec, data] : *columns) {
                write_uleb(body, spec);
                write_uleb(body, data.size());
            }
        }
        for (auto const* columns : { &changes, &ops }) {
            for (auto const& [spec, data] : *columns)
                body.insert(body.end(), data.begin(), data.end());
        }
        body.insert(body.end(), head_indices.begin(), head_indices.end());
        return write_chunk(ChunkType::Document, body);
    }
};

// Documents that differ from what their heads vouch for in places the rebuilt changes do not
// show: each must be refused, not loaded as the untouched document.
struct UnvouchedCase {
    char const* name;
    char const* message;
    std::vector<uint8_t> bytes;
};

std::vector<UnvouchedCase> unvouched_documents()
{
    // Three ops in document order: "child" (a map), "title" = "hello", child's "n" = 42.
    Document document(ActorId(std::vector<uint8_t>(16, 0xaa)));
    EXPECT_TRUE(document.put(ROOT, "title", ScalarValue::str("hello")));
    auto child = document.put_object(ROOT, "child", ObjType::Map).value();
    EXPECT_TRUE(document.put(child, "n", ScalarValue::integer(42)));
    // The uncompressed save is used because parse cannot edit deflated columns.
    auto const good = ColumnsOfBody::parse(body_of(document.save_uncompressed()));
    // If the untouched round trip failed, every case below would be refused for the wrong reason.
    EXPECT_TRUE(Document::load(good.chunk())) << "the columns put back together must load";
    std::vector<UnvouchedCase> cases;
    auto with = [&](char const* name, char const* message, auto change) {
        // Each case edits its own copy of the good columns.
        auto parts = good;
        change(parts);
        cases.push_back({ name, message, parts.chunk() });
    };
    with("insert_column_one_value_longer", "invalid load length", [](ColumnsOfBody& parts) {
        auto& insert = parts.column(parts.ops, 0x34);
        // The expected bytes are checked first so that an encoding change fails here instead of
        // quietly building a different case.
        EXPECT_EQ(insert, (std::vector<uint8_t> { 3 }));
        // Per the case name, the column now accounts for one more value than there are ops.
        insert = { 4 };
    });
    with("key_column_with_a_value_past_the_ops", "invalid load length", [](ColumnsOfBody& parts) {
        auto& keys = parts.column(parts.ops, 0x15);
        // Appends one more key, "z", to the key column.
        write_sleb(keys, -1);
        write_length_prefixed(keys, std::vector<uint8_t> { 'z' });
    });
    with("value_column_with_raw_bytes_past_the_values", "invalid load length", [](ColumnsOfBody& parts) {
        // One raw byte beyond what the value metadata accounts for.
        parts.column(parts.ops, 0x57).push_back(0x2a);
    });
    with("change_time_column_one_value_longer", "invalid load length", [](ColumnsOfBody& parts) {
        auto& time = parts.column(parts.changes, 0x23);
        write_sleb(time, -1);
        // Appends one more time value than there are changes.
        write_sleb(time, 5);
    });
    with("null_in_the_extra_bytes_metadata", "null in non-nullable column", [](ColumnsOfBody& parts) {
        auto& meta = parts.column(parts.changes, 0x56);
        EXPECT_EQ(meta, (std::vector<uint8_t> { 3, 7 })); // three changes, empty bytes each
        meta = { 0, 3 };
    });
    with("change_column_of_an_unknown_specification", "change column of an unknown specification", [](ColumnsOfBody& parts) {
        // A change column with a spec the parsed document does not contain.
        parts.changes.emplace_back(0x61, std::vector<uint8_t> { 3, 0 });
    });
    with("make_map_op_carrying_a_value", "make-map op carrying a value", [](ColumnsOfBody& parts) {
        auto& meta = parts.column(parts.ops, 0x56);
        EXPECT_EQ(meta, (std::vector<uint8_t> { 0x7d, 0, 0x56, 0x14 }));
        // The first op in document order is the make-map "child"; its metadata is edited and a raw
        // byte 7 prepended so it now carries a value while the other ops keep theirs.
        meta = { 0x7d, 0x14, 0x56, 0x14 };
        auto& raw = parts.column(parts.ops, 0x57);
        raw.insert(raw.begin(), 7);
    });
    {
        // "a" and "b" are each deleted by a change of their own; the successor column is made
        // to name the first delete for both, one delete of ops at two keys.
        Document deleted(ActorId(std::vector<uint8_t>(16, 0xaa)));
        EXPECT_TRUE(deleted.put(ROOT, "a", ScalarValue::integer(1)));
        EXPECT_TRUE(deleted.put(ROOT, "b", ScalarValue::integer(2)));
        // One hand-built change, seq 3 starting at op 3, holds both deletes, so they get counters
        // 3 and 4; each pred names the put of its key, counters 1 and 2.
        ChangeRecord deletes;
        deletes.deps = deleted.heads();
        deletes.actor = ActorId(std::vector<uint8_t>(16, 0xaa));
        deletes.seq = 3;
        deletes.start_op = 3;
        for (auto [key, counter] : { std::pair { "a", 1u }, std::pair { "b", 2u } }) {
            ChangeOp op;
            op.key.map_key = key;
            op.action = static_cast<uint64_t>(Action::Delete);
            op.pred = { OpRef { counter, 0 } };
            deletes.ops.push_back(op);
        }
        // Applied as a change chunk so that the save records the deletes as successors of the two
        // puts.
        EXPECT_TRUE(deleted.apply_changes(write_chunk(ChunkType::Change, encode_change_body(deletes))));
        auto parts = ColumnsOfBody::parse(body_of(deleted.save_uncompressed()));
        auto& succ_counter = parts.column(parts.ops, 0x83);
        EXPECT_EQ(succ_counter, (std::vector<uint8_t> { 0x7e, 3, 1 })); // deltas 3, +1
        // Deltas 3 and +0 make both successors counter 3, so a single delete claims ops at keys a
        // and b.
        succ_counter = { 0x7e, 3, 0 };
        cases.push_back({ "one_delete_of_ops_at_two_keys", "a delete of ops at different keys", parts.chunk() });
    }
    return cases;
}

TEST(HostileInputs, DocumentsTheirHeadsDoNotVouchForAreRefused)
{
    for (auto const& c : unvouched_documents()) {
        auto loaded = Document::load(c.bytes);
        EXPECT_FALSE(loaded.has_value()) << c.name;
        if (loaded)
            continue;
        // These cases are reported as Corrupt, not as mismatching heads.
        EXPECT_EQ(loaded.error().code, ErrorCode::Corrupt) << c.name << ": " << loaded.error().message;
        EXPECT_NE(loaded.error().message.find(c.message), std::string::npos) << c.name << ": " << loaded.error().message;
    }
}

TEST(HostileInputs, AMakeMapChangeCarryingAValueIsRefused)
{
    ChangeRecord change;
    change.actor = ActorId(std::vector<uint8_t>(16, 1));
    change.seq = 1;
    change.start_op = 1;
    ChangeOp op;
    op.key.map_key = "child";
    op.action = static_cast<uint64_t>(Action::MakeMap);
    op.value = ScalarValue::integer(7);
    change.ops.push_back(op);
    // Document::load takes a change chunk here as well as a document chunk.
    auto loaded = Document::load(write_chunk(ChunkType::Change, encode_change_body(change)));
    ASSERT_FALSE(loaded.has_value());
    EXPECT_NE(loaded.error().message.find("make-map op carrying a value"), std::string::npos) << loaded.error().message;
}

struct HostileCase {
    char const* name;
    std::vector<uint8_t> bytes;
    ErrorCode code;
    char const* message;
    // Defaults apply unless a case sets its own limits.
    LoadOptions options {};
};

std::vector<HostileCase> hostile_cases()
{
    std::vector<HostileCase> cases;
    auto good = sample_document();

    auto bad_magic = good;
    bad_magic[0] = 0x86;
    cases.push_back({ "bad_magic", bad_magic, ErrorCode::Corrupt, "chunk: bad magic bytes" });

    auto bad_checksum = good;
    // Byte 5 lies inside the checksum bytes 4 to 7, so the body no longer matches it.
    bad_checksum[5] ^= 0xff;
    cases.push_back({ "wrong_checksum", bad_checksum, ErrorCode::Corrupt, "chunk: wrong checksum" });

    // Seven bytes end before the header does.
    cases.push_back({ "truncated_header", std::vector<uint8_t>(good.begin(), good.begin() + 7), ErrorCode::Corrupt, "chunk: truncated header" });
    // Dropping the last three bytes leaves the declared length longer than what remains.
    cases.push_back({ "truncated_body", std::vector<uint8_t>(good.begin(), good.end() - 3), ErrorCode::Corrupt, "exceeds the" });

    auto garbage = good;
    garbage.push_back(0x00);
    // Only the "chunk:" prefix is required for the extra byte after a complete chunk.
    cases.push_back({ "trailing_garbage", garbage, ErrorCode::Corrupt, "chunk:" });

    auto unknown_type = write_chunk(static_cast<ChunkType>(1), {});
    // The type byte at offset 8 is overwritten after write_chunk, giving type 7.
    unknown_type[8] = 7;
    cases.push_back({ "unknown_chunk_type", unknown_type, ErrorCode::Corrupt, "unknown chunk type" });

    // A changed value with a recomputed checksum: the rebuilt change no longer hashes to the head.
    {
        auto body = body_of(good);
        // std::end("hello") - 1 leaves out the literal's terminating null.
        auto it = std::search(body.begin(), body.end(), std::begin("hello"), std::end("hello") - 1);
        EXPECT_NE(it, body.end());
        *it = 'j';
        cases.push_back({ "mismatching_heads", document_chunk(body), ErrorCode::MismatchingHeads, "document: mismatching heads" });
    }

    // A header with a zero checksum and type 0, then a nine-byte LEB128 length: eight 0xff bytes
    // and 0x7f give 63 one bits, 2^63 - 1.
    cases.push_back({ "absurd_chunk_length", { 0x85, 0x6f, 0x4a, 0x83, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f }, ErrorCode::Corrupt, "declared length" });

    {
        std::vector<uint8_t> body;
        // 2^40 actors in a body holding nothing but the count; expected as TooLarge.
        write_uleb(body, uint64_t(1) << 40); // actors
        cases.push_back({ "absurd_actor_count", document_chunk(body), ErrorCode::TooLarge, "document: actors: count" });
    }
    {
        std::vector<uint8_t> body { 1 };
        // Unlike the huge count, an actor length running past the body is expected as Corrupt.
        write_uleb(body, uint64_t(1) << 50); // one actor of 2^50 bytes
        cases.push_back({ "absurd_actor_length", document_chunk(body), ErrorCode::Corrupt, "document: actors: length" });
    }
    {
        // Zero actors, zero heads, zero change columns, then one op column of spec 0x42 whose
        // length follows.
        std::vector<uint8_t> body { 0, 0, 0, 1, 0x42 };
        write_uleb(body, uint64_t(1) << 45); // column length
        cases.push_back({ "absurd_column_length", document_chunk(body), ErrorCode::Corrupt, "column length" });
    }
    {
        std::vector<uint8_t> body { 0 };
        // One million heads of 32 bytes each in a body holding only the count.
        write_uleb(body, 1000000); // heads
        cases.push_back({ "absurd_head_count", document_chunk(body), ErrorCode::TooLarge, "document: heads: count" });
    }
    {
        // An action column declaring a run of 2^62 ops in three bytes.
        auto run_of = [](std::vector<uint8_t> value) {
            std::vector<uint8_t> run;
            write_sleb(run, int64_t(1) << 62);
            run.insert(run.end(), value.begin(), value.end());
            return run;
        };
        LoadOptions options;
        // With a limit of 1000 ops, the run must be refused by its count and not by the memory it
        // would need.
        options.max_ops = 1000;
        cases.push_back({ "rle_run_of_2_62_ops",
            document_chunk(body_with_op_columns({ { 0x15, run_of({ 1, 'k' }) }, { 0x21, run_of({ 0 }) }, { 0x23, run_of({ 1 }) }, { 0x42, run_of({ 1 }) } })),
            ErrorCode::TooLarge, "more ops than the limit", options });
    }
    {
        // 65 MiB of zeros deflated to about 64 KiB: past the 64 MiB inflate budget.
        std::vector<uint8_t> zeros(65u << 20, 0);
        // Flag 8 marks the single op column as deflated.
        auto bomb = deflate_raw(zeros);
        cases.push_back({ "deflate_bomb", document_chunk(body_with_op_columns({ { 0x42 | 8, bomb } })), ErrorCode::TooLarge, "inflated data exceeds" });
    }
    {
        // Two columns of 40 MiB of zeros each: either alone is within the budget, together
        // they are not, though they are inflated side by side.
        std::vector<uint8_t> zeros(40u << 20, 0);
        auto bomb = deflate_raw(zeros);
        cases.push_back({ "deflate_bomb_in_two_columns", document_chunk(body_with_op_columns({ { 0x15 | 8, bomb }, { 0x42 | 8, bomb } })), ErrorCode::TooLarge, "inflated data exceeds" });
    }
    {
        std::vector<uint8_t> junk { 0xde, 0xad, 0xbe, 0xef, 0x01 };
        // Bytes that are not a valid raw deflate stream, flagged as deflated.
        cases.push_back({ "invalid_deflate_stream", document_chunk(body_with_op_columns({ { 0x42 | 8, junk } })), ErrorCode::Corrupt, "invalid deflate stream" });
    }
    // Spec 0x42 is declared before 0x34, so the headers are not in ascending order.
    cases.push_back({ "columns_out_of_order", document_chunk(body_with_op_columns({ { 0x42, { 0x7f, 1 } }, { 0x34, { 1 } } })), ErrorCode::Corrupt, "columns out of order" });
    {
        // Ten continuation bytes and a final 1 make eleven groups of seven bits, 77 bits, past 64.
        std::vector<uint8_t> leb(11, 0xff);
        leb.back() = 0x01;
        cases.push_back({ "leb128_overflow", document_chunk(body_with_op_columns({ { 0x42, leb } })), ErrorCode::Corrupt, "overflows 64 bits" });
    }
    {
        // One op whose key is not UTF-8.
        std::vector<uint8_t> key { 0x7f, 2, 0xc3, 0x28 };
        // 0xc3 starts a two-byte UTF-8 sequence, but 0x28 is not a continuation byte.
        cases.push_back({ "invalid_utf8_key", document_chunk(body_with_op_columns({ { 0x15, key }, { 0x21, { 0x7f, 0 } }, { 0x23, { 0x7f, 1 } }, { 0x42, { 0x7f, 1 } } })), ErrorCode::Corrupt, "invalid UTF-8" });
    }
    {
        // A change chunk depending on a change that is not there.
        Document a(ActorId(std::vector<uint8_t>(16, 1)));
        EXPECT_TRUE(a.put(ROOT, "x", ScalarValue::integer(1)));
        EXPECT_TRUE(a.put(ROOT, "x", ScalarValue::integer(2)));
        // The second change depends on the first, so loading it alone leaves its dependency
        // missing.
        cases.push_back({ "missing_dependency", a.changes().back(), ErrorCode::MissingDependency, "missing dependencies" });
    }
    {
        // A compressed change whose checksum is not that of its inflated body.
        Document a(ActorId(std::vector<uint8_t>(16, 1)));
        EXPECT_TRUE(a.put(ROOT, "x", ScalarValue::integer(1)));
        auto change = a.changes().front();
        auto deflated = deflate_raw(body_of(change));
        // Keeps the first eight bytes of the original change, the magic and checksum.
        std::vector<uint8_t> chunk(change.begin(), change.begin() + 8);
        // Flips one checksum bit, so it cannot match the inflated body.
        chunk[4] ^= 1;
        // Appends type byte 2, then the deflated length and the deflated body.
        chunk.push_back(2);
        write_uleb(chunk, deflated.size());
        chunk.insert(chunk.end(), deflated.begin(), deflated.end());
        cases.push_back({ "compressed_change_wrong_checksum", chunk, ErrorCode::Corrupt, "chunk: wrong checksum" });
    }
    return cases;
}

TEST(HostileInputs, EachIsRefusedWithItsOwnError)
{
    for (auto const& hostile : hostile_cases()) {
        auto loaded = Document::load(hostile.bytes, hostile.options);
        // ASSERT stops the loop at the first case that loads.
        ASSERT_FALSE(loaded.has_value()) << hostile.name;
        EXPECT_EQ(loaded.error().code, hostile.code) << hostile.name << ": " << loaded.error().message;
        EXPECT_NE(loaded.error().message.find(hostile.message), std::string::npos) << hostile.name << ": " << loaded.error().message;
    }
}

// A large deflated value column is inflated while the rest of the document is read and its
// changes hashed. Whatever is wrong with it, the load must report what a load reading in order
// reports: the same column left uncompressed gives that.
TEST(HostileInputs, FaultsOfALargeValueColumnReadBesideTheLoadAreReportedInOrder)
{
    // A 600 KiB text value, large enough to need a sizeable deflated column.
    std::string text(600 * 1024, ' ');
    uint32_t state = 7;
    for (auto& c : text) {
        // A fixed-seed linear congruential generator picks letters a to z from the top bits, so
        // the text is the same on every run and does not compress to almost nothing.
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>('a' + (state >> 24) % 26);
    }
    Document document(ActorId(std::vector<uint8_t>(16, 0xaa)));
    ASSERT_TRUE(document.put(ROOT, "a", ScalarValue::str("before")));
    ASSERT_TRUE(document.put(ROOT, "text", ScalarValue::str(text)));
    ASSERT_TRUE(document.put(ROOT, "z", ScalarValue::boolean(true)));
    auto const parts = ColumnsOfBody::parse(body_of(document.save_uncompressed()));

    // These specs are the value metadata and raw value columns edited in the earlier cases; 8 is
    // the deflate flag.
    constexpr uint32_t meta_spec = 0x56, raw_spec = 0x57, deflated = 8;
    auto const string_type = static_cast<uint64_t>(ValueType::String);
    // The ops in key order: "a", "text", "z".
    auto meta_of = [&](uint64_t text_length) {
        RleEncoder<uint64_t> meta;
        // The length sits above the low four type bits: "before" is 6 bytes, giving 6 << 4 |
        // string type.
        meta.append(6 << 4 | string_type);
        meta.append(text_length << 4 | string_type);
        meta.append(static_cast<uint64_t>(ValueType::True));
        auto bytes = meta.finish();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    // The raw column holds "before" followed by the text; the true value of "z" has no raw bytes.
    std::vector<uint8_t> raw(6 + text.size());
    std::memcpy(raw.data(), "before", 6);
    std::memcpy(raw.data() + 6, text.data(), text.size());
    auto chunk_with = [&](std::vector<uint8_t> const& meta, std::vector<uint8_t> const& raw_column, bool deflate) {
        auto changed = parts;
        for (auto& [spec, data] : changed.ops) {
            if (spec == meta_spec)
                data = meta;
            if (spec == raw_spec) {
                data = deflate ? deflate_raw(raw_column) : raw_column;
                // Only the raw column gets the deflate flag; the metadata stays uncompressed.
                spec |= deflate ? deflated : 0;
            }
        }
        return changed.chunk();
    };

    // The intact deflated column must load identically, changes included, so the failures below
    // come only from the edits.
    auto intact = Document::load(chunk_with(meta_of(text.size()), raw, true));
    ASSERT_TRUE(intact.has_value()) << intact.error().message;
    EXPECT_EQ(test::dump(*intact), test::dump(document));
    EXPECT_EQ(intact->changes(), document.changes());

    auto bad_text = raw;
    // 0xff never occurs in valid UTF-8.
    bad_text[6 + text.size() / 2] = 0xff;
    struct Case {
        char const* name;
        std::vector<uint8_t> meta;
        std::vector<uint8_t> const* raw;
    };
    for (auto const& c : { Case { "a length one byte longer", meta_of(text.size() + 1), &raw }, Case { "a length one byte shorter", meta_of(text.size() - 1), &raw },
             Case { "invalid UTF-8 in the text", meta_of(text.size()), &bad_text } }) {
        // The uncompressed load gives the reference error that the deflated load must repeat.
        auto in_order = Document::load(chunk_with(c.meta, *c.raw, false));
        ASSERT_FALSE(in_order.has_value()) << c.name;
        auto beside = Document::load(chunk_with(c.meta, *c.raw, true));
        ASSERT_FALSE(beside.has_value()) << c.name;
        EXPECT_EQ(beside.error().code, in_order.error().code) << c.name;
        EXPECT_EQ(beside.error().message, in_order.error().message) << c.name;
    }

    // The deflate stream itself cut short, or changed in the middle.
    auto stream = deflate_raw(raw);
    auto cut = parts;
    for (auto& [spec, data] : cut.ops) {
        if (spec == raw_spec) {
            // The last 200 bytes of the stream are cut off.
            data.assign(stream.begin(), stream.end() - 200);
            spec |= deflated;
        }
    }
    auto loaded = Document::load(cut.chunk());
    ASSERT_FALSE(loaded.has_value());
    // Only a load reading in order says what is wrong with the stream.
    EXPECT_NE(loaded.error().message.find("document: op columns: invalid deflate stream"), std::string::npos) << loaded.error().message;
    for (size_t at : { stream.size() / 3, stream.size() / 2, stream.size() - 300 }) {
        auto changed = parts;
        for (auto& [spec, data] : changed.ops) {
            if (spec == raw_spec) {
                data = stream;
                // Flips bits at a third, at half and 300 bytes before the end of the stream.
                data[at] ^= 0x24;
                spec |= deflated;
            }
        }
        auto loaded = Document::load(changed.chunk());
        ASSERT_FALSE(loaded.has_value()) << at;
        // A corrupted stream must not be reported with the mismatch message.
        EXPECT_EQ(loaded.error().message.find("does not inflate to its values"), std::string::npos) << at << ": " << loaded.error().message;
    }
}

TEST(HostileInputs, EveryTruncationOfAValidDocumentIsRefused)
{
    auto good = sample_document();
    // Every proper prefix, from one byte up to one short of the full save, must be refused.
    for (size_t length = 1; length < good.size(); ++length) {
        auto loaded = Document::load(std::span(good).first(length));
        EXPECT_FALSE(loaded.has_value()) << length;
    }
}

TEST(HostileInputs, EveryFlippedByteIsRefusedOrLoadsCleanly)
{
    auto good = sample_document();
    auto const good_body = body_of(good);
    for (size_t i = 0; i < good.size(); ++i) {
        for (uint8_t mask : { 0x01, 0x80, 0xff }) {
            auto bytes = good;
            bytes[i] ^= mask;
            (void)Document::load(bytes); // checksum catches most; the rest must fail cleanly
            // Positions inside the ten header bytes (nine fixed plus a one-byte length) or past
            // the body are skipped.
            if (i < 9 + 1 || i - 10 >= good_body.size())
                continue;
            auto body = good_body;
            // The same bit is flipped in the body, which is rewrapped with a fresh checksum so
            // that the body parser sees it.
            body[i - 10] ^= mask;
            (void)Document::load(document_chunk(body));
        }
    }
}

TEST(HostileInputs, NestingPastTheLoadLimitIsRefused)
{
    Document document(ActorId(std::vector<uint8_t>(16, 1)));
    ObjId obj = ROOT;
    // Twelve nested maps, two levels past the limit of 10 set below.
    for (int depth = 0; depth < 12; ++depth)
        obj = document.put_object(obj, "child", ObjType::Map).value();
    LoadOptions options;
    options.max_depth = 10;
    auto loaded = Document::load(document.save(), options);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().code, ErrorCode::TooLarge);
    EXPECT_NE(loaded.error().message.find("nested deeper than 10"), std::string::npos);
    // The same bound for change chunks.
    std::vector<uint8_t> changes;
    // Concatenates every change chunk into one buffer for a single load.
    for (auto const& change : document.changes())
        changes.insert(changes.end(), change.begin(), change.end());
    auto from_changes = Document::load(changes, options);
    ASSERT_FALSE(from_changes.has_value());
    EXPECT_EQ(from_changes.error().code, ErrorCode::TooLarge);
}

TEST(HostileInputs, OpCountsPastTheLimitAreRefused)
{
    Document document(ActorId(std::vector<uint8_t>(16, 1)));
    // begin and commit group the 100 puts into one change, so that change alone exceeds the 50-op
    // limit.
    ASSERT_TRUE(document.begin());
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(document.put(ROOT, "k" + std::to_string(i), ScalarValue::integer(i)));
    document.commit();
    LoadOptions options;
    options.max_ops = 50;
    auto loaded = Document::load(document.save(), options);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().code, ErrorCode::TooLarge);
    auto from_change = Document::load(document.changes().front(), options);
    ASSERT_FALSE(from_change.has_value());
    EXPECT_EQ(from_change.error().code, ErrorCode::TooLarge);
}

TEST(HostileInputs, FailedApplyLeavesTheDocumentUnchanged)
{
    Document document(ActorId(std::vector<uint8_t>(16, 1)));
    ASSERT_TRUE(document.put(ROOT, "x", ScalarValue::integer(1)));
    auto saved = document.save();
    // Eight header-like bytes with no type byte, length or body.
    std::vector<uint8_t> bad = { 0x85, 0x6f, 0x4a, 0x83, 0, 0, 0, 0 };
    ASSERT_FALSE(document.apply_changes(bad).has_value());
    // The document's saved bytes are identical after the failed apply.
    EXPECT_EQ(document.save(), saved);
}

// Inputs the fuzzer found are kept under tests/fixtures/automerge/fuzz-crashers/ and must load
// (or fail) cleanly.
TEST(HostileInputs, FuzzCrashersLoadCleanly)
{
    auto dir = test::fixtures_dir() / "fuzz-crashers";
    // The test is skipped when no crashers were recorded.
    if (!std::filesystem::exists(dir))
        GTEST_SKIP() << "no crashers recorded";
    for (auto const& entry : std::filesystem::directory_iterator(dir))
        (void)Document::load(test::read_file(entry.path()));
}

}
