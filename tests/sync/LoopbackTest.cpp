#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "src/sync/Base64.h"
#include "src/sync/GrayjaySyncProvider.h"
#include "src/sync/PeerStore.h"
#include "tests/CollidingKeys.h"
#include "tests/sync/NodePeer.h"
#include "tests/sync/TestSupport.h"

using namespace vexa::sync;
using namespace vexa::sync::test;
using vexa::testing::colliding_keys;
using namespace std::chrono_literals;

namespace {

ProviderTimeouts short_timeouts()
{
    ProviderTimeouts timeouts;
    timeouts.transport.connect = 2s;
    timeouts.transport.io = 4s;
    timeouts.transport.authorization = 3s;
    timeouts.pairing_authorization = 5s;
    timeouts.pull_window = 2500ms;
    timeouts.pull_silence = 1500ms;
    timeouts.push_drain = 1s;
    return timeouts;
}

GrayjaySyncProvider provider_for(uint8_t secret_byte, std::string device_name = "Kaso Vexa", ProviderTimeouts timeouts = short_timeouts())
{
    SecretSource source = [secret_byte](std::string_view) -> kaso::ErrorOr<std::vector<uint8_t>> {
        return std::vector<uint8_t>(32, secret_byte);
    };
    return GrayjaySyncProvider(derive_device_key(source, "Kaso Vexa").value(), std::move(device_name), timeouts);
}

// The short time-outs with a read and write time-out of 1 s.
ProviderTimeouts reading_within_1s()
{
    auto timeouts = short_timeouts();
    timeouts.transport.io = 1s;
    return timeouts;
}

std::string invite_for(NodePeer const& peer, std::string const& code)
{
    nlohmann::json invite {
        { "publicKey", peer.public_key() },
        // 127.0.0.2 refuses (the peer listens on 127.0.0.1 only), so the second address is used.
        { "addresses", { "127.0.0.2", "127.0.0.1" } },
        { "port", peer.port() },
        { "pairingCode", code },
    };
    auto text = invite.dump();
    return encode_base64_standard(std::span(reinterpret_cast<uint8_t const*>(text.data()), text.size()));
}

class Loopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vexa-loopback-XXXXXX";
        m_root = ::mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    nlohmann::json peer_options(nlohmann::json extra = nlohmann::json::object()) const
    {
        nlohmann::json options { { "code", "4321" }, { "state", (m_root / "node-peers.json").string() }, { "lifetime", 60000 },
            { "ping", 400 } };
        options.update(extra);
        return options;
    }

    // Pairs a fresh provider with `peer` and pulls from it once, timing the pull; the pairing's
    // error when it fails.
    struct TimedPull {
        SyncErrorOr<PullResult> result;
        std::chrono::steady_clock::duration took {};
    };
    static TimedPull pair_and_pull(NodePeer const& peer, uint8_t secret)
    {
        auto provider = provider_for(secret);
        auto id = provider.pair_with_invite(invite_for(peer, "4321"));
        if (!id)
            return { std::unexpected(id.error()) };
        auto const started = std::chrono::steady_clock::now();
        auto pulled = provider.pull(*id);
        return { std::move(pulled), std::chrono::steady_clock::now() - started };
    }

    // One pull from a fresh stand-in of protocol `version` with `options`, and what it should
    // keep and how it should end.
    struct PullCase {
        int version;
        nlohmann::json options;
        std::vector<std::string> subscriptions;
        std::vector<std::string> history;
        std::string error; // how the pull's interruption begins; empty: none
    };
    // Runs `c` and checks it; how long the pull took, or none when it could not be run.
    std::optional<std::chrono::steady_clock::duration> expect_pull(PullCase const& c, uint8_t secret) const
    {
        auto options = c.options;
        options["version"] = c.version;
        NodePeer peer(peer_options(options));
        if (!peer.started()) {
            ADD_FAILURE() << "the stand-in did not start";
            return std::nullopt;
        }
        auto const [pulled, took] = pair_and_pull(peer, secret);
        if (!pulled) {
            ADD_FAILURE() << pulled.error().display();
            return std::nullopt;
        }
        EXPECT_EQ(pulled->payload.subscriptions, c.subscriptions);
        EXPECT_EQ(pulled->payload.history, c.history);
        auto const error = pulled->interrupted_by ? pulled->interrupted_by->display() : std::string();
        if (c.error.empty())
            EXPECT_EQ(error, "");
        else
            EXPECT_TRUE(error.starts_with(c.error)) << error;
        return took;
    }

