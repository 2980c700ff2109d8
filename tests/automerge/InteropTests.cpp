// Documents the C++ core saves load in the reference (@automerge/automerge, pinned in
// tests/interop/package-lock.json) with the same values, concurrent values, key order and heads.

#include "automerge/Document.h"
#include "tests/automerge/Support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace automerge;
namespace fs = std::filesystem;

namespace {

// Builds a 16-byte actor id with every byte set to the argument, so each document below gets its
// own fixed actor; for example, actor(0x11) is sixteen 0x11 bytes.
ActorId actor(uint8_t byte)
{
    return ActorId(std::vector<uint8_t>(16, byte));
}

// Writes four files per document under one name, for the checking script that the test runs at the
// end: the compressed save, the uncompressed save, every change chunk back to back, and a JSON
// object whose "expected" field holds test::dump of the document.
void write_document(fs::path const& dir, std::string const& name, Document const& document)
{
    test::write_file(dir / (name + ".automerge"), document.save());
    test::write_file(dir / (name + ".nocompress"), document.save_uncompressed());
    std::vector<uint8_t> changes;
    // The chunks are concatenated in the order changes() returns them, so the file is one stream
    // of changes with no separators.
    for (auto const& change : document.changes())
        changes.insert(changes.end(), change.begin(), change.end());
    test::write_file(dir / (name + ".changes"), changes);
    auto json = nlohmann::json { { "expected", test::dump(document) } }.dump();
    // The JSON text is written as raw bytes by viewing the string's characters as uint8_t.
    test::write_file(dir / (name + ".json"), std::span(reinterpret_cast<uint8_t const*>(json.data()), json.size()));
}

// Puts one key per scalar kind at its edge, each expected to succeed: the integer and unsigned
// limits, negative zero, a double near the largest finite one, an empty key, a 300-character key,
// empty bytes, a negative counter, a negative timestamp, null, and an unknown type code with three
// bytes.
Document extremes()
{
    Document document(actor(0x11));
    EXPECT_TRUE(document.put(ROOT, "int_min", ScalarValue::integer(INT64_MIN)));
    EXPECT_TRUE(document.put(ROOT, "int_max", ScalarValue::integer(INT64_MAX)));
    EXPECT_TRUE(document.put(ROOT, "uint_max", ScalarValue::uinteger(UINT64_MAX)));
    EXPECT_TRUE(document.put(ROOT, "negative_zero", ScalarValue::f64(-0.0)));
    EXPECT_TRUE(document.put(ROOT, "huge", ScalarValue::f64(1.7e308)));
    EXPECT_TRUE(document.put(ROOT, "", ScalarValue::str("empty key")));
    EXPECT_TRUE(document.put(ROOT, std::string(300, 'k'), ScalarValue::str("long key")));
    EXPECT_TRUE(document.put(ROOT, "no_bytes", ScalarValue::bytes({})));
    EXPECT_TRUE(document.put(ROOT, "counter", ScalarValue::counter(-3)));
    EXPECT_TRUE(document.put(ROOT, "timestamp", ScalarValue::timestamp(-1000)));
    EXPECT_TRUE(document.put(ROOT, "null", ScalarValue::null()));
    EXPECT_TRUE(document.put(ROOT, "unknown", ScalarValue::unknown(12, { 1, 2, 3 })));
    return document;
}

// Nests 64 maps, each under "child" of the one before. Every map but the last gets "level" equal
// to its depth: root holds 0, and the 64th child is empty because the loop ends right after making
// it.
Document deep()
{
    Document document(actor(0x22));
    ObjId obj = ROOT;
    for (int depth = 0; depth < 64; ++depth) {
        EXPECT_TRUE(document.put(obj, "level", ScalarValue::integer(depth)));
        // value() requires put_object to have succeeded; the new map becomes the target of the
        // next pass.
        obj = document.put_object(obj, "child", ObjType::Map).value();
    }
    return document;
}

// Makes 3000 committed transactions, each with its own time (1700000000 + i) and one put into
// "entries".
Document large()
{
    Document document(actor(0x33));
    auto entries = document.put_object(ROOT, "entries", ObjType::Map).value();
    for (int i = 0; i < 3000; ++i) {
        CommitOptions options;
        options.time = 1700000000 + i;
        EXPECT_TRUE(document.begin());
        // The key number is i*7919 mod 10007; 10007 is prime and 7919 is not a multiple of it, so
        // the 3000 keys all differ and do not follow insertion order. For i = 2 the key is
        // "video5831", since 15838 - 10007 = 5831, and the value is {"present":true,"n":4}.
        // "present" is false only when i is a multiple of 3.
        EXPECT_TRUE(document.put(entries, "video" + std::to_string(i * 7919 % 10007), ScalarValue::str("{\"present\":" + std::string(i % 3 ? "true" : "false") + ",\"n\":" + std::to_string(i * i) + "}")));
        document.commit(options);
    }
    return document;
}

// A value column whose segments deflate in different ways: records that repeat their field
// names, then a long text of a small alphabet and random bytes, which are coded without matching
// and stored. The column is over 1 MiB, so its pieces are deflated on the helper threads.
Document mixed_columns()
{
    Document document(actor(0x66));
    uint32_t state = 7;
    // A 32-bit linear congruential step that wraps mod 2^32 and returns the top 8 bits (0..255).
    // It is seeded with 7, so the text and the bytes are the same on every run.
    auto random = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 24;
    };
    for (int i = 0; i < 2000; ++i)
        EXPECT_TRUE(document.put(ROOT, "entry" + std::to_string(i), ScalarValue::str("{\"present\":true,\"watched_at_ms\":" + std::to_string(1700000000000 + i * 977) + "}")));
    std::string text;
    for (int i = 0; i < 300000; ++i)
        text.push_back(static_cast<char>('A' + random() % 26));
    EXPECT_TRUE(document.put(ROOT, "text", ScalarValue::str(text)));
    ScalarValue::Bytes bytes;
    for (int i = 0; i < 800000; ++i)
        bytes.push_back(static_cast<uint8_t>(random()));
    EXPECT_TRUE(document.put(ROOT, "zz_bytes", ScalarValue::bytes(bytes)));
    return document;
}

