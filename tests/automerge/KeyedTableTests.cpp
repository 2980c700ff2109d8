// Tables whose keys a file, a device or a service chose: keys computed offline to share one
// standard-library hash (or, for numbers, one bucket) spread over the table like any others.
// Where a table's cost cannot be read off it, the test's time-out is the check: the same tables
// filed by std::hash take minutes here.

#include "automerge/ChangeLog.h"
#include "automerge/Document.h"
#include "automerge/KeyedHash.h"
#include "automerge/OpStore.h"
#include "automerge/storage/Change.h"
#include "automerge/storage/Chunk.h"
#include "tests/CollidingKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>

using namespace automerge;

namespace {

// The most keys any one bucket of an unordered container holds.
template<typename Table>
size_t fullest_bucket(Table const& table)
{
    size_t most = 0;
    for (size_t bucket = 0; bucket < table.bucket_count(); ++bucket)
        most = std::max(most, table.bucket_size(bucket));
    return most;
}

}

TEST(KeyedHash, KeysSharingTheStandardHashSpreadOverTheBuckets)
{
    auto const keys = vexa::testing::colliding_keys(20'000);
    auto const shared = std::hash<std::string_view> {}(keys.front());
    for (auto const& key : keys)
        ASSERT_EQ(std::hash<std::string_view> {}(key), shared) << key;

    KeyedTextSet set(keys.begin(), keys.end());
    EXPECT_EQ(set.size(), keys.size());
    EXPECT_LT(fullest_bucket(set), 16u);
    // Views look strings up, and the hash of a text is the same each time it is asked.
    EXPECT_TRUE(set.contains(std::string_view(keys[123])));
    EXPECT_FALSE(set.contains(std::string_view(keys[123]).substr(1)));
    EXPECT_EQ(keyed_hash(keys[5]), keyed_hash(std::string(keys[5])));
    EXPECT_NE(keyed_hash(keys[5]), keyed_hash(keys[6]));
    EXPECT_NE(keyed_hash(1, 2), keyed_hash(2, 1));
}

// A file of 20,000 changes, each making one map, whose op counters the writer spaced by twice the
// bucket count the document's table of objects ends with: std::hash of an integer is the integer,
// so objects filed by their counter times a fixed odd number would all share one bucket. They
// spread like any others.
TEST(KeyedTables, ObjectsOfCountersChosenByTheFileSpread)
{
    constexpr size_t maps = 20'000;
    std::unordered_map<uint64_t, int> same_growth; // the root and the maps, filed the same way
    for (uint64_t i = 0; i <= maps; ++i)
        same_growth.emplace(i, 0);
    uint64_t const buckets = same_growth.bucket_count();

    ActorId const actor(std::vector<uint8_t>(16, 0x11));
    std::vector<uint8_t> file;
    std::optional<ChangeHash> previous;
    for (uint64_t k = 1; k <= maps; ++k) {
        storage::ChangeRecord change;
        if (previous)
            change.deps.push_back(*previous);
        change.actor = actor;
        change.seq = k;
        change.start_op = 2 * k * buckets;
        auto& op = change.ops.emplace_back();
        op.key.map_key = "map" + std::to_string(k);
        op.action = 0; // make a map
        ChangeHash hash;
        auto chunk = storage::write_chunk(storage::ChunkType::Change, storage::encode_change_body(change), &hash);
        file.insert(file.end(), chunk.begin(), chunk.end());
        previous = hash;
    }
    auto document = Document::load(file);
    ASSERT_TRUE(document) << document.error().message;
    auto const& objects = document->store().objects();
    ASSERT_EQ(objects.size(), maps + 1);
    ASSERT_EQ(objects.bucket_count(), buckets);
    EXPECT_LT(fullest_bucket(objects), 16u);
    EXPECT_TRUE(document->has_object(ObjId { 2 * 777 * buckets, 0 }) || document->has_object(ObjId { 2 * 777 * buckets, 1 }));
}

// Actors are byte strings a file names: 200,000 of them computed to share one hash under
// std::hash<std::string_view> are filed like any others. Filed in one bucket, they take twenty
// billion comparisons, past the test's time-out.
TEST(KeyedTables, ActorsSharingTheStandardHash)
{
    auto const actors = vexa::testing::colliding_keys(200'000);
    OpStore store;
    for (uint32_t i = 0; i < actors.size(); ++i)
        ASSERT_EQ(store.ensure_actor(ActorId(std::vector<uint8_t>(actors[i].begin(), actors[i].end()))), i);
    auto const& again = actors[123'456];
    EXPECT_EQ(store.ensure_actor(ActorId(std::vector<uint8_t>(again.begin(), again.end()))), 123'456u);
}

// Change hashes are SHA-256 of bytes the file's writer chose: a few million tries find a change
// whose hash begins with any three bytes wanted. 600,000 changes (more than a file at its size
// bound holds) whose hashes share their first three bytes are looked up like any others; placed
// by those bytes, they fill one probe run and take 180 billion probes, past the test's time-out.
TEST(KeyedTables, ChangesWhoseHashesShareTheirFirstBytes)
{
    auto hash_of = [](uint32_t i) {
        ChangeHash hash;
        for (size_t byte = 0; byte < 4; ++byte)
            hash.bytes[3 + byte] = static_cast<uint8_t>(i >> (8 * byte));
        return hash;
    };
    ChangeLog log;
    for (uint32_t i = 0; i < 600'000; ++i) {
        ChangeLog::Entry entry;
        entry.hash = hash_of(i);
        ASSERT_EQ(log.append(entry, {}, {}), i);
    }
    EXPECT_EQ(log.find(hash_of(123'456)), 123'456u);
    EXPECT_EQ(log.find(hash_of(600'000)), std::nullopt);
}