    std::filesystem::path m_root;
};

}

TEST_F(Loopback, PairPullPushAndReconnectAfterRestart)
{
    auto peer = std::make_unique<NodePeer>(peer_options({ { "unusedBytes", 9'500'000 } }));
    ASSERT_TRUE(peer->started());
    auto provider = provider_for(1);

    auto id = provider.pair_with_invite(invite_for(*peer, "4321"));
    ASSERT_TRUE(id.has_value()) << id.error().display();
    EXPECT_EQ(*id, peer->public_key());
    auto paired = peer->wait_for("paired");
    ASSERT_TRUE(paired.has_value());
    EXPECT_EQ((*paired)["client"].get<std::string>(), provider.public_key_base64());
    auto descriptor = provider.peer_descriptor(*id).value();
    EXPECT_EQ(descriptor.port, peer->port());
    // The address that answered is kept first.
    EXPECT_EQ(descriptor.addresses, (std::vector<std::string> { "127.0.0.1", "127.0.0.2" }));

    // The device answers with its package, a 9.5 MB kind that is not used, and its history.
    auto pulled = provider.pull(*id);
    ASSERT_TRUE(pulled.has_value()) << pulled.error().display();
    EXPECT_EQ(pulled->payload.subscriptions, (std::vector<std::string> { "https://www.youtube.com/channel/UCnode1", "https://www.youtube.com/channel/UCnode2" }));
    EXPECT_EQ(pulled->payload.history, (std::vector<std::string> { "https://www.youtube.com/watch?v=node-a", "https://www.youtube.com/watch?v=node-b" }));
    auto state = peer->wait_for("state-exchange");
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ((*state)["state"], (nlohmann::json { { "publicKey", provider.public_key_base64() }, { "lastHistory", -1 }, { "lastSubscription", -1 } }));

    SyncPayload push;
    push.subscriptions = { "https://www.youtube.com/channel/UClocal1", "https://www.youtube.com/channel/UClocal2" };
    auto pushed = provider.push_subscriptions(*id, push);
    ASSERT_TRUE(pushed.has_value()) << pushed.error().display();
    auto received = peer->wait_for("pushed");
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ((*received)["subscriptions"], nlohmann::json::parse(R"([
        {"url":"https://www.youtube.com/channel/UClocal1","creationTime":0},
        {"url":"https://www.youtube.com/channel/UClocal2","creationTime":0}])"));
    EXPECT_EQ((*received)["raw"]["subscriptions"][0]["channel"]["id"],
        nlohmann::json::parse(R"({"platform":"YouTube","value":"https://www.youtube.com/channel/UClocal1","pluginId":null,"claimType":0,"claimFieldType":-1})"));
    EXPECT_EQ((*received)["raw"]["subscriptionRemovals"], nlohmann::json::object());
    // The push ended with a write shutdown, which the device sees as an orderly end.
    EXPECT_TRUE(peer->wait_for("client-closed").has_value());

    // Both sides restart: the device with its state, this side from the same secret through the
    // peer store.
    auto store = m_root / "state" / "kaso-vexa" / "grayjay-peers.json";
    PeerRecord record { .id = *id, .name = "Grayjay " + id->substr(0, 8), .descriptor = descriptor, .approved_at = 1 };
    ASSERT_TRUE(PeerStore::save(store, std::vector { record }).has_value());
    peer = std::make_unique<NodePeer>(peer_options());
    ASSERT_TRUE(peer->started());
    auto restarted = provider_for(1);
    auto records = PeerStore::load(store).value();
    ASSERT_EQ(records.size(), 1u);
    records[0].descriptor.port = peer->port(); // the device listens on a new port now
    ASSERT_TRUE(restarted.restore_peer(records[0].descriptor).has_value());
    auto again = restarted.pull(records[0].id);
    ASSERT_TRUE(again.has_value()) << again.error().display();
    EXPECT_EQ(again->payload.subscriptions.size(), 2u);

    // A different secret is a different device, which the peer does not know.
    auto stranger = provider_for(2);
    ASSERT_TRUE(stranger.restore_peer(records[0].descriptor).has_value());
    EXPECT_EQ(stranger.pull(records[0].id).error().display(), "pairing failed: peer refused authorization");
}

// Every package and history list of the window adds to what the pull keeps, in arrival order,
// each address once; an unreadable one is skipped and the others are kept. A device that then
// only pings ends the pull at its window, with success.
TEST_F(Loopback, PullGathersEveryPackageOfItsWindow)
{
    auto history_of = [](std::vector<std::string> const& urls) {
        auto items = nlohmann::json::array();
        for (auto const& url : urls)
            items.push_back({ { "video", { { "url", url } } } });
        return items;
    };
    NodePeer peer(peer_options({ { "packages", { { "first", "second" }, "not json", { "second", "third" } } },
        { "histories", { history_of({ "a" }), R"({"not":"a list"})", history_of({ "b", "a" }) } }, { "ping", 400 } }));
    ASSERT_TRUE(peer.started());
    auto provider = provider_for(6);
    auto id = provider.pair_with_invite(invite_for(peer, "4321"));
    ASSERT_TRUE(id.has_value()) << id.error().display();
    auto const started = std::chrono::steady_clock::now();
    auto pulled = provider.pull(*id);
    ASSERT_TRUE(pulled.has_value()) << pulled.error().display();
    EXPECT_EQ(pulled->payload.subscriptions, (std::vector<std::string> { "first", "second", "third" }));
    EXPECT_EQ(pulled->payload.history, (std::vector<std::string> { "a", "b" }));
    EXPECT_FALSE(pulled->interrupted_by.has_value()) << pulled->interrupted_by->display();
    // Only pings arrive after the lists: the 2.5 s window ends the pull.
    auto const took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, 2000ms);
    EXPECT_LT(took, 3500ms);
}

// A history item whose 200,000 keys were computed to share one standard-library hash, about
// 7.5 MB of text: the pull reads it like any other and still ends at its 2.5 s window, as the
// device only pings after it.
TEST_F(Loopback, PullOfKeysSharingTheStandardHashEndsAtItsWindow)
{
    std::string text = R"([{"video":{"url":"https://www.youtube.com/watch?v=crafted"})";
    for (auto const& key : colliding_keys(200'000))
        text += ",\"" + key + "\":0";
    text += "}]";
    auto const path = m_root / "crafted-history.json";
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    NodePeer peer(peer_options({ { "historyFile", path.string() } }));
    ASSERT_TRUE(peer.started());
    auto const [pulled, took] = pair_and_pull(peer, 8);
    ASSERT_TRUE(pulled.has_value()) << pulled.error().display();
    EXPECT_FALSE(pulled->interrupted_by.has_value()) << pulled->interrupted_by->display();
    EXPECT_EQ(pulled->payload.history, (std::vector<std::string> { "https://www.youtube.com/watch?v=crafted" }));
    EXPECT_LT(took, 3500ms);
}

// A history of 90,000 addresses computed to share one standard-library hash (4.3 MB of text):
// the pull merges them like any others and still ends at its 2.5 s window, as the device only
// pings after it, with every address kept in the device's order.
TEST_F(Loopback, PullOfAddressesSharingTheStandardHashEndsAtItsWindow)
{
    auto const crafted = colliding_keys(90'000, "https://www.youtube.com/watch?v=");
    nlohmann::json history = nlohmann::json::array();
    for (auto const& address : crafted)
        history.push_back({ { "video", { { "url", address } } } });
    auto const path = m_root / "crafted-addresses.json";
    {
        std::ofstream out(path, std::ios::binary);
        out << history.dump();
    }
    NodePeer peer(peer_options({ { "historyFile", path.string() } }));
    ASSERT_TRUE(peer.started());
    auto const [pulled, took] = pair_and_pull(peer, 8);
    ASSERT_TRUE(pulled.has_value()) << pulled.error().display();
    EXPECT_FALSE(pulled->interrupted_by.has_value()) << pulled->interrupted_by->display();
    EXPECT_EQ(pulled->payload.history, crafted);
    EXPECT_LT(took, 3500ms);
}

// A device that stops sending and pinging mid-pull is gone: what arrived is kept and the pull
// fails once it has been silent for 1.5 s, before the 2.5 s window and the 4 s read time-out.
TEST_F(Loopback, DeviceFrozenMidPullFailsThePull)
{
    NodePeer peer(peer_options({ { "freezeMidPull", true } }));
    ASSERT_TRUE(peer.started());
    auto provider = provider_for(7);
    auto id = provider.pair_with_invite(invite_for(peer, "4321"));
    ASSERT_TRUE(id.has_value()) << id.error().display();
    auto const started = std::chrono::steady_clock::now();
    auto pulled = provider.pull(*id);
    ASSERT_TRUE(pulled.has_value()) << pulled.error().display();
    EXPECT_TRUE(peer.wait_for("frozen").has_value());
    EXPECT_EQ(pulled->payload.subscriptions, (std::vector<std::string> { "https://www.youtube.com/channel/UCnode1", "https://www.youtube.com/channel/UCnode2" }));
    EXPECT_TRUE(pulled->payload.history.empty());
    ASSERT_TRUE(pulled->interrupted_by.has_value());
    EXPECT_EQ(pulled->interrupted_by->display(), "transport error: peer went silent for 1.5 s");
    auto const took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, 1500ms);
    EXPECT_LT(took, 2400ms);
}

// A device pings while connected only from protocol version 5 on; an older one answers a pull and
// then stays silent. Its silence between two messages ends the pull at 1.5 s, before the 2.5 s
// window, with what it sent, even nothing, as a success. Silence inside a message is a lost link
// at either version: half a frame, or the first packet of a stream, and then nothing fail the
// pull with the whole messages kept. So do a dropped connection and a frame that does not
// decrypt, and a version-5 device that falls silent anywhere is gone.
TEST_F(Loopback, SilenceEndsAPullAsItsProtocolVersionSays)
{
    std::vector<std::string> const node_subscriptions { "https://www.youtube.com/channel/UCnode1", "https://www.youtube.com/channel/UCnode2" };
    std::vector<std::string> const node_history { "https://www.youtube.com/watch?v=node-a", "https://www.youtube.com/watch?v=node-b" };
    std::vector<PullCase> const cases {
        { 4, nlohmann::json::object(), node_subscriptions, node_history, "" },
        { 4, { { "freezeMidPull", true } }, node_subscriptions, {}, "" },
        { 4, { { "freezeMidPull", true }, { "packages", nlohmann::json::array() } }, {}, {}, "" },
        { 4, { { "dropMidPull", true } }, node_subscriptions, {}, "transport error: io: " },
        { 4, { { "garbleMidPull", true } }, node_subscriptions, {}, "transport error: noise: " },
        { 5, { { "garbleMidPull", true } }, node_subscriptions, {}, "transport error: noise: " },
        { 5, { { "freezeMidPull", true }, { "packages", nlohmann::json::array() } }, {}, {}, "transport error: peer went silent for 1.5 s" },
        { 4, { { "halfFrameMidPull", true } }, node_subscriptions, {}, "transport error: peer went silent for 1.5 s" },
        { 5, { { "halfFrameMidPull", true } }, node_subscriptions, {}, "transport error: peer went silent for 1.5 s" },
        { 4, { { "slowHistory", 600000 } }, node_subscriptions, {}, "transport error: peer went silent for 1.5 s" },
    };
    uint8_t secret = 40;
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " " << c.options.dump());
        auto const took = expect_pull(c, secret++);
        if (took && c.error.empty()) {
            EXPECT_GE(*took, 1500ms);
            EXPECT_LT(*took, 2400ms);
        }
    }
}

// A message still arriving when the 2.5 s window closes is cut off, and the pull with it: the
// window closing between two packets of a stream, at either version, or a package near the
// window's end while a stream is open, which ends the pull early only between whole messages. A
// slow stream, with a package between its packets, that ends within the window is whole.
TEST_F(Loopback, TheWindowEndsAPullAsASuccessOnlyBetweenWholeMessages)
{
    std::vector<std::string> const node_subscriptions { "https://www.youtube.com/channel/UCnode1", "https://www.youtube.com/channel/UCnode2" };
    std::string const broadcast = "https://www.youtube.com/channel/UCnew";
    std::vector<std::string> const with_broadcast { node_subscriptions[0], node_subscriptions[1], broadcast };
    std::vector<std::string> const node_history { "https://www.youtube.com/watch?v=node-a", "https://www.youtube.com/watch?v=node-b" };
    std::vector<PullCase> const cases {
        { 4, { { "slowHistory", 1000 } }, node_subscriptions, {}, "transport error: timed out during the pull" },
        { 5, { { "slowHistory", 1000 } }, node_subscriptions, {}, "transport error: timed out during the pull" },
        { 5, { { "slowHistory", 600000 }, { "broadcast", { broadcast } }, { "broadcastAfter", 2200 } }, with_broadcast, {},
            "transport error: timed out during the pull" },
        { 5, { { "slowHistory", 300 }, { "broadcast", { broadcast } }, { "broadcastAfter", 450 } }, with_broadcast, node_history, "" },
    };
    uint8_t secret = 60;
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " " << c.options.dump());
        // Each ends at the window: the package near its end does not end it early.
        if (auto const took = expect_pull(c, secret++)) {
            EXPECT_GE(*took, 2400ms);
            EXPECT_LT(*took, 3500ms);
        }
    }
}

