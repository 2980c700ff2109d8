#include "automerge/storage/Change.h"
#include "automerge/storage/Compression.h"
#include "automerge/storage/Leb128.h"
#include "automerge/storage/Reader.h"
#include "automerge/storage/Sha256.h"
#include "automerge/storage/columns/Cursors.h"
#include "automerge/storage/columns/Encoders.h"
#include "automerge/storage/columns/OpColumns.h"
#include "automerge/storage/columns/RawColumns.h"
#include "tests/automerge/Support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

using namespace automerge;
using namespace automerge::storage;

TEST(Sha256, AcceleratedMatchesPortableAtEveryLength)
{
    std::vector<uint8_t> data(700);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 131 + 7);
    for (size_t length = 0; length < data.size(); ++length) {
        for (size_t split : { size_t(0), length / 3, length }) {
            uint8_t fast[32], portable[32];
            auto first = std::span(data).first(split);
            auto second = std::span(data).subspan(split, length - split);
            sha256_two_parts(first, second, fast);
            sha256_portable(first, second, portable);
            ASSERT_EQ(test::hex(fast), test::hex(portable)) << length << " " << split;
        }
    }
}

TEST(Sha256, BytesGivenInRunsOfAnySizeHashAsOne)
{
    std::vector<uint8_t> data(3000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 167 + 3);
    uint8_t whole[32];
    sha256_portable(data, {}, whole);
    for (size_t run : { 1, 7, 63, 64, 65, 130, 1000 }) {
        Sha256 hash;
        for (size_t at = 0; at < data.size(); at += run)
            hash.update(std::span(data).subspan(at, std::min(run, data.size() - at)));
        uint8_t out[32];
        hash.finish(out);
        EXPECT_TRUE(std::equal(out, out + 32, whole)) << "runs of " << run;
    }
}

TEST(Utf8, OneSequencePlacedAnywhereInLongAsciiText)
{
    // The check skips ASCII eight and 64 bytes at a time: a sequence at or across the edge of a
    // word or a block must be judged as it is on its own.
    struct Case {
        char const* name;
        std::vector<uint8_t> sequence;
        bool valid;
    };
    std::vector<Case> const cases {
        { "two bytes", { 0xc3, 0xa9 }, true },
        { "four bytes", { 0xf0, 0x9f, 0x8e, 0xac }, true },
        { "lone continuation", { 0x80 }, false },
        { "surrogate", { 0xed, 0xa0, 0x80 }, false },
        { "overlong", { 0xc0, 0xaf }, false },
        { "cut short", { 0xe2, 0x82 }, false },
        { "past the last code point", { 0xf4, 0x90, 0x80, 0x80 }, false },
    };
    for (auto const& c : cases) {
        for (size_t at : { 0, 7, 8, 63, 64, 71, 72, 127, 130, 199 }) {
            std::vector<uint8_t> text(200, 'a');
            if (at + c.sequence.size() > text.size())
                text.resize(at + c.sequence.size(), 'a');
            std::copy(c.sequence.begin(), c.sequence.end(), text.begin() + static_cast<std::ptrdiff_t>(at));
            EXPECT_EQ(is_valid_utf8(text), c.valid) << c.name << " at " << at;
            // The same, ending right after the sequence: a cut-short one is at the very end.
            text.resize(at + c.sequence.size());
            EXPECT_EQ(is_valid_utf8(text), c.valid) << c.name << " at the end, at " << at;
        }
    }
}

TEST(Leb128, RoundTripsExtremes)
{
    for (int64_t value : { INT64_MIN, int64_t(-65), int64_t(-64), int64_t(-1), int64_t(0), int64_t(63), int64_t(64), INT64_MAX }) {
        std::vector<uint8_t> bytes;
        write_sleb(bytes, value);
        Reader reader(bytes);
        EXPECT_EQ(reader.sleb("test").value(), value);
        EXPECT_TRUE(reader.at_end());
    }
    for (uint64_t value : { uint64_t(0), uint64_t(127), uint64_t(128), UINT64_MAX }) {
        std::vector<uint8_t> bytes;
        write_uleb(bytes, value);
        Reader reader(bytes);
        EXPECT_EQ(reader.uleb("test").value(), value);
    }
}

