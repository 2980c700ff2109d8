/*
 * Connects the application to the device sync worker through a command queue and an update queue
 * held by DeviceSyncHandle. The handle also shares a mutex-guarded secret buffer for the pairing
 * invite. Commands go out through send_command. A Pair command's invite is copied first and put
 * back in the buffer if the queue refuses it or the worker later reports it refused. drain_updates
 * folds status changes, pulled payloads, a stop and refusals into one DeviceSyncDrain. Handles
 * built without queues, by unavailable_device_sync, demo_device_sync or a failed start, show a
 * fixed status and fail every send.
 */
#include "src/app/DeviceSync.h"

#include <algorithm>
#include <span>
#include <utility>

#include "kaso/platform/Clock.h"

namespace vexa {

namespace {

bool is_space(uint8_t byte)
{
    // A space, or any ASCII control from tab through carriage return, counts as whitespace when an
    // invite is trimmed.
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

}

void PairingInviteBuffer::set_text(std::string_view text)
{
    // The view's bytes are copied into the secret buffer. The generation rises with every new
    // text, so readers can tell that it changed.
    auto bytes = std::span(reinterpret_cast<uint8_t const*>(text.data()), text.size());
    std::lock_guard lock(m_mutex);
    m_text = sync::SecretBytes(bytes);
    ++m_generation;
}

bool PairingInviteBuffer::is_empty() const
{
    std::lock_guard lock(m_mutex);
    return m_text.empty();
}

sync::SecretBytes PairingInviteBuffer::take()
{
    std::lock_guard lock(m_mutex);
    auto bytes = m_text.span();
    // The backward search stops at the first non-space byte, so a text made only of whitespace
    // yields an empty invite. Example: "  abc\n" gives abc.
    auto first = std::find_if_not(bytes.begin(), bytes.end(), is_space);
    auto last = std::find_if_not(bytes.rbegin(), std::reverse_iterator(first), is_space).base();
    sync::SecretBytes trimmed(std::span<uint8_t const>(first, last));
    // The stored text is wiped after the copy, so an invite can be taken only once.
    m_text.wipe();
    ++m_generation;
    return trimmed;
}

std::string PairingInviteBuffer::text() const
{
    std::lock_guard lock(m_mutex);
    auto bytes = m_text.span();
    return std::string(reinterpret_cast<char const*>(bytes.data()), bytes.size());
}

uint64_t PairingInviteBuffer::generation() const
{
    std::lock_guard lock(m_mutex);
    return m_generation;
}

bool PairingInviteBuffer::publish(std::string text)
{
    // The argument's own copy is wiped once it has been stored.
    set_text(text);
    sync::wipe_string(text);
    return true;
}

DeviceSyncHandle::DeviceSyncHandle(DeviceSyncStatus status)
    : m_status(std::move(status))
    , m_pairing_invite(std::make_shared<PairingInviteBuffer>())
{
}

DeviceSyncHandle::DeviceSyncHandle(kaso::Sender<DeviceSyncCommand> commands, kaso::Receiver<DeviceSyncUpdate> updates, DeviceSyncStatus status)
    : m_commands(std::move(commands))
    , m_updates(std::move(updates))
    , m_status(std::move(status))
    , m_pairing_invite(std::make_shared<PairingInviteBuffer>())
{
}

std::optional<std::string_view> refused_command_notice(DeviceSyncCommand const& command)
{
    // Returns the notice to show for a refused command, or none.
    if (auto const* sync_now = std::get_if<DeviceSyncCommand::SyncNow>(&command.value)) {
        // The first frame's own pass is not retried; the worker's periodic pass follows.
        if (sync_now->asker == DeviceSyncCommand::Asker::Application)
            return std::nullopt;
        return "Device sync is busy or unavailable";
    }
    if (std::holds_alternative<DeviceSyncCommand::Pair>(command.value))
        return "Device pairing is busy or unavailable";
    if (std::holds_alternative<DeviceSyncCommand::Approve>(command.value))
        return "Could not queue device approval";
    // Any other command kind gets the revocation notice.
    return "Could not queue device revocation";
}

bool DeviceSyncHandle::give_back_invite(sync::SecretBytes const& invite)
{
    // The invite goes back only into an empty buffer, so text entered since the send is not
    // overwritten; an empty invite is never restored.
    if (invite.empty() || !m_pairing_invite->is_empty())
        return false;
    m_pairing_invite->set_text(std::string_view(reinterpret_cast<char const*>(invite.data()), invite.size()));
    return true;
}

bool DeviceSyncHandle::send_command(DeviceSyncCommand command)
{
    // The queue drops what it refuses: keep the invite until the send is known to have gone.
    std::optional<sync::SecretBytes> invite;
    // The invite is copied before the command is moved into the queue.
    if (auto const* pair = std::get_if<DeviceSyncCommand::Pair>(&command.value))
        invite = pair->invite;
    // Without a command queue, because the worker never started or has stopped, nothing is sent
    // and false is returned.
    bool const sent = m_commands && m_commands->try_send(std::move(command)) == kaso::SendResult::Sent;
    if (!sent && invite)
        give_back_invite(*invite);
    return sent;
}

bool DeviceSyncHandle::request_sync_now(sync::SyncPayload payload)
{
    return send_command({ DeviceSyncCommand::SyncNow { std::move(payload), DeviceSyncCommand::Asker::Application } });
}

DeviceSyncDrain DeviceSyncHandle::drain_updates()
{
    DeviceSyncDrain drain;
    while (auto update = m_updates.try_receive()) {
        if (auto* status = std::get_if<DeviceSyncStatus>(&update->value)) {
            // A status equal to the current one is skipped, so changed reports only real
            // differences.
            if (*status == m_status)
                continue;
            m_status = std::move(*status);
            drain.changed = true;
        } else if (auto* pulled = std::get_if<DeviceSyncUpdate::Pulled>(&update->value)) {
            drain.pulled.push_back(std::move(pulled->payload));
        } else if (std::holds_alternative<DeviceSyncUpdate::Stopped>(update->value)) {
            // What is sent from now on fails at once; what was sent comes back below.
            m_commands.reset();
        } else if (auto* refused = std::get_if<DeviceSyncUpdate::Refused>(&update->value)) {
            if (auto const* pair = std::get_if<DeviceSyncCommand::Pair>(&refused->command.value))
                drain.changed = give_back_invite(pair->invite) || drain.changed;
            if (auto notice = refused_command_notice(refused->command))
                drain.notices.emplace_back(*notice);
        }
    }
    return drain;
}

bool request_device_pairing(DeviceSyncHandle& handle, sync::SecretBytes invite)
{
    // An empty invite is rejected before anything is queued.
    if (invite.empty())
        return false;
    return handle.send_command({ DeviceSyncCommand::Pair { std::move(invite) } });
}

bool request_device_approval(DeviceSyncHandle& handle, std::string_view peer_id)
{
    return handle.send_command({ DeviceSyncCommand::Approve { std::string(peer_id) } });
}

bool request_device_revocation(DeviceSyncHandle& handle, std::string_view peer_id)
{
    return handle.send_command({ DeviceSyncCommand::Revoke { std::string(peer_id) } });
}

sync::SecretBytes take_pairing_invite(DeviceSyncHandle const& handle)
{
    return handle.pairing_invite()->take();
}

DeviceSyncHandle start_live_device_sync(std::string const& device_name, sync::DeviceSyncSeams seams)
{
    auto started = sync::start_device_sync_worker(device_name, std::move(seams));
    // A worker that did not start leaves a handle with its status only and no queues.
    if (!started.worker)
        return DeviceSyncHandle(std::move(started.status));
    auto [commands, updates] = std::move(*started.worker).release_queues();
    return DeviceSyncHandle(std::move(commands), std::move(updates), std::move(started.status));
}

DeviceSyncHandle unavailable_device_sync()
{
    DeviceSyncStatus status;
    status.message = "Start the live app to initialize device sync.";
    status.state = DeviceSyncState::Unavailable;
    return DeviceSyncHandle(std::move(status));
}

DeviceSyncHandle demo_device_sync(uint64_t now_seconds)
{
    auto demo_peer = [](std::string id, std::string name, std::string key, std::string address) {
        sync::PeerRecord record;
        record.id = std::move(id);
        record.name = std::move(name);
        record.descriptor.public_key = std::move(key);
        record.descriptor.addresses = { std::move(address) };
        record.descriptor.port = 12315;
        return record;
    };
    // Clamped so the unsigned subtraction cannot wrap: at 1000 seconds the phone shows 820, and at
    // 100 it shows 0.
    uint64_t synced_at = now_seconds >= 180 ? now_seconds - 180 : 0;

    auto phone = demo_peer("6A:1C:92:7E:4B:80", "Pixel phone", "visual-active-key", "192.0.2.10");
    phone.approved_at = synced_at;
    phone.last_sync_at = synced_at;
    auto tablet = demo_peer("B5:73:0D:11:9A:CE", "Living-room tablet", "visual-pending-key", "192.0.2.11");
    tablet.approved_at = now_seconds;
    tablet.pending_approval = true;

    DeviceSyncStatus status;
    status.message = "Two devices are ready; one awaits your approval.";
    status.state = DeviceSyncState::Ready;
    status.local_key = "VX7K2M9QPL4RT8WN3HJD";
    status.peers = { std::move(phone), std::move(tablet) };
    return DeviceSyncHandle(std::move(status));
}

DeviceSyncHandle demo_device_sync()
{
    return demo_device_sync(kaso::platform::unix_time_seconds());
}

}