TEST_F(Loopback, WrongPairingCodeIsRefused)
{
    NodePeer peer(peer_options());
    ASSERT_TRUE(peer.started());
    auto provider = provider_for(3);
    auto id = provider.pair_with_invite(invite_for(peer, "0000"));
    ASSERT_FALSE(id.has_value());
    EXPECT_EQ(id.error().display(), "pairing failed: peer refused authorization");
    EXPECT_FALSE(provider.peer_descriptor(peer.public_key()).has_value());
}

TEST_F(Loopback, PeerThatOnlyPingsTimesOutAuthorization)
{
    NodePeer peer(peer_options({ { "withhold", true } }));
    ASSERT_TRUE(peer.started());
    auto provider = provider_for(4);
    auto started = std::chrono::steady_clock::now();
    auto id = provider.pair_with_invite(invite_for(peer, "4321"));
    ASSERT_FALSE(id.has_value());
    EXPECT_EQ(id.error().display(), "transport error: timed out waiting for peer authorization");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

// A known device that neither answers the authorization nor pings runs out the 1 s read time-out
// before the 3 s wait for its notice: that is the same wait running out, and says so. A pairing
// with it waits for its owner's decision instead, until its own 5 s deadline.
TEST_F(Loopback, SilentPeerTimesOutAuthorization)
{
    auto provider = provider_for(50, "Kaso Vexa", reading_within_1s());
    NodePeer peer(peer_options({ { "version", 4 }, { "withhold", true } }));
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(provider.restore_peer({ peer.public_key(), { "127.0.0.1" }, peer.port() }).has_value());
    auto started = std::chrono::steady_clock::now();
    auto pulled = provider.pull(peer.public_key());
    ASSERT_FALSE(pulled.has_value());
    EXPECT_EQ(pulled.error().display(), "transport error: timed out waiting for peer authorization");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);

    started = std::chrono::steady_clock::now();
    auto id = provider.pair_with_invite(invite_for(peer, "4321"));
    ASSERT_FALSE(id.has_value());
    EXPECT_EQ(id.error().display(), "transport error: timed out waiting for peer authorization");
    auto const took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, 5s);
    EXPECT_LT(took, 6500ms);
}