TEST(RleEncoder, WritesRunsLiteralsAndNullsAsTheReference)
{
    struct Case {
        std::vector<std::optional<uint64_t>> values;
        std::string hex;
    };
    std::vector<Case> cases {
        { {}, "" },
        { { std::nullopt, std::nullopt }, "" },
        { { 5 }, "7f05" },
        { { 5, 5, 5 }, "0305" },
        { { 1, 2, 3 }, "7d010203" },
        { { 1, 2, 2 }, "7f010202" },
        { { std::nullopt, std::nullopt, 7 }, "00027f07" },
        { { 7, std::nullopt }, "7f070001" },
        { { 1, 1, std::nullopt, 2, 3 }, "020100017e0203" },
    };
    for (auto const& c : cases) {
        RleEncoder<uint64_t> encoder;
        for (auto const& value : c.values)
            encoder.append(value);
        auto encoded = encoder.finish();
        EXPECT_EQ(test::hex(encoded), c.hex);
        // And back.
        Fault fault;
        RleCursor<uint64_t> cursor(encoded, "test", fault);
        std::vector<std::optional<uint64_t>> decoded;
        while (cursor.more()) {
            uint64_t value = 0;
            decoded.push_back(cursor.next(value) ? std::optional(value) : std::nullopt);
        }
        EXPECT_FALSE(fault);
        // A column that ends in nulls only writes them when values came first.
        auto expected = c.values;
        bool only_nulls = std::ranges::all_of(expected, [](auto const& v) { return !v; });
        if (only_nulls)
            expected.clear();
        EXPECT_EQ(decoded, expected) << c.hex;
    }
}

// A change of one op is written directly; the bytes must be those of the column encoders for
// every shape of op, including the ones it hands to them (element keys, several preds).
TEST(ChangeEncoder, SingleOpBodyMatchesTheColumnEncoders)
{
    ChangeHash dep;
    dep.bytes.fill(0x5a);
    std::vector<ActorId> others { ActorId(std::vector<uint8_t>(16, 0x11)) };
    std::vector<uint8_t> actor(16, 0xcc);
    std::vector<uint8_t> extra { 1, 2, 3 };
    std::string long_key(200, 'k');
    OpKey element_key;
    element_key.element = OpRef { 7, 1 };
    std::vector<OpRef> no_preds;
    std::vector<OpRef> one_pred { { 300, 1 } };
    std::vector<OpRef> two_preds { { 3, 0 }, { 3, 1 } };
    std::vector<ScalarValue> values {
        ScalarValue::null(), ScalarValue::boolean(true), ScalarValue::boolean(false), ScalarValue::integer(-70000),
        ScalarValue::uinteger(1ull << 40), ScalarValue::f64(-0.5), ScalarValue::str("{\"present\":true}"), ScalarValue::bytes({ 0, 255 }),
        ScalarValue::counter(5), ScalarValue::timestamp(1700000000000), ScalarValue::unknown(12, { 9 }),
    };
    ChangeEncoder single;
    ChangeEncoder general;
    std::vector<uint8_t> expected;
    std::vector<uint8_t> actual;
    size_t cases = 0;
    for (auto const& value : values) {
        for (auto const* pred : { &no_preds, &one_pred, &two_preds }) {
            for (int shape = 0; shape < 5; ++shape) {
                ChangeOpView op;
                uint8_t scratch[10];
                op.value = raw_value(value, scratch);
                op.pred = *pred;
                op.action = value.is_null() ? 3 : 1;
                op.key = shape == 1 ? std::string_view() : shape == 2 ? std::string_view(long_key) : std::string_view("video000001");
                if (shape >= 2)
                    op.obj = OpRef { 1ull << 33, 1 };
                if (shape == 3)
                    op.insert = true;
                if (shape == 4)
                    op.element_key = &element_key;
                ChangeHeader header;
                header.deps = std::span(&dep, shape % 2);
                header.actor = actor;
                header.seq = 12;
                header.start_op = 400;
                header.time = -3 + shape;
                if (shape == 2)
                    header.message = "a message";
                header.other_actors = others;
                if (shape == 3)
                    header.extra = extra;
                general.add(op);
                expected.clear();
                actual.clear();
                general.finish_into(header, expected);
                single.encode_single_into(header, op, actual);
                ASSERT_EQ(test::hex(actual), test::hex(expected)) << value.debug_text() << " preds " << pred->size() << " shape " << shape;
                ++cases;
            }
        }
    }
    EXPECT_EQ(cases, values.size() * 15);
}

