#include <gtest/gtest.h>

#include "src/sync/SyncMessages.h"
#include "tests/CollidingKeys.h"
#include "tests/sync/TestSupport.h"

using namespace vexa::sync;
using namespace vexa::sync::test;
using vexa::testing::colliding_keys;

namespace {

std::optional<std::vector<std::string>> package(std::string const& text)
{
    return parse_subscriptions_package(bytes_of(text));
}

std::optional<std::vector<std::string>> history(std::string const& text)
{
    return parse_history(bytes_of(text));
}

}

TEST(SyncMessages, WrittenForms)
{
    EXPECT_EQ(encode_session_state("KEY=").value(), R"({"publicKey":"KEY=","lastHistory":-1,"lastSubscription":-1})");
    EXPECT_EQ(encode_subscriptions_package({}, 0).value(), R"({"subscriptions":[],"subscriptionRemovals":{}})");
    std::vector<std::string> urls { "https://www.youtube.com/channel/UC1" };
    EXPECT_EQ(encode_subscriptions_package(urls, 0).value(),
        R"({"subscriptions":[{"channel":{"id":{"platform":"YouTube","value":"https://www.youtube.com/channel/UC1","pluginId":null,"claimType":0,"claimFieldType":-1},)"
        R"("name":"https://www.youtube.com/channel/UC1","thumbnail":null,"banner":null,"subscribers":0,"description":null,)"
        R"("url":"https://www.youtube.com/channel/UC1","links":{},"urlAlternatives":[]},"creationTime":0}],"subscriptionRemovals":{}})");
}

TEST(SyncMessages, SubscriptionPackages)
{
    // Defaults for subscribers, links, urlAlternatives and creationTime; unknown keys ignored.
    auto minimal = package(R"({"subscriptions":[{"channel":{"id":{"platform":"YouTube"},"name":"A","url":"u1","extra":1}},
        {"channel":{"url":"u2","name":"B","id":["YouTube","v",null,1,2],"links":{"x":"y"},"urlAlternatives":["w"]},"creationTime":5}]})");
    ASSERT_TRUE(minimal.has_value());
    EXPECT_EQ(*minimal, (std::vector<std::string> { "u1", "u2" }));
    // A record given as an array of its values in order.
    EXPECT_EQ(package(R"([[[[{"platform":"P"},"n",null,null,0,null,"u3"],0]],{}])"), (std::vector<std::string> { "u3" }));

    for (std::string malformed : {
             R"({})",
             R"({"subscriptionRemovals":{}})",
             R"({"subscriptions":[{"channel":{"id":{"platform":"P"},"name":"n"}}]})",
             R"({"subscriptions":[{"channel":{"id":{},"name":"n","url":"u"}}]})",
             R"({"subscriptions":[{"channel":{"id":{"platform":"P"},"name":"n","url":"u","subscribers":"many"}}]})",
             R"({"subscriptions":[{"channel":{"id":{"platform":"P"},"name":"n","url":"u","links":{"a":1}}}]})",
             R"({"subscriptions":[],"subscriptions":[]})",
             R"({"subscriptions":[],"subscriptionRemovals":{"u":"x"}})",
             R"(not json)",
         })
        EXPECT_FALSE(package(malformed).has_value()) << malformed;
}

TEST(SyncMessages, HistoryLists)
{
    EXPECT_EQ(history(R"([{"video":{"url":"a","name":"x"},"position":3},{"video":{}},{},{"video":null},{"video":{"url":"b"}}])"),
        (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(history("[]"), std::vector<std::string> {});
    for (std::string malformed : { R"({"video":{"url":"a"}})", R"([1])", R"([{"video":{"url":3}}])", R"([{"video":"a"}])", "" })
        EXPECT_FALSE(history(malformed).has_value()) << malformed;
}

// Messages at the 8 MiB bound made of the smallest items are read in one pass: a parser that goes
// back over what it has read would not finish within the test's time-out.
TEST(SyncMessages, MessagesAtTheBoundOfTheSmallestItems)
{
    constexpr std::size_t bound = 8 * 1024 * 1024;
    auto filled = [&](std::string head, std::string_view item, std::string_view tail) {
        for (std::size_t i = 0; head.size() + item.size() + 12 + tail.size() <= bound; ++i) {
            if (i > 0)
                head += ',';
            head += item;
        }
        return head + std::string(tail);
    };
    EXPECT_EQ(history(filled("[", "{}", "]")), std::vector<std::string> {});
    auto const urls = history(filled("[", R"({"video":{"url":"u"}})", "]"));
    ASSERT_TRUE(urls.has_value());
    EXPECT_GT(urls->size(), 380'000u);
    EXPECT_EQ(urls->back(), "u");

    // A removals map of a million keys, each checked against all the others for a repeat.
    std::string removals = R"({"subscriptions":[],"subscriptionRemovals":{)";
    for (int i = 0; removals.size() < bound - 16; ++i)
        removals += (i > 0 ? ",\"" : "\"") + std::to_string(i) + "\":0";
    EXPECT_EQ(package(removals + "}}"), std::vector<std::string> {});
    EXPECT_EQ(package(removals + R"(,"7":0}})"), std::nullopt);
}

// Keys computed to share one hash under std::hash<std::string_view>, 200,000 of them in one
// object of each message, under the 8 MiB bound: each is read in one pass like ordinary keys. A
// reader whose repeat check lets them share one probe run takes minutes here, past the test's
// time-out.
TEST(SyncMessages, MessagesOfKeysSharingTheStandardHash)
{
    auto const keys = colliding_keys(200'000);
    std::string members;
    for (auto const& key : keys)
        members += "\"" + key + "\":0,";

    // Unknown keys of a history item, skipped.
    auto const text = R"([{"video":{"url":"u"},)" + members + R"("position":1}])";
    ASSERT_LT(text.size(), 8u * 1024 * 1024);
    EXPECT_EQ(history(text), (std::vector<std::string> { "u" }));
    EXPECT_EQ(history(R"([{"video":{"url":"u"},)" + members + "\"" + keys[123'456] + "\":1}]"), std::nullopt);

    // Removals, a map whose keys are checked.
    auto const removals = R"({"subscriptions":[],"subscriptionRemovals":{)" + members + R"("last":0}})";
    EXPECT_EQ(package(removals), std::vector<std::string> {});
}
