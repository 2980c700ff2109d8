/*
 * The device-sync worker thread's body. It makes the identity when that was deferred, loads the
 * peer store and restores every active peer, then waits on the command queue for up to
 * `pass_interval` at a time; a quiet interval repeats the last SyncNow pass. Pair, approve and
 * revoke change a copy of the records, save that copy, and only then replace `m_records`, so a
 * failed save leaves memory as the store had it. Every change is told through `post`, a full
 * snapshot sent without waiting. A failed start switches to handing back commands until the queue
 * closes.
 */
#include "src/sync/DeviceSyncWorkerLoop.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include <fmt/format.h>

#include "kaso/platform/Log.h"
#include "src/sync/PairingInvite.h"
#include "src/sync/PayloadMerger.h"
#include "src/sync/PeerIdentity.h"
#include "src/sync/PeerStore.h"

namespace vexa::sync {

namespace {

// Bounds only new records in `record_paired_peer`; re-pairing a known key adds none.
constexpr std::size_t max_peer_records = PeerStore::max_records;

// Whole seconds since the Unix epoch; 0 before it.
uint64_t now_seconds()
{
    auto const since = std::chrono::system_clock::now().time_since_epoch();
    auto const seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds < 0 ? 0 : static_cast<uint64_t>(seconds);
}

auto logger() { return kaso::log::target("vexa::device_sync"); }

}

// The identity is ready here, so `m_setup` stays empty and `run` skips `set_up`.
DeviceSyncWorkerLoop::DeviceSyncWorkerLoop(std::unique_ptr<SyncProvider> provider, std::filesystem::path peer_store_path,
    std::string local_key, std::chrono::milliseconds pass_interval, kaso::Receiver<DeviceSyncCommand> commands,
    kaso::Sender<DeviceSyncUpdate> updates, std::shared_ptr<detail::WorkerLifetime> lifetime)
    : m_provider(std::move(provider))
    , m_peer_store_path(std::move(peer_store_path))
    , m_local_key(std::move(local_key))
    , m_pass_interval(pass_interval)
    , m_commands(std::move(commands))
    , m_updates(std::move(updates))
    , m_lifetime(std::move(lifetime))
{
}

// Provider, key and store path stay empty until `set_up` fills them at the start of `run`.
DeviceSyncWorkerLoop::DeviceSyncWorkerLoop(DeviceSyncSetup setup, std::chrono::milliseconds pass_interval,
    kaso::Receiver<DeviceSyncCommand> commands, kaso::Sender<DeviceSyncUpdate> updates, std::shared_ptr<detail::WorkerLifetime> lifetime)
    : m_setup(std::move(setup))
    , m_pass_interval(pass_interval)
    , m_commands(std::move(commands))
    , m_updates(std::move(updates))
    , m_lifetime(std::move(lifetime))
{
}

// `std::exchange` leaves `m_setup` empty, so the setup runs once, and its captures go away when
// this returns.
bool DeviceSyncWorkerLoop::set_up()
{
    auto setup = std::exchange(m_setup, {});
    auto made = setup();
    if (!made) {
        // As a start that failed on the spot shows it: no devices, no key, nothing to do.
        (void)m_updates.try_send(DeviceSyncUpdate { DeviceSyncStatus { std::move(made.error()), {}, std::nullopt, DeviceSyncState::Unavailable } });
        return false;
    }
    m_provider = std::move(made->provider);
    m_local_key = std::move(made->local_key);
    m_peer_store_path = std::move(made->peer_store_path);
    return true;
}

bool DeviceSyncWorkerLoop::stopping() const
{
    // The application is gone when nobody reads the updates any more.
    return m_lifetime->stop_requested.load() || m_updates.is_closed();
}

// Each status carries a copy of all records and the key, so the receiver can replace its previous
// snapshot whole.
void DeviceSyncWorkerLoop::post(std::string message, DeviceSyncState state)
{
    (void)m_updates.try_send(DeviceSyncUpdate { DeviceSyncStatus { std::move(message), m_records, m_local_key, state } });
}

// Compares with `same_peer_key`, so two base64 forms of the same key bytes match.
std::optional<std::size_t> DeviceSyncWorkerLoop::find_by_key(std::vector<PeerRecord> const& records, std::string const& peer_id) const
{
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (same_peer_key(records[i].id, peer_id))
            return i;
    }
    return std::nullopt;
}