TEST(BooleanEncoder, AlternatesRunsStartingWithFalse)
{
    BooleanEncoder encoder;
    for (bool value : { true, true, false, true })
        encoder.append(value);
    EXPECT_EQ(test::hex(encoder.finish()), "00020101");
}

// Large columns are deflated in segments, each with matching or with Huffman codes alone as
// its bytes call for; the stream must stay one valid stream across every switch, and each kind
// of segment must still shrink as far as its kind allows.
TEST(Deflate, SegmentsOfEveryKindRoundTripInOneStream)
{
    uint32_t state = 23;
    auto random = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<uint8_t>(state >> 24);
    };
    auto records = [&](std::vector<uint8_t>& out, size_t size) {
        for (size_t i = 0; out.size() < size; ++i) {
            auto text = "{\"present\":true,\"watched_at_ms\":" + std::to_string(1700000000000 + i * 977) + "}";
            out.insert(out.end(), text.begin(), text.end());
        }
    };
    auto bytes = [&](std::vector<uint8_t>& out, size_t size) {
        while (out.size() < size)
            out.push_back(random());
    };
    auto small_alphabet = [&](std::vector<uint8_t>& out, size_t size) {
        while (out.size() < size)
            out.push_back(static_cast<uint8_t>('A' + random() % 32));
    };
    std::vector<uint8_t> mixed;
    records(mixed, 100000);
    bytes(mixed, 230000);
    records(mixed, 300000);
    small_alphabet(mixed, 500000);
    records(mixed, 500001);
    std::vector<uint8_t> only_random, only_text, only_records;
    bytes(only_random, 300000);
    small_alphabet(only_text, 300000);
    records(only_records, 300000);
    // The largest deflated size each may have: random bytes in stored blocks, about 5 bits a letter,
    // records to a fraction, the mix to what its parts allow.
    std::tuple<char const*, std::vector<uint8_t> const*, size_t> cases[] = {
        { "mixed", &mixed, mixed.size() * 7 / 10 },
        { "random bytes", &only_random, only_random.size() + only_random.size() / 1000 + 64 },
        { "small alphabet", &only_text, only_text.size() * 5 / 8 + only_text.size() / 100 },
        { "records", &only_records, only_records.size() / 4 },
    };
    for (auto const& [name, data, bound] : cases) {
        auto deflated = deflate_raw(*data);
        EXPECT_LE(deflated.size(), bound) << name;
        size_t budget = data->size();
        auto inflated = inflate_raw(deflated, budget, "test");
        ASSERT_TRUE(inflated) << name << ": " << inflated.error().message;
        EXPECT_TRUE(*inflated == *data) << name;
    }
}

