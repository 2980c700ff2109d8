// Tables whose keys a file, a device or a service chose: keys computed offline to share one
// standard-library hash (or, for numbers, one bucket) spread over the table like any others.
// Where a table's cost cannot be read off it, the test's time-out is the check: the same tables
// filed by std::hash take minutes here.

#include "automerge/KeyedHash.h"
#include "tests/CollidingKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string_view>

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