void DeviceSyncWorkerLoop::run()
{
    // Short-circuits: the setup runs only when it was deferred, and the restore is skipped after a
    // failed setup.
    if ((m_setup && !set_up()) || !restore_known_peers()) {
        hand_back_commands();
        return;
    }
    post(has_active_peer(m_records) ? "Approved devices are ready to sync." : "Paste a Grayjay pairing invite to add your first device.",
        DeviceSyncState::Ready);

    while (!stopping()) {
        auto command = m_commands.receive_for(m_pass_interval);
        // Checked again after the wait, because a stop may come during it; a command received then
        // is dropped unhandled.
        if (stopping())
            return;
        if (command) {
            handle(*command);
            continue;
        }
        // Tells a closed queue apart from a plain timeout: both leave `command` empty.
        if (m_commands.is_disconnected())
            return;
        // Before the first SyncNow a timeout does nothing. After it, each quiet interval repeats
        // the pass: with 300 000 ms, a command at 200 s restarts the wait, so the next periodic
        // pass is no earlier than 500 s.
        if (m_last_payload) {
            auto const payload = *m_last_payload;
            sync_pass(payload);
        }
    }
}

// `mark_ended` comes before Stopped is posted, so `has_ended` is already true for anyone who reads
// Stopped.
void DeviceSyncWorkerLoop::hand_back_commands()
{
    // Commands sent while the worker was starting wait in the queue, and one may still be on its
    // way: the sender learns only from the updates that the worker has ended. So the worker keeps
    // reading until every sender has let the queue go, handing each command back to be answered
    // as a refused send is; the application lets go once it has read that the worker stopped.
    m_lifetime->mark_ended();
    (void)m_updates.try_send(DeviceSyncUpdate { DeviceSyncUpdate::Stopped {} });
    while (!stopping()) {
        // Blocks until a command comes or every sender has let the queue go; the latter returns
        // nothing and ends the thread.
        auto command = m_commands.receive();
        if (!command)
            return;
        (void)m_updates.try_send(DeviceSyncUpdate { DeviceSyncUpdate::Refused { std::move(*command) } });
    }
}

// Revoked and pending records are kept but not restored; one failed restore ends the start, with
// the loaded records still in the posted status.
bool DeviceSyncWorkerLoop::restore_known_peers()
{
    auto loaded = PeerStore::load(m_peer_store_path);
    if (!loaded) {
        post(loaded.error().display(), DeviceSyncState::NeedsAttention);
        return false;
    }
    m_records = std::move(*loaded);
    for (auto const& record : m_records) {
        if (!record.is_active())
            continue;
        if (auto restored = m_provider->restore_peer(record.descriptor); !restored) {
            post(fmt::format("Could not restore {}: {}", record.name, restored.error().display()), DeviceSyncState::NeedsAttention);
            return false;
        }
    }
    return true;
}

void DeviceSyncWorkerLoop::handle(DeviceSyncCommand& command)
{
    // The payload is remembered before the pass, so later periodic passes reuse it even if this
    // one fails.
    if (auto* sync_now = std::get_if<DeviceSyncCommand::SyncNow>(&command.value)) {
        m_last_payload = sync_now->payload;
        sync_pass(sync_now->payload);
    } else if (auto* pairing = std::get_if<DeviceSyncCommand::Pair>(&command.value)) {
        pair(*pairing);
    } else if (auto* approval = std::get_if<DeviceSyncCommand::Approve>(&command.value)) {
        approve(approval->peer_id);
    } else if (auto* revocation = std::get_if<DeviceSyncCommand::Revoke>(&command.value)) {
        revoke(revocation->peer_id);
    }
}