// A device too old to ping sends nothing while its owner decides whether to pair: approved after
// 2.5 s, past the 1 s read time-out, it pairs, and is then pulled from. A device that pings while
// its owner decides pairs the same way.
TEST_F(Loopback, DeviceApprovedAfterTheReadTimeOutPairs)
{
    uint8_t secret = 70;
    for (int version : { 4, 5 }) {
        SCOPED_TRACE(version);
        NodePeer peer(peer_options({ { "version", version }, { "approveAfter", 2500 } }));
        ASSERT_TRUE(peer.started());
        auto provider = provider_for(secret++, "Kaso Vexa", reading_within_1s());
        auto const started = std::chrono::steady_clock::now();
        auto id = provider.pair_with_invite(invite_for(peer, "4321"));
        ASSERT_TRUE(id.has_value()) << id.error().display();
        EXPECT_GE(std::chrono::steady_clock::now() - started, 2500ms);
        EXPECT_TRUE(peer.wait_for("approved").has_value());

        auto pulled = provider.pull(*id);
        ASSERT_TRUE(pulled.has_value()) << pulled.error().display();
        EXPECT_FALSE(pulled->interrupted_by.has_value()) << pulled->interrupted_by->display();
        EXPECT_EQ(pulled->payload.subscriptions.size(), 2u);
        EXPECT_EQ(pulled->payload.history.size(), 2u);
    }
}

