/*
 * Tests the device-sync worker against a scripted fake provider, and the start path that fetches
 * the device key on the worker's own thread. The fixture gives each test a temporary root, a
 * peer-store path two directories below it, and a shared state object that the fake provider and
 * the test both use under its mutex. Through that object the test scripts pairings, pulls and
 * failures, and reads the provider's call log and the payloads it pushed. A typical test seeds the
 * store with `PeerStore::save`, starts a worker, sends commands, polls `take_updates` for a status
 * with an expected message, then checks the statuses, the call log and the records saved on disk.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "src/sync/Base64.h"
#include "src/sync/DeviceSyncStart.h"
#include "src/sync/DeviceSyncWorker.h"
#include "src/sync/PeerStore.h"
#include "tests/sync/FakeProvider.h"
#include "tests/sync/HeldSecret.h"
#include "tests/sync/WorkerCommands.h"

using namespace vexa::sync;
using namespace vexa::sync::test;
using namespace std::chrono_literals;

namespace {

// Standard base64 of 32 copies of `byte`: 44 characters ending in a single '='. Record ids,
// call-log entries such as "restore " + id and the worker's local key are all built from this
// text, so they compare equal as strings.
std::string key_text(uint8_t byte)
{
    return encode_base64_standard(std::vector<uint8_t>(32, byte));
}

// The same key in the URL-safe alphabet without padding, as another invite may give it.
std::string url_safe_key_text(uint8_t byte)
{
    // Starting from the standard text keeps both forms on the same 32 bytes. Only the two alphabet
    // characters and the padding differ, so the worker has to compare decoded key bytes to treat
    // them as one device.
    auto text = key_text(byte);
    for (auto& c : text) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    // For 32 bytes there is exactly one '=', so the 44-character text becomes 43 characters.
    while (text.ends_with('='))
        text.pop_back();
    return text;
}

// An approved, non-pending, unrevoked record with one documentation-range address. Tests pass port
// 0 to get a record whose connection metadata the worker rejects with "stored peer connection
// metadata is invalid". The name uses the first 8 characters of the id, the same form the pairing
// test expects for a newly paired device.
PeerRecord active_record(uint8_t byte, int32_t port = 12315)
{
    PeerRecord record;
    record.id = key_text(byte);
    record.name = "Grayjay " + record.id.substr(0, 8);
    record.descriptor = { record.id, { "192.0.2.1" }, port };
    record.approved_at = 1;
    return record;
}

class Worker : public ::testing::Test {
protected:
    // `mkdtemp` rewrites the XXXXXX in place, so the pattern has to be a writable array and not a
    // string literal.
    void SetUp() override
    {
        char pattern[] = "/tmp/vexa-worker-XXXXXX";
        m_root = ::mkdtemp(pattern);
        // The store sits under two extra directories, so one test can replace its parent with a
        // regular file to make saving fail.
        m_store = m_root / "state" / "kaso-vexa" / "grayjay-peers.json";
        m_shared = std::make_shared<FakeProvider::Shared>();
    }
    // The worker is destroyed before held pulls are released and the directory is removed.
    void TearDown() override
    {
        m_worker.reset();
        release_pulls(*m_shared);
        std::filesystem::remove_all(m_root);
    }

    // The default 300 s interval keeps the idle repeat out of most tests; only the repeat test
    // passes a short one. An ASSERT here returns only from this helper, so a failed start leaves
    // `m_worker` empty and the calling test carries on.
    void start(std::chrono::milliseconds interval = 300s)
    {
        // The fake gets the same shared state as the fixture, so script changes made through
        // `script` are the ones the worker's provider acts on.
        auto worker = DeviceSyncWorker::start(std::make_unique<FakeProvider>(m_shared), key_text(99), { m_store, interval, {} });
        ASSERT_TRUE(worker.has_value());
        m_worker.emplace(std::move(*worker));
    }

    // Takes updates until a status with this message arrives; the statuses seen on the way are
    // kept in m_statuses and the payloads in m_pulled.
    std::optional<DeviceSyncStatus> status_saying(std::string const& message, std::chrono::milliseconds timeout = 5s)
    {
        auto const deadline = std::chrono::steady_clock::now() + timeout;
        // The loop polls every 5 ms until the deadline. Each status is recorded before it is
        // compared, so the matching status is itself in `m_statuses`.
        while (std::chrono::steady_clock::now() < deadline) {
            for (auto& update : m_worker->take_updates()) {
                // Pulled payloads never match a message. They are collected so a test can inspect
                // what the pass delivered.
                if (auto* pulled = std::get_if<DeviceSyncUpdate::Pulled>(&update.value)) {
                    m_pulled.push_back(std::move(pulled->payload));
                    continue;
                }
                auto const& status = std::get<DeviceSyncStatus>(update.value);
                m_statuses.push_back(status);
                if (status.message == message)
                    return status;
            }
            std::this_thread::sleep_for(5ms);
        }
        return std::nullopt;
    }

    std::vector<std::string> calls() const
    {
        // The log is copied under the lock because the worker thread appends to it while the test
        // reads.
        std::lock_guard lock(m_shared->mutex);
        return m_shared->log.calls;
    }

    void script(auto&& change)
    {
        // `change` runs under the shared mutex, so it can edit the script even while the worker is
        // running.
        std::lock_guard lock(m_shared->mutex);
        change(m_shared->script);
    }

    std::filesystem::path m_root;
    std::filesystem::path m_store;
    std::shared_ptr<FakeProvider::Shared> m_shared;
    std::optional<DeviceSyncWorker> m_worker;
    // Both vectors keep growing across calls until a test clears them. Counts such as "three
    // statuses" include everything since the worker started.
    std::vector<DeviceSyncStatus> m_statuses;
    std::vector<SyncPayload> m_pulled;
};

}

TEST_F(Worker, NinthCommandIsRefusedWhileAPassHoldsTheQueue)
{
    ASSERT_TRUE(PeerStore::save(m_store, std::vector { active_record(1) }).has_value());
    // With pulls held, the fake's pull blocks, which keeps the worker inside a pass for as long as
    // the test needs.
    script([](auto& s) { s.hold_pulls = true; });
    start();
    ASSERT_TRUE(status_saying("Approved devices are ready to sync.").has_value());
    ASSERT_TRUE(m_worker->send(sync_now_command({})));
    // Waiting until one pull is held shows the SyncNow has left the queue. Without this wait the
    // SyncNow could still occupy a slot, and the eight sends below would not measure the queue's
    // full size.
    ASSERT_TRUE(wait_for_held_pulls(*m_shared, 1));
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(m_worker->send(approve_command("nobody"))) << i;
    // The ninth command is refused at once and not queued, so the queue holds eight commands while
    // a pass runs.
    EXPECT_FALSE(m_worker->send(approve_command("nobody")));
    release_pulls(*m_shared);
    ASSERT_TRUE(status_saying("Device sync is up to date.").has_value());
    // The queue drains: there is room again.
    bool accepted = false;
    // Once the pass ends, the worker works through the eight queued approves. The test retries for
    // up to 2 s (200 tries of 10 ms) until a send is accepted again.
    for (int i = 0; i < 200 && !accepted; ++i) {
        accepted = m_worker->send(approve_command("nobody"));
        if (!accepted)
            std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(accepted);
}

TEST_F(Worker, ShutdownDuringAPassEndsAfterThePeerInHand)
{
    ASSERT_TRUE(PeerStore::save(m_store, std::vector { active_record(1), active_record(2) }).has_value());
    script([](auto& s) { s.hold_pulls = true; });
    start();
    ASSERT_TRUE(m_worker->send(sync_now_command({})));
    // This second SyncNow waits in the queue behind the running pass and, as the call log shows,
    // never runs.
    ASSERT_TRUE(m_worker->send(sync_now_command({})));
    ASSERT_TRUE(wait_for_held_pulls(*m_shared, 1));
    // Shutdown is requested while the first peer's pull is still held. Sends are refused from then
    // on, but the peer in hand is finished: it is pulled, pushed and saved.
    m_worker->shutdown();
    EXPECT_FALSE(m_worker->send(sync_now_command({})));
    release_pulls(*m_shared);
    ASSERT_TRUE(m_worker->wait_until_ended(5s));
    // The second peer and the queued pass never ran; what the first gave was still saved.
    EXPECT_EQ(calls(), (std::vector<std::string> { "restore " + key_text(1), "restore " + key_text(2), "pull " + key_text(1),
                           "push " + key_text(1) }));
    auto records = PeerStore::load(m_store).value();
    EXPECT_TRUE(records[0].last_sync_at.has_value());
    EXPECT_FALSE(records[1].last_sync_at.has_value());
}

TEST_F(Worker, FailedRestoreAtStartIsShownAndEndsTheWorker)
{
    // Port 0 makes this second record fail its restore at start, while the first record is valid.
    auto broken = active_record(2, 0);
    ASSERT_TRUE(PeerStore::save(m_store, std::vector { active_record(1), broken }).has_value());
    start();
    // The failure status names the record and carries the store's error text. It still lists both
    // peers and the local key, and the worker then ends.
    auto status = status_saying("Could not restore " + broken.name + ": peer store error: stored peer connection metadata is invalid");
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->state, DeviceSyncState::NeedsAttention);
    EXPECT_EQ(status->peers.size(), 2u);
    EXPECT_EQ(status->local_key, key_text(99));
    ASSERT_TRUE(m_worker->wait_until_ended(5s));
    EXPECT_FALSE(m_worker->send(sync_now_command({})));
}

TEST_F(Worker, UnreadablePeerStoresEndTheWorkerWithTheirError)
{
    struct Case {
        char const* what;
        std::function<void(std::filesystem::path const&)> make;
        std::string message;
    };
    // These are three ways the store path cannot be read as a store: a directory, a FIFO and JSON
    // with version 2. For the FIFO the status must arrive within the 5 s of `status_saying`, so
    // reading it must not block the worker.
    std::vector<Case> cases {
        { "directory", [](auto const& path) { std::filesystem::create_directories(path); }, "peer store error: invalid peer store" },
        { "fifo", [](auto const& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "peer store error: invalid peer store" },
        { "version", [](auto const& path) { std::ofstream(path) << R"({"version":2,"peers":[]})"; }, "peer store error: unsupported peer store version" },
    };
    for (auto const& test : cases) {
        // The previous case's directory, FIFO or file is cleared, and the parent is recreated
        // before the next path is made.
        std::filesystem::remove_all(m_store);
        std::filesystem::create_directories(m_store.parent_path());
        test.make(m_store);
        // `start` replaces the previous worker, which has already ended, with a new one for this
        // case.
        start();
        auto status = status_saying(test.message);
        ASSERT_TRUE(status.has_value()) << test.what;
        EXPECT_EQ(status->state, DeviceSyncState::NeedsAttention) << test.what;
        EXPECT_TRUE(status->peers.empty()) << test.what;
        EXPECT_TRUE(m_worker->wait_until_ended(5s)) << test.what;
    }
}

TEST_F(Worker, PairApproveAndRevokeMatchDevicesByKeyBytes)
{
    auto const id = key_text(7);
    // Both invites pair the same 32 key bytes, one in the standard alphabet and one in the
    // URL-safe alphabet.
    script([&](auto& s) {
        s.pairings.emplace("invite-a", id);
        s.pairings.emplace("invite-b", url_safe_key_text(7));
    });
    start();
    ASSERT_TRUE(status_saying("Paste a Grayjay pairing invite to add your first device.").has_value());

    ASSERT_TRUE(m_worker->send(pair_command("invite-a")));
    auto paired = status_saying("Device authenticated. Review its fingerprint and approve access.");
    ASSERT_TRUE(paired.has_value());
    ASSERT_EQ(paired->peers.size(), 1u);
    EXPECT_EQ(paired->peers[0].name, "Grayjay " + id.substr(0, 8));
    EXPECT_TRUE(paired->peers[0].pending_approval);
    // The three statuses are the start's "Paste…" status, the Pairing-state wait and the
    // Ready-state authentication, with the new record still pending.
    ASSERT_EQ(m_statuses.size(), 3u);
    EXPECT_EQ(m_statuses[1].message, "Waiting for approval on the other device…");
    EXPECT_EQ(m_statuses[1].state, DeviceSyncState::Pairing);
    EXPECT_EQ(paired->state, DeviceSyncState::Ready);

    // The same device again, under the URL-safe form of its key, while still pending: refused.
    ASSERT_TRUE(m_worker->send(pair_command("invite-b")));
    // The same bytes under another text are recognised as the device already on record, so no
    // second record appears and the count stays 1.
    auto refused = status_saying("peer was revoked on this device");
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->peers.size(), 1u);

    // Unknown ids change nothing and post nothing.
    m_statuses.clear();
    ASSERT_TRUE(m_worker->send(approve_command("unknown")));
    ASSERT_TRUE(m_worker->send(revoke_command("unknown")));
    ASSERT_TRUE(m_worker->send(approve_command(id)));
    auto approved = status_saying("Device approved. Sync is ready.");
    ASSERT_TRUE(approved.has_value());
    EXPECT_EQ(m_statuses.size(), 1u);
    EXPECT_FALSE(approved->peers[0].pending_approval);
    // The record as approved is also what was saved to disk.
    EXPECT_EQ(PeerStore::load(m_store).value(), approved->peers);

    // The revoke uses the URL-safe text and still finds the record stored under the standard text.
    ASSERT_TRUE(m_worker->send(revoke_command(url_safe_key_text(7))));
    auto revoked = status_saying("Device revoked. Its key can no longer sync.");
    ASSERT_TRUE(revoked.has_value());
    EXPECT_TRUE(revoked->peers[0].revoked_at.has_value());
    auto const log = calls();
    // The provider is told to forget the key in the text the revoke command used.
    EXPECT_EQ(log.back(), "forget " + url_safe_key_text(7));
    {
        std::lock_guard lock(m_shared->mutex);
        EXPECT_TRUE(m_shared->log.table.empty());
    }
    // Approving a revoked record changes nothing.
    m_statuses.clear();
    ASSERT_TRUE(m_worker->send(approve_command(id)));
    ASSERT_TRUE(m_worker->send(sync_now_command({})));
    ASSERT_TRUE(status_saying("Device sync is up to date.").has_value());
    EXPECT_EQ(m_statuses.size(), 2u); // the pass's two statuses only
}

TEST_F(Worker, ApprovalChecksTheRecordBeforeSavingIt)
{
    // The record is pending and carries invalid metadata (port 0), so approving it must fail
    // validation.
    auto pending = active_record(3, 0);
    pending.pending_approval = true;
    ASSERT_TRUE(PeerStore::save(m_store, std::vector { pending }).has_value());
    start();
    ASSERT_TRUE(m_worker->send(approve_command(pending.id)));
    auto status = status_saying("peer store error: stored peer connection metadata is invalid");
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->state, DeviceSyncState::NeedsAttention);
    // The failed approval leaves the stored record pending, which shows the record is checked
    // before it is written.
    EXPECT_TRUE(PeerStore::load(m_store).value()[0].pending_approval);
}

TEST_F(Worker, PairingAtTheRecordLimitForgetsThePeer)
{
    std::vector<PeerRecord> records;
    // This fills the store with 64 approved records, keys 1 to 64. Key 200 is then a 65th device.
    for (uint8_t i = 0; i < 64; ++i)
        records.push_back(active_record(static_cast<uint8_t>(i + 1)));
    // The first record's address is changed so that re-pairing it can be seen to replace the route
    // with the pairing's 192.0.2.1.
    records[0].descriptor.addresses = { "192.0.2.200" };
    ASSERT_TRUE(PeerStore::save(m_store, records).has_value());
    script([&](auto& s) {
        s.pairings.emplace("new", key_text(200));
        s.pairings.emplace("known", key_text(1));
    });
    start();
    ASSERT_TRUE(m_worker->send(pair_command("new")));
    ASSERT_TRUE(status_saying("peer store error: the approved-device limit has been reached").has_value());
    // When the limit refuses the new device, the provider is told to forget its key.
    EXPECT_EQ(calls().back(), "forget " + key_text(200));
    // A known active device pairs again: its record is updated (new route, pending again).
    ASSERT_TRUE(m_worker->send(pair_command("known")));
    auto status = status_saying("Device authenticated. Review its fingerprint and approve access.");
    ASSERT_TRUE(status.has_value());
    // Re-pairing a known device updates its record in place: the count stays 64, and the record
    // becomes pending again while keeping `approved_at`.
    ASSERT_EQ(status->peers.size(), 64u);
    EXPECT_EQ(status->peers[0].descriptor.addresses, (std::vector<std::string> { "192.0.2.1" }));
    EXPECT_TRUE(status->peers[0].pending_approval);
    EXPECT_EQ(status->peers[0].approved_at, 1u);
}

// Each peer's pull, push and failure, and what the pass reports and keeps.
TEST_F(Worker, PassOutcomesPerPeer)
{
    ASSERT_TRUE(PeerStore::save(m_store, std::vector { active_record(1), active_record(2), active_record(3), active_record(4) }).has_value());
    // Peer 1 succeeds; peer 2's pull returns data together with an error; peer 3's pull fails
    // outright. Peer 4 has no scripted pull and succeeds in pulling, but its push fails.
    script([](auto& s) {
        s.pulls.emplace(key_text(1), PullResult { { { "sub-a", "sub-b" }, { "video-1" } }, std::nullopt });
        // Cut short: what arrived is kept, the peer is not pushed to and not marked synced.
        s.pulls.emplace(key_text(2), PullResult { { { "sub-b", "sub-c" }, {} }, DeviceSyncError::transport("io: failed to fill whole buffer") });
        s.pulls.emplace(key_text(3), sync_error(DeviceSyncError::transport("io: Connection refused (os error 111)")));
        s.push_failures.emplace(key_text(4), DeviceSyncError::transport("io: Broken pipe (os error 32)"));
    });
    start();
    SyncPayload ours { { "https://www.youtube.com/@mine" }, {} };
    ASSERT_TRUE(m_worker->send(sync_now_command(ours)));
    // Three of the four peers fail: peer 2 (pull cut short), peer 3 (pull refused) and peer 4
    // (push failed).
    auto status = status_saying("3 device operation(s) failed");
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->state, DeviceSyncState::NeedsAttention);
    EXPECT_EQ(m_statuses[m_statuses.size() - 2].state, DeviceSyncState::Syncing);
    ASSERT_EQ(m_pulled.size(), 1u);
    // The pulls of all peers are merged into one payload with duplicates dropped. {sub-a, sub-b}
    // from peer 1 and {sub-b, sub-c} from peer 2 give sub-a, sub-b, sub-c in first-seen order.
    EXPECT_EQ(m_pulled[0], (SyncPayload { { "sub-a", "sub-b", "sub-c" }, { "video-1" } }));
    // After the start-up restores, each peer is pulled, and it is pushed only when its pull ended
    // without an error. That is why peers 2 and 3 have no push entry.
    EXPECT_EQ(calls(), (std::vector<std::string> { "restore " + key_text(1), "restore " + key_text(2), "restore " + key_text(3),
                           "restore " + key_text(4), "pull " + key_text(1), "push " + key_text(1), "pull " + key_text(2), "pull " + key_text(3),
                           "pull " + key_text(4), "push " + key_text(4) }));
    EXPECT_EQ(m_shared->pushed[0], ours);

    auto const& peers = status->peers;
    EXPECT_TRUE(peers[0].last_sync_at && !peers[0].last_error);
    EXPECT_EQ(peers[1].last_error, "transport error: io: failed to fill whole buffer");
    EXPECT_FALSE(peers[1].last_sync_at);
    EXPECT_EQ(peers[2].last_error, "transport error: io: Connection refused (os error 111)");
    EXPECT_EQ(peers[3].last_error, "transport error: io: Broken pipe (os error 32)");
    // The per-peer outcomes reported in the status are also what the pass saved.
    EXPECT_EQ(PeerStore::load(m_store).value(), peers);
}

// Devices that each send as much as one pull keeps: the pass keeps no more than that of each list
// for all of them together, the first device's addresses first.
TEST_F(Worker, PassKeepsOfAllDevicesWhatOnePullMay)
{
    ASSERT_TRUE(PeerStore::save(m_store, std::vector { active_record(1), active_record(2) }).has_value());
    auto addresses = [](std::string const& prefix) {
        std::vector<std::string> list;
        // Each list is exactly the per-pull cap, and each has a distinct prefix, so any entry from
        // the second device would show in the result.
        for (std::size_t i = 0; i < max_pulled_addresses; ++i)
            list.push_back(prefix + std::to_string(i));
        return list;
    };
    script([&](auto& s) {
        s.pulls.emplace(key_text(1), PullResult { { addresses("a"), addresses("v") }, std::nullopt });
        s.pulls.emplace(key_text(2), PullResult { { addresses("b"), { "w" } }, std::nullopt });
    });
    start();
    ASSERT_TRUE(m_worker->send(sync_now_command({})));
    ASSERT_TRUE(status_saying("Device sync is up to date.").has_value());
    ASSERT_EQ(m_pulled.size(), 1u);
    // The first device fills both lists to the cap. The second device's entries, including the
    // single history entry "w", are all left out.
    EXPECT_EQ(m_pulled[0].subscriptions, addresses("a"));
    EXPECT_EQ(m_pulled[0].history, addresses("v"));
}

// A save that fails after a pass counts as a failed operation, and its error shows on the first
// device that shows a sync state (not one waiting for approval); the next pass that saves takes
// it away.
TEST_F(Worker, FailedSaveAfterAPassIsToldOnTheFirstActiveRecordUntilASaveSucceeds)
{
    auto waiting = active_record(1);
    waiting.pending_approval = true;
    // The first record waits for approval, so the save error is expected on the second record, the
    // first active one.
    ASSERT_TRUE(PeerStore::save(m_store, std::vector { waiting, active_record(2) }).has_value());
    start();
    ASSERT_TRUE(status_saying("Approved devices are ready to sync.").has_value());
    // The store's directory becomes unwritable for the worker: a file where its parent was.
    std::filesystem::remove_all(m_store.parent_path());
    // A regular file now sits where the store's directory was, so the save after the pass cannot
    // create the store.
    std::ofstream(m_store.parent_path()) << "in the way";
    ASSERT_TRUE(m_worker->send(sync_now_command({})));
    auto failed = status_saying("1 device operation(s) failed");
    ASSERT_TRUE(failed.has_value());
    ASSERT_EQ(failed->peers.size(), 2u);
    // The record waiting for approval shows no sync state and gets no error, even though it comes
    // first.
    EXPECT_FALSE(failed->peers[0].last_error.has_value()) << *failed->peers[0].last_error;
    ASSERT_TRUE(failed->peers[1].last_error.has_value());
    EXPECT_TRUE(failed->peers[1].last_error->starts_with("peer store error: ")) << *failed->peers[1].last_error;

    // Removing the file and recreating the directory lets the next pass save again. That
    // successful save clears the earlier error from the record.
    std::filesystem::remove(m_store.parent_path());
    std::filesystem::create_directories(m_store.parent_path());
    ASSERT_TRUE(m_worker->send(sync_now_command({})));
    auto synced = status_saying("Device sync is up to date.");
    ASSERT_TRUE(synced.has_value());
    EXPECT_FALSE(synced->peers[0].last_error.has_value());
    EXPECT_FALSE(synced->peers[1].last_error.has_value());
    EXPECT_EQ(PeerStore::load(m_store).value(), synced->peers);
}

TEST_F(Worker, PassRepeatsWithTheLastPayloadWhenIdle)
{
    ASSERT_TRUE(PeerStore::save(m_store, std::vector { active_record(1) }).has_value());
    // With a 150 ms interval, idle repeats come quickly. The 400 ms sleep shows that none start
    // before the first SyncNow.
    start(150ms);
    // No pass before the first SyncNow, however long the worker waits.
    std::this_thread::sleep_for(400ms);
    // The single call is the start-up restore of the one stored record.
    EXPECT_EQ(calls().size(), 1u);
    ASSERT_TRUE(m_worker->send(sync_now_command({ { "first" }, {} })));
    ASSERT_TRUE(m_worker->send(sync_now_command({ { "second" }, {} })));
    ASSERT_TRUE(status_saying("Device sync is up to date.").has_value());
    // The third up-to-date status comes from an idle repeat that nothing sent.
    ASSERT_TRUE(status_saying("Device sync is up to date.").has_value());
    ASSERT_TRUE(status_saying("Device sync is up to date.").has_value());
    std::lock_guard lock(m_shared->mutex);
    ASSERT_GE(m_shared->pushed.size(), 3u);
    // The repeat pushes the most recent payload: pushes 0 and 1 carry "first" and "second", and
    // push 2 repeats "second".
    EXPECT_EQ(m_shared->pushed[2].subscriptions, std::vector<std::string> { "second" });
}

namespace {

// An update in a few words, to compare sequences of them.
std::string describe(DeviceSyncUpdate const& update)
{
    if (auto const* status = std::get_if<DeviceSyncStatus>(&update.value))
        return "status " + status->message;
    if (std::holds_alternative<DeviceSyncUpdate::Pulled>(update.value))
        return "pulled";
    if (std::holds_alternative<DeviceSyncUpdate::Stopped>(update.value))
        return "stopped";
    // Any other update is a refusal, which carries the whole command back. That lets the text show
    // which command came back and with what content.
    auto const& command = std::get<DeviceSyncUpdate::Refused>(update.value).command.value;
    if (auto const* sync_now = std::get_if<DeviceSyncCommand::SyncNow>(&command))
        return "refused sync " + (sync_now->payload.subscriptions.empty() ? std::string() : sync_now->payload.subscriptions[0]);
    if (auto const* pair = std::get_if<DeviceSyncCommand::Pair>(&command))
        return "refused pair " + std::string(pair->invite_text());
    if (auto const* approve = std::get_if<DeviceSyncCommand::Approve>(&command))
        return "refused approve " + approve->peer_id;
    return "refused revoke " + std::get<DeviceSyncCommand::Revoke>(command).peer_id;
}

// What the worker posts within `timeout`, until `count` updates have come.
std::vector<std::string> updates_of(DeviceSyncWorker& worker, std::size_t count, std::chrono::milliseconds timeout = 5s)
{
    std::vector<std::string> seen;
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    // The loop stops once `count` updates are seen or the deadline passes. A batch is taken whole,
    // so more than `count` may come back.
    while (seen.size() < count && std::chrono::steady_clock::now() < deadline) {
        for (auto const& update : worker.take_updates())
            seen.push_back(describe(update));
        std::this_thread::sleep_for(2ms);
    }
    return seen;
}

// Every update of a started worker until it posts a status whose message is not the loading one
// (at most 10 s).
std::optional<DeviceSyncStatus> first_worker_status(DeviceSyncWorker& worker)
{
    auto const deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        // This returns the first status posted and skips other updates. The loading status is
        // returned by the start itself, not posted as an update, so it never shows up here.
        for (auto& update : worker.take_updates()) {
            if (auto* status = std::get_if<DeviceSyncStatus>(&update.value))
                return *status;
        }
        std::this_thread::sleep_for(2ms);
    }
    return std::nullopt;
}

}

// The key is made on the worker's thread: the start returns with the loading status, and the
// worker's first status brings the key or says why there is none, in the texts of a start that
// fails on the spot. Only a thread that cannot be made fails the start itself.
TEST(DeviceSyncStart, KeyFailuresArriveAsTheWorkersFirstStatus)
{
    char pattern[] = "/tmp/vexa-start-XXXXXX";
    std::filesystem::path root = ::mkdtemp(pattern);
    // Each source returns `size` identical bytes. In the cases below, 15 bytes are rejected as too
    // little key material and 16 bytes are accepted.
    auto secret_of = [](std::size_t size) {
        return [size](std::string_view) -> kaso::ErrorOr<std::vector<uint8_t>> { return std::vector<uint8_t>(size, 5); };
    };
    DeviceSyncSeams seams;
    seams.peer_store_path = root / "peers.json";
    // The start returns this loading status with no peers, no key and Ready state, even when
    // fetching the key later fails.
    DeviceSyncStatus const loading { "Loading approved devices…", {}, std::nullopt, DeviceSyncState::Ready };

    struct Case {
        char const* what;
        SecretSource secrets;
        std::string message;
    };
    Case const failures[] = {
        { "short material", secret_of(15), "device key unavailable: host secret broker returned insufficient key material" },
        { "portal refusal", [](std::string_view) -> kaso::ErrorOr<std::vector<uint8_t>> { return kaso::make_error("secret portal: the request was refused"); },
            "device key unavailable: secret portal: the request was refused" },
    };
    for (auto const& failure : failures) {
        seams.secrets = failure.secrets;
        auto started = start_device_sync_worker("Kaso Vexa", seams);
        ASSERT_TRUE(started.worker.has_value()) << failure.what;
        EXPECT_EQ(started.status, loading) << failure.what;
        auto status = first_worker_status(*started.worker);
        ASSERT_TRUE(status.has_value()) << failure.what;
        // A key failure posts an Unavailable status with no peers and no key. The portal's text
        // appears after "device key unavailable: ".
        EXPECT_EQ(*status, (DeviceSyncStatus { failure.message, {}, std::nullopt, DeviceSyncState::Unavailable })) << failure.what;
        EXPECT_TRUE(started.worker->wait_until_ended(5s)) << failure.what;
        EXPECT_FALSE(started.worker->send(DeviceSyncCommand { DeviceSyncCommand::Approve { "x" } })) << failure.what;
    }
    // No failed start creates the peer store.
    EXPECT_FALSE(std::filesystem::exists(root / "peers.json"));

    seams.secrets = secret_of(16);
    // If making the thread throws, the start itself fails: no worker is returned, and an
    // Unavailable status takes the place of the loading one.
    seams.spawn = [](std::function<void()>) { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); };
    auto no_thread = start_device_sync_worker("Kaso Vexa", seams);
    EXPECT_FALSE(no_thread.worker.has_value());
    EXPECT_EQ(no_thread.status.message, "Could not start the device-sync worker.");
    EXPECT_EQ(no_thread.status.state, DeviceSyncState::Unavailable);

    // With the throwing seam cleared, the start can make its thread again, and the 16-byte secret
    // yields a working key.
    seams.spawn = {};
    auto started = start_device_sync_worker("Kaso Vexa", seams);
    ASSERT_TRUE(started.worker.has_value());
    EXPECT_EQ(started.status, loading);
    auto ready = first_worker_status(*started.worker);
    ASSERT_TRUE(ready.has_value());
    EXPECT_EQ(ready->message, "Paste a Grayjay pairing invite to add your first device.");
    EXPECT_EQ(ready->state, DeviceSyncState::Ready);
    ASSERT_TRUE(ready->local_key.has_value());
    // 44 characters is the length of 32 bytes in standard base64.
    EXPECT_EQ(ready->local_key->size(), 44u);
    started.worker->shutdown();
    EXPECT_TRUE(started.worker->wait_until_ended(5s));
    std::filesystem::remove_all(root);
}

// A portal that takes its time holds up only the worker: the start returns while the secret is
// still being asked for, and a command sent meanwhile is served once the key is there.
TEST(DeviceSyncStart, ReturnsBeforeThePortalAnswers)
{
    char pattern[] = "/tmp/vexa-start-XXXXXX";
    std::filesystem::path root = ::mkdtemp(pattern);
    // The held secret keeps its answer until `release`, which lets the test see whether the start
    // waits for it.
    HeldSecret portal(std::vector<uint8_t>(32, 7));
    DeviceSyncSeams seams;
    seams.peer_store_path = root / "peers.json";
    seams.secrets = portal.source();

    auto started = start_device_sync_worker("Kaso Vexa", seams);
    ASSERT_TRUE(started.worker.has_value());
    ASSERT_TRUE(portal.wait_until_asked(5s));
    // The worker's thread has asked for the secret but has no answer yet, and the start has
    // already returned.
    EXPECT_FALSE(portal.answered()) << "the start waited for the secret";
    EXPECT_EQ(started.status.message, "Loading approved devices…");
    EXPECT_TRUE(started.worker->take_updates().empty());
    // A command sent before the key exists is queued and served once the key arrives.
    ASSERT_TRUE(started.worker->send(sync_now_command({ {}, {} })));
    portal.release();
    auto const deadline = std::chrono::steady_clock::now() + 10s;
    std::vector<std::string> messages;
    while ((messages.empty() || messages.back() != "Device sync is up to date.") && std::chrono::steady_clock::now() < deadline) {
        for (auto& update : started.worker->take_updates()) {
            if (auto* status = std::get_if<DeviceSyncStatus>(&update.value)) {
                messages.push_back(status->message);
                EXPECT_TRUE(status->local_key.has_value());
            }
        }
        std::this_thread::sleep_for(2ms);
    }
    // Every status from the first onward carries the local key, so none of them is posted before
    // the key exists.
    EXPECT_EQ(messages, (std::vector<std::string> { "Paste a Grayjay pairing invite to add your first device.", "Syncing approved devices…", "Device sync is up to date." }));
    started.worker->shutdown();
    EXPECT_TRUE(started.worker->wait_until_ended(5s));
    std::filesystem::remove_all(root);
}

TEST(DeviceSyncStart, ThreadNameFitsTheSystemLimit)
{
    // Linux thread names are limited to 15 characters plus the terminator. The long name is cut to
    // its first 15 characters, and a shorter name passes unchanged.
    EXPECT_EQ(system_thread_name(DeviceSyncWorker::thread_name), "vexa-grayjay-sy");
    EXPECT_EQ(system_thread_name("short"), "short");
}

// Commands sent while the worker starts wait in its queue. When the start fails they are handed
// back, in order and whole, after the failure and the word that the worker has stopped; the
// worker then counts as ended and refuses further sends at once.
TEST(DeviceSyncStart, CommandsSentBeforeAFailedStartAreHandedBack)
{
    char pattern[] = "/tmp/vexa-start-XXXXXX";
    std::filesystem::path root = ::mkdtemp(pattern);
    HeldSecret portal(kaso::make_error("secret portal: the request was refused"));
    DeviceSyncSeams seams;
    seams.peer_store_path = root / "peers.json";
    seams.secrets = portal.source();
    auto started = start_device_sync_worker("Kaso Vexa", seams);
    ASSERT_TRUE(started.worker.has_value());
    ASSERT_TRUE(portal.wait_until_asked(5s));
    auto& worker = *started.worker;
    // These four commands are queued while the secret is still held, one of each kind.
    ASSERT_TRUE(worker.send(sync_now_command({ { "https://www.youtube.com/@a" }, {} })));
    ASSERT_TRUE(worker.send(pair_command("grayjay://invite")));
    ASSERT_TRUE(worker.send(approve_command("peer-a")));
    ASSERT_TRUE(worker.send(revoke_command("peer-r")));
    portal.release();

    // Six updates arrive: the failure status, the stopped notice, then each command refused in the
    // order it was sent, with its content intact.
    EXPECT_EQ(updates_of(worker, 6), (std::vector<std::string> { "status device key unavailable: secret portal: the request was refused",
                                         "stopped", "refused sync https://www.youtube.com/@a", "refused pair grayjay://invite",
                                         "refused approve peer-a", "refused revoke peer-r" }));
    EXPECT_TRUE(worker.wait_until_ended(5s));
    EXPECT_FALSE(worker.send(approve_command("later")));
    // A shutdown after the worker has ended posts nothing further, not even a second stopped
    // notice.
    worker.shutdown();
    EXPECT_TRUE(updates_of(worker, 1, 200ms).empty());
    std::filesystem::remove_all(root);
}

// A peer store that cannot be read ends the worker as it starts: every command it took before it
// ended comes back, however the sends and the end interleave.
TEST_F(Worker, CommandsTakenBeforeAFailedLoadAreHandedBack)
{
    // A directory at the store path makes the load fail as soon as the worker starts.
    std::filesystem::create_directories(m_store);
    start();
    std::size_t accepted = 0;
    // The loop keeps sending until one send is refused, capped at 100. Every send that was
    // accepted must come back, however the sends and the end interleave.
    while (accepted < 100 && m_worker->send(approve_command(std::to_string(accepted))))
        ++accepted;
    ASSERT_TRUE(m_worker->wait_until_ended(5s));
    // The expected total is the accepted commands plus the failure status and the stopped notice.
    auto const seen = updates_of(*m_worker, accepted + 2);
    ASSERT_EQ(seen.size(), accepted + 2);
    EXPECT_EQ(seen[0], "status peer store error: invalid peer store");
    EXPECT_EQ(seen[1], "stopped");
    for (std::size_t i = 0; i < accepted; ++i)
        EXPECT_EQ(seen[i + 2], "refused approve " + std::to_string(i));
}