// Pairing is posted before the provider call so the user sees it while the other device decides;
// the invite is wiped right after the call, whatever its result.
void DeviceSyncWorkerLoop::pair(DeviceSyncCommand::Pair& command)
{
    post("Waiting for approval on the other device…", DeviceSyncState::Pairing);
    auto peer_id = m_provider->pair_with_invite(command.invite_text());
    command.invite.wipe();
    if (!peer_id) {
        post(peer_id.error().display(), DeviceSyncState::NeedsAttention);
        return;
    }
    if (auto recorded = record_paired_peer(*peer_id); !recorded) {
        post(recorded.error().display(), DeviceSyncState::NeedsAttention);
        return;
    }
    post("Device authenticated. Review its fingerprint and approve access.", DeviceSyncState::Ready);
}

SyncErrorOr<void> DeviceSyncWorkerLoop::record_paired_peer(std::string const& peer_id)
{
    // A device is known by its key bytes, whichever base64 form its invite used this time.
    auto const existing = find_by_key(m_records, peer_id);
    // A known key whose record is not active is dropped by the provider and refused with the
    // Revoked error.
    if (existing && !m_records[*existing].is_active()) {
        m_provider->forget_peer(peer_id);
        return sync_error(DeviceSyncError::revoked());
    }
    auto descriptor = m_provider->peer_descriptor(peer_id);
    if (!descriptor)
        return sync_error(DeviceSyncError::peer_store("transport did not expose a public peer route"));

    auto records = m_records;
    // A device that pairs again keeps its record: its route is refreshed and it waits for approval
    // again.
    if (existing) {
        auto& record = records[*existing];
        record.descriptor = std::move(*descriptor);
        record.pending_approval = true;
        record.last_error.reset();
    } else if (records.size() >= max_peer_records) {
        m_provider->forget_peer(peer_id);
        return sync_error(DeviceSyncError::peer_store("the approved-device limit has been reached"));
    } else {
        PeerRecord record;
        record.id = peer_id;
        // Names the device by the first 8 characters of its id; `substr` takes the whole id when
        // it is shorter.
        record.name = "Grayjay " + peer_id.substr(0, 8);
        record.descriptor = std::move(*descriptor);
        record.approved_at = now_seconds();
        record.pending_approval = true;
        records.push_back(std::move(record));
    }
    // `TRY` returns the save error before `m_records` changes.
    TRY(PeerStore::save(m_peer_store_path, records));
    m_records = std::move(records);
    return {};
}

// Matches by exact id, not by key bytes, and skips revoked records; an unknown id does nothing and
// posts nothing.
void DeviceSyncWorkerLoop::approve(std::string const& peer_id)
{
    auto records = m_records;
    PeerRecord* record = nullptr;
    for (auto& candidate : records) {
        if (candidate.id == peer_id && !candidate.revoked_at) {
            record = &candidate;
            break;
        }
    }
    if (!record)
        return;
    record->pending_approval = false;
    record->approved_at = now_seconds();

    // Checked before anything is saved, so a record that could never be reached is not stored
    // as approved.
    auto const& descriptor = record->descriptor;
    if (!validate_device_info({ descriptor.public_key, descriptor.addresses, descriptor.port, std::nullopt })) {
        post(DeviceSyncError::peer_store("stored peer connection metadata is invalid").display(), DeviceSyncState::NeedsAttention);
        return;
    }
    // The store is saved before the provider restores the peer.
    if (auto saved = PeerStore::save(m_peer_store_path, records); !saved) {
        post(saved.error().display(), DeviceSyncState::NeedsAttention);
        return;
    }
    if (auto restored = m_provider->restore_peer(descriptor); !restored) {
        post(restored.error().display(), DeviceSyncState::NeedsAttention);
        return;
    }
    m_records = std::move(records);
    post("Device approved. Sync is ready.", DeviceSyncState::Ready);
}