TEST_F(Loopback, UnknownPeerIsRefusedWithoutConnecting)
{
    auto provider = provider_for(5);
    EXPECT_EQ(provider.pull("nobody").error().display(), "pairing failed: unknown peer nobody");
    EXPECT_EQ(provider.push_subscriptions("nobody", {}).error().display(), "pairing failed: unknown peer nobody");
    EXPECT_EQ(provider.restore_peer({ encode_base64_standard(std::vector<uint8_t>(32, 1)), { "h" }, 0 }).error().display(),
        "peer store error: stored peer connection metadata is invalid");
}

// A device drops a client whose name is longer than 64 bytes; the name goes out cut to 64 bytes,
// never inside a character.
TEST_F(Loopback, LongDeviceNamesAreCutOnACharacterBoundary)
{
    struct Case {
        std::string name;
        std::string sent;
    };
    std::vector<Case> const cases {
        { std::string(63, 'a') + "\xc3\xa9", std::string(63, 'a') },                          // 65 bytes, é on bytes 64-65
        { std::string(62, 'b') + "\xe2\x82\xac" + std::string(135, 'c'), std::string(62, 'b') }, // 200 bytes, € on 63-65
        { std::string(64, 'd'), std::string(64, 'd') },
    };
    uint8_t secret = 20;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name.size());
        NodePeer peer(peer_options());
        ASSERT_TRUE(peer.started());
        auto provider = provider_for(secret++, c.name);
        auto id = provider.pair_with_invite(invite_for(peer, "4321"));
        ASSERT_TRUE(id.has_value()) << id.error().display();
        auto authorized = peer.wait_for("client-authorized");
        ASSERT_TRUE(authorized.has_value());
        EXPECT_EQ((*authorized)["name"].get<std::string>(), c.sent);
        EXPECT_EQ((*authorized)["bytes"].get<std::size_t>(), c.sent.size());
    }
}

