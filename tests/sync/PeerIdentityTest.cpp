#include <gtest/gtest.h>
#include <sodium.h>

#include "src/sync/Base64.h"
#include "src/sync/PayloadMerger.h"
#include "src/sync/PeerIdentity.h"
#include "src/sync/SyncProvider.h"
#include "tests/CollidingKeys.h"

using namespace vexa::sync;

TEST(PeerIdentity, SameKeyInEveryForm)
{
    std::vector<uint8_t> key(32);
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(250 - i);
    auto const standard = encode_base64_standard(key);
    std::string url_safe(sodium_base64_encoded_len(key.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(url_safe.data(), url_safe.size(), key.data(), key.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    url_safe.pop_back();
    ASSERT_NE(standard, url_safe);
    EXPECT_TRUE(same_peer_key(standard, url_safe));
    EXPECT_TRUE(same_peer_key("not a key", "not a key"));
    key[0] ^= 1;
    EXPECT_FALSE(same_peer_key(standard, encode_base64_standard(key)));
    EXPECT_FALSE(same_peer_key("", "=="));
}

TEST(PayloadMerger, FirstOccurrenceInArrivalOrder)
{
    PayloadMerger merger;
    merger.add({ { "a", "b", "a" }, { "v1" } });
    merger.add({ { "c", "b" }, { "v2", "v1" } });
    EXPECT_EQ(merger.merged(), (SyncPayload { { "a", "b", "c" }, { "v1", "v2" } }));

    // Lists far past any real size merge without stalling (a quadratic merge would not finish).
    SyncPayload big;
    for (int i = 0; i < 200'000; ++i)
        big.history.push_back("https://www.youtube.com/watch?v=" + std::to_string(i));
    merger.add(big);
    merger.add(big);
    EXPECT_EQ(merger.merged().history.size(), 200'002u);
}

TEST(PayloadMerger, ABoundDropsWhatGoesPastIt)
{
    // Three addresses or six bytes in each list, whichever comes first; repeats cost nothing.
    PayloadMerger merger({ .addresses = 3, .text_bytes = 6 });
    EXPECT_TRUE(merger.add_subscriptions(std::vector<std::string> { "ab", "ab", "cd" }));
    EXPECT_FALSE(merger.add_subscriptions(std::vector<std::string> { "efg", "cd", "h" }));
    EXPECT_FALSE(merger.add_history(std::vector<std::string> { "1", "2", "3", "4" }));
    EXPECT_EQ(merger.merged(), (SyncPayload { { "ab", "cd", "h" }, { "1", "2", "3" } }));
}

// Addresses a device computed to share one hash under std::hash<std::string_view>, at the bound of
// one pull, merged as a pull and then the worker's pass merge them (and again, every one a
// repeat): they cost what ordinary addresses cost. Filed in one bucket, each merge of them visits
// about five billion entries, a minute or more, past the test's time-out.
TEST(PayloadMerger, AddressesSharingTheStandardHash)
{
    auto const crafted = vexa::testing::colliding_keys(max_pulled_addresses, "https://www.youtube.com/watch?v=");
    auto const shared = std::hash<std::string_view> {}(crafted.front());
    for (auto const& address : crafted)
        ASSERT_EQ(std::hash<std::string_view> {}(address), shared) << address;

    PayloadMerger pull({ max_pulled_addresses, max_pulled_text });
    EXPECT_TRUE(pull.add_history(crafted));
    EXPECT_TRUE(pull.add_history(crafted));
    PayloadMerger pass({ max_pulled_addresses, max_pulled_text });
    EXPECT_TRUE(pass.add(pull.merged()));
    EXPECT_EQ(pass.merged().history, crafted);
}