// Every record with the same key bytes is revoked, all with one timestamp, so duplicates under
// other base64 forms cannot keep syncing.
void DeviceSyncWorkerLoop::revoke(std::string const& peer_id)
{
    auto records = m_records;
    if (!find_by_key(records, peer_id))
        return;
    auto const now = now_seconds();
    for (auto& record : records) {
        if (!same_peer_key(record.id, peer_id))
            continue;
        record.revoked_at = now;
        record.last_error.reset();
    }
    if (auto saved = PeerStore::save(m_peer_store_path, records); !saved) {
        post(saved.error().display(), DeviceSyncState::NeedsAttention);
        return;
    }
    m_records = std::move(records);
    // The provider forgets the peer only once the revocation is stored.
    m_provider->forget_peer(peer_id);
    post("Device revoked. Its key can no longer sync.", DeviceSyncState::Ready);
}

void DeviceSyncWorkerLoop::sync_pass(SyncPayload const& payload)
{
    post("Syncing approved devices…", DeviceSyncState::Syncing);
    // The payloads of all the devices together are held to what one pull may keep.
    PayloadMerger merger({ max_pulled_addresses, max_pulled_text });
    bool kept_all = true;
    int32_t failures = 0;

    // Ids are collected first; records that become active during the pass are not visited.
    std::vector<std::string> ids;
    for (auto const& record : m_records) {
        if (record.is_active())
            ids.push_back(record.id);
    }
    for (auto const& id : ids) {
        // A stop between peers ends the loop, but the records are still saved and a status posted.
        if (stopping())
            break;
        std::optional<DeviceSyncError> failure;
        auto pulled = m_provider->pull(id);
        if (pulled) {
            // What arrived before a transport error is kept; the pass still counts as failed.
            kept_all = merger.add(pulled->payload) && kept_all;
            failure = std::move(pulled->interrupted_by);
        } else {
            failure = std::move(pulled.error());
        }
        // Subscriptions are pushed only to a peer whose pull finished without error.
        if (!failure) {
            if (auto pushed = m_provider->push_subscriptions(id, payload); !pushed)
                failure = std::move(pushed.error());
        }
        // Results are written straight into `m_records`; the whole list is saved once after the
        // loop.
        for (auto& record : m_records) {
            if (record.id != id)
                continue;
            if (failure) {
                record.last_error = failure->display();
            } else {
                record.last_sync_at = now_seconds();
                record.last_error.reset();
            }
            break;
        }
        if (failure) {
            ++failures;
            logger()->warn("device sync failed peer={} error={}", id, failure->display());
        }
    }

    // A failed save counts as one more failure: three peers with one failed pull and a failed save
    // post "2 device operation(s) failed".
    if (auto saved = PeerStore::save(m_peer_store_path, m_records); !saved) {
        ++failures;
        // Told on the first device the page shows a sync state for, which the next pass that
        // reaches it settles: a device waiting for approval or revoked would keep it for good.
        auto shown = std::ranges::find_if(m_records, &PeerRecord::is_active);
        if (shown != m_records.end())
            shown->last_error = saved.error().display();
    }
    if (!kept_all)
        logger()->warn("sync pass dropped pulled addresses past its bound of {} addresses or {} bytes a list", max_pulled_addresses,
            max_pulled_text);
    auto merged = merger.take();
    // Pulled data is posted only when non-empty, and before the final status.
    if (!merged.empty())
        (void)m_updates.try_send(DeviceSyncUpdate { DeviceSyncUpdate::Pulled { std::move(merged) } });
    if (failures == 0)
        post("Device sync is up to date.", DeviceSyncState::Ready);
    else
        post(fmt::format("{} device operation(s) failed", failures), DeviceSyncState::NeedsAttention);
}

}