// A device that sends, or reads, one byte every 300 ms holds no operation past its deadline:
// the handshake, the wait for authorization, the pull and the push each end with their own
// time-out, while the socket's 4 s read and write time-out never runs out.
TEST_F(Loopback, DrippingDeviceEndsEachOperationAtItsDeadline)
{
    auto timeouts = short_timeouts();
    timeouts.transport.handshake = 1s;
    timeouts.pairing_authorization = 2s;
    timeouts.push_window = 2s;
    auto provider_with = [&](uint8_t secret) {
        SecretSource source = [secret](std::string_view) -> kaso::ErrorOr<std::vector<uint8_t>> { return std::vector<uint8_t>(32, secret); };
        return GrayjaySyncProvider(derive_device_key(source, "Kaso Vexa").value(), "Kaso Vexa", timeouts);
    };
    // A push that the socket cannot take in at once: channel addresses too long for gzip to find
    // their repeats, about 6 MB once compressed.
    SyncPayload large;
    std::mt19937 random(39);
    std::string_view const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    for (int i = 0; i < 68; ++i) {
        std::string address(40'000, ' ');
        for (auto& c : address)
            c = alphabet[random() % alphabet.size()];
        large.subscriptions.push_back(std::move(address));
    }

    struct Case {
        std::string stage;
        std::chrono::milliseconds limit;
        std::string error;
    };
    std::vector<Case> const cases {
        { "handshake", timeouts.transport.handshake, "transport error: timed out during the handshake" },
        { "authorization", timeouts.pairing_authorization, "transport error: timed out waiting for peer authorization" },
        { "pull", timeouts.pull_window, "transport error: timed out during the pull" },
        { "push", timeouts.push_window + timeouts.push_drain, "transport error: timed out during the push" },
    };
    uint8_t secret = 30;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.stage);
        NodePeer peer(peer_options({ { "drip", { { "stage", c.stage }, { "every", 300 } } }, { "unusedBytes", 10 } }));
        ASSERT_TRUE(peer.started());
        auto provider = provider_with(secret++);
        auto const pairing_started = std::chrono::steady_clock::now();
        auto id = provider.pair_with_invite(invite_for(peer, "4321"));
        if (c.stage == "handshake" || c.stage == "authorization") {
            ASSERT_FALSE(id.has_value());
            EXPECT_EQ(id.error().display(), c.error);
            EXPECT_LT(std::chrono::steady_clock::now() - pairing_started, c.limit + 1500ms);
            continue;
        }
        ASSERT_TRUE(id.has_value()) << id.error().display();
        auto const started = std::chrono::steady_clock::now();
        std::optional<DeviceSyncError> failure;
        if (c.stage == "pull") {
            auto pulled = provider.pull(*id);
            ASSERT_TRUE(pulled.has_value()) << pulled.error().display();
            EXPECT_TRUE(pulled->payload.empty());
            failure = pulled->interrupted_by;
        } else {
            auto pushed = provider.push_subscriptions(*id, large);
            if (!pushed)
                failure = pushed.error();
        }
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->display(), c.error);
        EXPECT_LT(std::chrono::steady_clock::now() - started, c.limit + 1500ms);
        EXPECT_TRUE(peer.wait_for("drip", 1s).has_value());
    }
}
