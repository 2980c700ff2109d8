/*
 * Tests loading and saving of the peer store as a JSON file under a fresh temporary directory.
 * Each test either writes raw text or saves records at the store path, then reads the file back
 * through PeerStore::load and compares the records or the error's displayed text. Helpers build
 * record and whole-file JSON by string concatenation, so malformed or oversized inputs can be
 * shaped byte for byte. The checks cover round trips, file and directory permissions, the exact
 * written form, defaults for absent fields, structural and size bounds, non-regular files and how
 * the store path follows the environment.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "src/sync/PeerStore.h"
#include "tests/sync/TestSupport.h"

#include <cstdlib>
#include <fstream>

using namespace vexa::sync;
using namespace vexa::sync::test;

namespace {

// Each test gets its own directory from mkdtemp, and TearDown removes it with everything inside,
// so no test sees another's files.
class PeerStoreFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the six X characters in place, so the pattern has to be a writable
        // array rather than a string literal.
        char pattern[] = "/tmp/vexa-peers-XXXXXX";
        m_root = ::mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    // The store sits two directories below the root, so a save has to create missing parents. Its
    // last two components are the ones peer_store_path appends to the state directory.
    std::filesystem::path path() const { return m_root / "state" / "kaso-vexa" / "grayjay-peers.json"; }
    // Writes bytes straight to the store path without going through PeerStore, so malformed or
    // hostile text reaches load unchanged.
    void write(std::string const& text)
    {
        std::filesystem::create_directories(path().parent_path());
        std::ofstream(path(), std::ios::binary) << text;
    }
    // Reduces load's result to one string, "ok" or the error's display text, so each table case
    // compares a single value.
    std::string load_error()
    {
        auto loaded = PeerStore::load(path());
        return loaded ? std::string("ok") : loaded.error().display();
    }

    std::filesystem::path m_root;
};

// The id also serves as the descriptor's public key. substr clamps its count, so an id shorter
// than eight characters such as "KEY" goes into the name whole. pending_approval is set so the
// round trip covers a non-default flag.
PeerRecord sample_record(std::string id)
{
    PeerRecord record;
    record.id = id;
    record.name = "Grayjay " + id.substr(0, 8);
    record.descriptor = { id, { "192.168.1.20", "phone.local" }, 12315 };
    record.approved_at = 1'700'000'000;
    record.pending_approval = true;
    return record;
}

// Builds a minimal record that has every required field. The defaults let a case vary only the id,
// the name or the address list, and the list is spliced in as raw JSON text.
std::string record_json(std::string const& id, std::string const& name = "n", std::string const& addresses = R"(["a"])")
{
    return R"({"id":")" + id + R"(","name":")" + name + R"(","descriptor":{"public_key":"k","addresses":)" + addresses
        + R"(,"port":1},"approved_at":5})";
}

// Joins the records with commas inside a peers array. The version parameter lets a case write a
// version other than 1.
std::string file_of(std::vector<std::string> const& records, int version = 1)
{
    std::string peers;
    for (auto const& record : records)
        peers += (peers.empty() ? "" : ",") + record;
    return "{\"version\":" + std::to_string(version) + ",\"peers\":[" + peers + "]}";
}

}

TEST_F(PeerStoreFiles, MissingFileIsEmptyAndFirstSaveIsPrivate)
{
    // A store file that does not exist loads as an empty list, not as an error.
    EXPECT_TRUE(PeerStore::load(path()).value().empty());
    std::vector<PeerRecord> records { sample_record("AAAABBBBCCCC"), sample_record("ZZZZYYYY") };
    // Only the second record sets the optional fields, so one round trip covers both absent and
    // present values.
    records[1].revoked_at = 1'700'000'100;
    records[1].last_sync_at = 1'700'000'050;
    records[1].last_error = "transport error: io: refused";
    ASSERT_TRUE(PeerStore::save(path(), records).has_value());
    EXPECT_EQ(PeerStore::load(path()).value(), records);

    struct stat file {};
    struct stat directory {};
    ::stat(path().c_str(), &file);
    ::stat(path().parent_path().c_str(), &directory);
    // Masking with 0777 drops the file-type bits, leaving only the permission bits to compare.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(directory.st_mode & 0777, 0700u);
    // Nothing but the store is left in the directory.
    std::size_t entries = 0;
    for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator(path().parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST_F(PeerStoreFiles, WrittenForm)
{
    PeerRecord record = sample_record("KEY");
    record.descriptor.addresses = { "h" };
    ASSERT_TRUE(PeerStore::save(path(), std::vector { record }).has_value());
    // Fields come out in a fixed order with two-space indentation, and unset optional fields are
    // written as null rather than left out.
    EXPECT_EQ(read_text_file(path()), R"({
  "version": 1,
  "peers": [
    {
      "id": "KEY",
      "name": "Grayjay KEY",
      "descriptor": {
        "public_key": "KEY",
        "addresses": [
          "h"
        ],
        "port": 12315
      },
      "approved_at": 1700000000,
      "pending_approval": true,
      "revoked_at": null,
      "last_sync_at": null,
      "last_error": null
    }
  ]
})");
}

TEST_F(PeerStoreFiles, DefaultsAndUnknownKeys)
{
    // The keys are out of order and include unknown ones, and pending_approval and revoked_at are
    // absent, so this checks order independence and defaults together.
    write(R"({"peers":[{"extra":1,"approved_at":9,"descriptor":{"port":0,"addresses":["a"],"public_key":"k"},"name":"n","id":"i"}],"version":1,"more":[]})");
    auto records = PeerStore::load(path()).value();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0].pending_approval);
    EXPECT_FALSE(records[0].revoked_at.has_value());
    EXPECT_EQ(records[0].descriptor.port, 0);
    ASSERT_TRUE(PeerStore::save(path(), records).has_value());
    // Unknown keys are not carried through a load followed by a save.
    EXPECT_EQ(read_text_file(path()).find("extra"), std::string::npos);
}

TEST_F(PeerStoreFiles, HostileFileTable)
{
    std::string const bounds = "peer store error: peer store exceeds its structural bounds";
    // Sixty-five records are refused, as are a 257-byte id or name, nine addresses, an empty
    // address and a 256-byte address. A 256-byte id and name still load, so addresses have a
    // tighter length bound.
    std::vector<std::string> sixty_five(65, record_json("i"));
    struct Case {
        char const* name;
        std::string text;
        std::string error;
    };
    std::vector<Case> const cases = {
        { "version 2", file_of({}, 2), "peer store error: unsupported peer store version" },
        { "65 records", file_of(sixty_five), bounds },
        { "long id", file_of({ record_json(std::string(257, 'i')) }), bounds },
        { "long name", file_of({ record_json("i", std::string(257, 'n')) }), bounds },
        { "nine addresses", file_of({ record_json("i", "n", R"(["1","2","3","4","5","6","7","8","9"])") }), bounds },
        { "empty address", file_of({ record_json("i", "n", R"([""])") }), bounds },
        { "long address", file_of({ record_json("i", "n", "[\"" + std::string(256, 'a') + "\"]") }), bounds },
        { "no approved_at", file_of({ R"({"id":"i","name":"n","descriptor":{"public_key":"k","addresses":["a"],"port":1}})" }),
            "peer store error: missing field `approved_at`" },
        { "duplicate key", R"({"version":1,"version":1,"peers":[]})", "peer store error: duplicate field `version`" },
        { "not json", "{", "peer store error: [json.exception.parse_error.101] parse error at line 1, column 2: syntax error while parsing object key - unexpected end of input; expected string literal" },
    };
    for (auto const& c : cases) {
        write(c.text);
        EXPECT_EQ(load_error(), c.error) << c.name;
    }
    // Deep nesting is refused by depth, not by running out of stack.
    write(std::string(100'000, '[') + std::string(100'000, ']'));
    EXPECT_EQ(load_error(), "peer store error: recursion limit exceeded");

    // 256-byte texts are within the bounds.
    write(file_of({ record_json(std::string(256, 'i'), std::string(256, 'n')) }));
    EXPECT_EQ(load_error(), "ok");
}

// A store at its size bound made of the smallest objects loads in one pass: a parser that goes
// back over what it has read would not finish within the test's time-out.
TEST_F(PeerStoreFiles, StoreAtItsBoundOfSmallObjects)
{
    std::string text = file_of({ record_json("i") });
    text.pop_back(); // the closing brace
    // The outer object is reopened to add an unknown "padding" member, an array of empty objects
    // that load has to parse and ignore.
    text += R"(,"padding":[)";
    // Each pass adds three bytes, and the final "{}]}" closes both the array and the object.
    while (text.size() + 6 <= 1'048'576)
        text += "{},";
    text += "{}]}";
    write(text);
    EXPECT_EQ(load_error(), "ok");
    ASSERT_EQ(PeerStore::load(path()).value().size(), 1u);
}

TEST_F(PeerStoreFiles, NotARegularFileOrTooLarge)
{
    // A directory at the store path is refused with the same error as an oversized file.
    std::filesystem::create_directories(path());
    EXPECT_EQ(load_error(), "peer store error: invalid peer store");
    std::filesystem::remove(path());
    // Trailing spaces are JSON whitespace, so only the size differs: 1,048,577 bytes is refused
    // and exactly 1,048,576 loads.
    write(file_of({}) + std::string(1'048'577 - file_of({}).size(), ' '));
    EXPECT_EQ(load_error(), "peer store error: invalid peer store");
    write(file_of({}) + std::string(1'048'576 - file_of({}).size(), ' '));
    EXPECT_EQ(load_error(), "ok");

    // A FIFO with no writer is refused at once rather than blocking the loader in open().
    std::filesystem::remove(path());
    ASSERT_EQ(::mkfifo(path().c_str(), 0600), 0);
    EXPECT_EQ(load_error(), "peer store error: invalid peer store");
}

TEST_F(PeerStoreFiles, RecordsOutsideTheBoundsAreNeverWritten)
{
    // The bounds are checked before anything touches the disk, so a refused save leaves no file
    // behind.
    std::vector<PeerRecord> records(65, sample_record("KEY"));
    EXPECT_EQ(PeerStore::save(path(), records).error().display(), "peer store error: peer store exceeds its structural bounds");
    EXPECT_FALSE(std::filesystem::exists(path()));
}

TEST(PeerStorePath, FollowsXdgStateHome)
{
    // The current values are captured so the process environment can be put back for later tests,
    // because setenv changes it for the whole process.
    auto saved = [](char const* name) -> std::optional<std::string> {
        char const* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    auto const home = saved("HOME");
    auto const state = saved("XDG_STATE_HOME");
    ::setenv("XDG_STATE_HOME", "relative/state", 1);
    // A relative XDG_STATE_HOME is used as it stands, with no leading directory added.
    EXPECT_EQ(peer_store_path().value(), std::filesystem::path("relative/state/kaso-vexa/grayjay-peers.json"));
    ::unsetenv("XDG_STATE_HOME");
    ::setenv("HOME", "/home/someone", 1);
    // With XDG_STATE_HOME unset, the path falls back to HOME/.local/state.
    EXPECT_EQ(peer_store_path().value(), std::filesystem::path("/home/someone/.local/state/kaso-vexa/grayjay-peers.json"));
    ::setenv("XDG_STATE_HOME", "", 1);
    // An empty XDG_STATE_HOME gives a bare relative path, not the HOME fallback.
    EXPECT_EQ(peer_store_path().value(), std::filesystem::path("kaso-vexa/grayjay-peers.json"));

    if (home)
        ::setenv("HOME", home->c_str(), 1);
    if (state)
        ::setenv("XDG_STATE_HOME", state->c_str(), 1);
    else
        ::unsetenv("XDG_STATE_HOME");
}