// Large columns are deflated in pieces that a thread remembers. Deflating a column edited in
// one place must give what a thread that remembers nothing gives for it, so a save's bytes
// never depend on what was saved before it.
TEST(Deflate, RememberedPiecesGiveTheBytesOfAFreshDeflate)
{
    auto records = [](size_t count, size_t skip) {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < count; ++i) {
            if (i == skip)
                continue;
            auto text = "{\"present\":true,\"watched_at_ms\":" + std::to_string(1700000000000 + i * 977) + ",\"id\":\"video" + std::to_string(i) + "\"}";
            out.insert(out.end(), text.begin(), text.end());
        }
        return out;
    };
    auto fresh = [](std::vector<uint8_t> const& data) {
        std::vector<uint8_t> out;
        std::thread([&] { out = deflate_raw(data); }).join();
        return out;
    };
    auto original = records(4000, SIZE_MAX);
    std::vector<std::vector<uint8_t>> edits { original, records(4000, 1717), records(4001, SIZE_MAX), records(4000, 0) };
    auto& grown = edits.emplace_back(original);
    grown.insert(grown.begin() + 100000, { 'x', 'y', 'z' });
    // Around the smallest pieced column, and a column of small pieces edited in its middle.
    for (size_t size : { size_t(8191), size_t(8192), size_t(16384) })
        edits.push_back(std::vector<uint8_t>(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(size)));
    auto& small_edited = edits.emplace_back(original.begin(), original.begin() + 60000);
    small_edited[30000] = 'X';
    (void)deflate_raw(original);
    (void)deflate_raw(std::span(original).first(60000));
    for (size_t i = 0; i < edits.size(); ++i) {
        auto const& data = edits[i];
        auto deflated = deflate_raw(data);
        EXPECT_EQ(deflated, fresh(data)) << "edit " << i;
        EXPECT_LE(deflated.size(), data.size() / 4) << "edit " << i;
        size_t budget = data.size();
        auto inflated = inflate_raw(deflated, budget, "test");
        ASSERT_TRUE(inflated) << "edit " << i << ": " << inflated.error().message;
        EXPECT_TRUE(*inflated == data) << "edit " << i;
    }
}

// A column of small pieces is deflated with the help of the version of it deflated last: the
// pieces before and after an edit are taken from that version. Every edit, one after another on
// one thread, must give the bytes of a thread that remembers nothing.
TEST(Deflate, EditedColumnsOfSmallPiecesGiveTheBytesOfAFreshDeflate)
{
    // Keys as a library's key column holds them: a length, then the key.
    auto keys = [](size_t count, size_t first) {
        std::vector<uint8_t> out;
        for (size_t i = first; i < first + count; ++i) {
            auto key = "bench-video-" + std::to_string(100000 + i * 7);
            out.push_back(static_cast<uint8_t>(key.size()));
            out.insert(out.end(), key.begin(), key.end());
        }
        return out;
    };
    auto base = keys(2400, 0);
    auto edited = [&](auto edit) {
        auto copy = base;
        edit(copy);
        return copy;
    };
    auto insert_at = [](size_t at, std::string const& text) {
        return [=](std::vector<uint8_t>& bytes) { bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), text.begin(), text.end()); };
    };
    auto erase_at = [](size_t at, size_t count) {
        return [=](std::vector<uint8_t>& bytes) { bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + count)); };
    };
    std::vector<std::pair<char const*, std::vector<uint8_t>>> steps {
        { "base", base },
        { "the same again", base },
        { "a key inserted near the start", edited(insert_at(40, "\x10" "bench-video-0000")) },
        { "another key near the start", edited(insert_at(57, "\x10" "bench-video-0001")) },
        { "a key removed in the middle", edited(erase_at(20000, 19)) },
        { "a byte changed near the end", edited([&](auto& bytes) { bytes[bytes.size() - 30] ^= 1; }) },
        { "bytes appended", edited([&](auto& bytes) { bytes.insert(bytes.end(), { 'a', 'b', 'c' }); }) },
        { "the end cut off", edited([&](auto& bytes) { bytes.resize(bytes.size() - 1000); }) },
        { "two edits far apart", edited([&](auto& bytes) { bytes[100] = 'x'; bytes[40000] = 'y'; }) },
        { "a key inserted at the very start", edited(insert_at(0, "\x03" "abc")) },
        { "an unrelated column", keys(2000, 50000) },
        { "the base once more", base },
        { "the smallest pieced column", std::vector<uint8_t>(base.begin(), base.begin() + 8192) },
        { "that column one byte longer", std::vector<uint8_t>(base.begin(), base.begin() + 8193) },
    };
    auto fresh = [](std::vector<uint8_t> const& data) {
        std::vector<uint8_t> out;
        std::thread([&] { out = deflate_raw(data); }).join();
        return out;
    };
    for (auto const& [name, data] : steps) {
        ASSERT_LT(data.size(), size_t(64 * 1024)) << name;
        auto deflated = deflate_raw(data);
        EXPECT_EQ(deflated, fresh(data)) << name;
        size_t budget = data.size();
        auto inflated = inflate_raw(deflated, budget, "test");
        ASSERT_TRUE(inflated) << name << ": " << inflated.error().message;
        EXPECT_TRUE(*inflated == data) << name;
    }
}