// Three actors first share "base". Then each one, in its own transaction with time 5, writes
// "shared" and a new "child" map whose "owner" is the first two hex digits of its actor ("aa",
// "bb", "0c"). Merging b and c into a leaves three concurrent values for "shared" and three
// concurrent "child" maps.
Document concurrent()
{
    Document a(actor(0xaa)), b(actor(0xbb)), c(actor(0x0c));
    EXPECT_TRUE(a.put(ROOT, "base", ScalarValue::integer(0)));
    EXPECT_TRUE(b.merge(a));
    EXPECT_TRUE(c.merge(a));
    for (auto* document : { &a, &b, &c }) {
        EXPECT_TRUE(document->begin());
        EXPECT_TRUE(document->put(ROOT, "shared", ScalarValue::str(document->actor_id().to_hex().substr(0, 2))));
        auto child = document->put_object(ROOT, "child", ObjType::Map).value();
        EXPECT_TRUE(document->put(child, "owner", ScalarValue::str(document->actor_id().to_hex().substr(0, 2))));
        CommitOptions options;
        options.time = 5;
        document->commit(options);
    }
    EXPECT_TRUE(a.merge(b));
    EXPECT_TRUE(a.merge(c));
    return a;
}

Document rolled_back()
{
    Document document(actor(0x44));
    EXPECT_TRUE(document.put(ROOT, "kept", ScalarValue::boolean(true)));
    EXPECT_TRUE(document.begin());
    EXPECT_TRUE(document.put(ROOT, "dropped", ScalarValue::boolean(true)));
    // The rollback discards the open transaction, so "dropped" must be absent from every saved
    // form while "kept" and "after" remain.
    document.rollback();
    EXPECT_TRUE(document.put(ROOT, "after", ScalarValue::integer(2)));
    return document;
}

// A temporary folder named by the process id. Any folder left from an earlier process with the
// same pid is removed before it is created again, and the destructor removes it with everything
// written into it.
class Scratch {
public:
    Scratch()
    {
        auto base = fs::temp_directory_path() / ("automerge-interop-" + std::to_string(getpid()));
        fs::remove_all(base);
        fs::create_directories(base);
        m_path = base;
    }
    ~Scratch() { fs::remove_all(m_path); }
    fs::path const& path() const { return m_path; }

private:
    fs::path m_path;
};

TEST(Interop, ReferenceLoadsWhatCppSaves)
{
    Scratch scratch;
    write_document(scratch.path(), "cpp_extremes", extremes());
    write_document(scratch.path(), "cpp_deep", deep());
    write_document(scratch.path(), "cpp_large", large());
    write_document(scratch.path(), "cpp_concurrent", concurrent());
    write_document(scratch.path(), "cpp_mixed_columns", mixed_columns());
    write_document(scratch.path(), "cpp_rolled_back", rolled_back());
    write_document(scratch.path(), "cpp_empty", Document(actor(0x55)));
    // The fixture scripts, replayed in C++.
    for (auto const* name : { "maps_and_scalars", "concurrent_values", "history_300", "big_change" }) {
        auto bytes = test::read_file(test::fixtures_dir() / (std::string(name) + ".json"));
        auto fixture = nlohmann::json::parse(bytes.begin(), bytes.end());
        std::string error;
        // run_script returns documents by name; the fixture's "save" entry names the one that is
        // written, and a non-empty error stops the test.
        auto documents = test::run_script(fixture.at("script"), error);
        ASSERT_EQ(error, "");
        write_document(scratch.path(), std::string("script_") + name, documents.at(fixture.at("script").at("save").get<std::string>()));
    }
    auto script = test::source_dir() / "tests" / "interop" / "automerge" / "check-cpp-documents.cjs";
    // std::system runs this through the shell. The script's exit status is the only result
    // checked, and 0 means it found every file as expected.
    auto command = "node '" + script.string() + "' '" + scratch.path().string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}