// Columns of 1 MiB and more are deflated piece by piece on helper threads shared by every
// caller. Several threads saving at once, each from its own memory of pieces or from none, must
// all get the bytes of a thread that deflates the column alone.
TEST(Deflate, LargeColumnsGiveTheSameBytesWhateverDeflatesBesideThem)
{
    uint32_t state = 41;
    auto random = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<uint8_t>(state >> 24);
    };
    auto records = [](std::vector<uint8_t>& out, size_t size, size_t seed) {
        for (size_t i = 0; out.size() < size; ++i) {
            auto text = "{\"present\":true,\"watched_at_ms\":" + std::to_string(1700000000000 + (i + seed) * 977) + "}";
            out.insert(out.end(), text.begin(), text.end());
        }
    };
    std::vector<std::vector<uint8_t>> columns(3);
    records(columns[0], 1300000, 0);
    records(columns[1], 600000, 7);
    while (columns[1].size() < 1700000)
        columns[1].push_back(random());
    records(columns[2], 5u << 20, 3); // larger than a thread's memory of pieces
    std::vector<std::vector<uint8_t>> alone;
    for (auto const& column : columns)
        std::thread([&] { alone.push_back(deflate_raw(column)); }).join();
    std::vector<std::vector<std::vector<uint8_t>>> results(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t) {
        threads.emplace_back([&, t] {
            // Each thread in its own order, every column twice (the second from its memory).
            for (size_t round = 0; round < 2 * columns.size(); ++round)
                results[t].push_back(deflate_raw(columns[(round + t) % columns.size()]));
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (size_t t = 0; t < results.size(); ++t) {
        for (size_t round = 0; round < results[t].size(); ++round)
            EXPECT_TRUE(results[t][round] == alone[(round + t) % columns.size()]) << "thread " << t << " round " << round;
    }
    for (size_t i = 0; i < columns.size(); ++i) {
        size_t budget = columns[i].size();
        auto inflated = inflate_raw(alone[i], budget, "test");
        ASSERT_TRUE(inflated) << i << ": " << inflated.error().message;
        EXPECT_TRUE(*inflated == columns[i]) << i;
    }
}

TEST(Inflate, RoundTripsAndStopsExactlyAtTheBudget)
{
    // Sizes around the output's growth steps, and one that deflates to almost nothing.
    for (size_t size : { size_t(0), size_t(1), size_t(16383), size_t(16384), size_t(16385), size_t(200000) }) {
        std::vector<uint8_t> data(size);
        for (size_t i = 0; i < size; ++i)
            data[i] = static_cast<uint8_t>((i * 7919) >> 5);
        auto deflated = deflate_raw(data);
        size_t budget = size;
        auto inflated = inflate_raw(deflated, budget, "test");
        ASSERT_TRUE(inflated) << size << ": " << inflated.error().message;
        EXPECT_EQ(*inflated, data) << size;
        EXPECT_EQ(budget, 0u) << size;
        if (size == 0)
            continue;
        size_t short_budget = size - 1;
        auto refused = inflate_raw(deflated, short_budget, "test");
        ASSERT_FALSE(refused) << size;
        EXPECT_EQ(refused.error().code, ErrorCode::TooLarge) << size;
    }
}

// A decoder that passes over the first rows must then read the rest exactly as one that read
// them all: every kind of run (repeats, literals, nulls) in every column, values of each type
// (a number in a longer form than its shortest among them), and groups of 0 to 2 ids.
TEST(OpColumns, SkippingRowsLeavesTheDecoderWhereReadingThemWould)
{
    constexpr uint64_t rows = 240;
    std::vector<std::string> keys;
    for (uint64_t i = 0; i < rows; ++i)
        keys.push_back(i % 40 < 20 ? "same" : "k" + std::to_string(i));
    std::vector<std::vector<uint8_t>> value_bytes = { {}, {}, {}, { 0xe5, 0x8e, 0x26 }, { 0x7f }, { 0, 0, 0, 0, 0, 0, 0xf0, 0x3f }, { 'h', 'i' },
        { 0xff, 0x00 }, { 0x05 }, { 0x81, 0x00 } };
    uint8_t const value_types[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 3 };

    OpColumnsEncoder encoder;
    for (uint64_t i = 0; i < rows; ++i) {
        OpColumnsRow row;
        if (i >= 50)
            row.obj = OpRef { i / 30 + 1, static_cast<uint32_t>(i % 3) };
        if (i % 11 == 5)
            row.element = OpRef { i % 22 == 5 ? 0 : i, static_cast<uint32_t>(i % 2) };
        else
            row.map_key = keys[i];
        row.id = OpRef { i + 1 + (i > 100 ? 7 : 0), static_cast<uint32_t>(i % 5 == 0 ? 1 : 0) };
        row.insert = i % 7 == 0 || (i > 120 && i < 140);
        row.action = i % 4 == 0 ? 0 : 1;
        size_t kind = i < 30 ? 1 : i % value_bytes.size();
        std::vector<OpRef> group;
        for (uint64_t g = 0; g < i % 3; ++g)
            group.push_back(OpRef { i + 300 + g, static_cast<uint32_t>(g) });
        encoder.add(row, RawValue { value_types[kind], value_bytes[kind] }, group);
    }
    ColumnWriter writer;
    encoder.write_to(writer, succ_columns);
    std::vector<uint8_t> block;
    writer.write(block);
    Reader reader(block);
    auto columns = RawColumns::parse_header(reader, "ops").value();
    size_t budget = 1 << 20;
    ASSERT_TRUE(columns.take_data(reader, budget));

    struct Read {
        OpColumnsRow row;
        uint8_t type;
        std::vector<uint8_t> value;
        std::vector<OpRef> group;
        bool operator==(Read const& other) const
        {
            return row.obj == other.row.obj && row.id == other.row.id && row.map_key == other.row.map_key && row.element == other.row.element
                && row.insert == other.row.insert && row.action == other.row.action && type == other.type && value == other.value && group == other.group;
        }
    };
    auto read_from = [&](uint64_t skipped) {
        OpColumnsDecoder decoder(columns, succ_columns, "document");
        EXPECT_TRUE(decoder.skip_rows(skipped));
        std::vector<Read> read;
        OpColumnsRow row;
        RawValue value;
        uint8_t scratch[10];
        uint64_t group_size = 0;
        while (decoder.next_raw(row, value, scratch, group_size, 5).value()) {
            Read one { row, value.type, std::vector<uint8_t>(value.bytes.begin(), value.bytes.end()), {} };
            for (uint64_t g = 0; g < group_size; ++g)
                one.group.push_back(decoder.next_group_entry(5).value());
            read.push_back(one);
        }
        EXPECT_TRUE(decoder.expect_exhausted()) << "after skipping " << skipped;
        return read;
    };
    auto all = read_from(0);
    ASSERT_EQ(all.size(), rows);
    EXPECT_EQ(all[39].value, (std::vector<uint8_t> { 0x01 })) << "the long number comes back in its shortest form";
    for (uint64_t skipped = 1; skipped <= rows; ++skipped) {
        auto rest = read_from(skipped);
        ASSERT_EQ(rest.size(), rows - skipped);
        for (size_t i = 0; i < rest.size(); ++i)
            ASSERT_TRUE(rest[i] == all[skipped + i]) << "row " << skipped + i << " after skipping " << skipped;
    }
}
