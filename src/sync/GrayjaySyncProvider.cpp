#include "src/sync/GrayjaySyncProvider.h"

#include <fmt/format.h>

#include "kaso/platform/Log.h"
#include "src/sync/PairingInvite.h"
#include "src/sync/PayloadMerger.h"
#include "src/sync/PeerIdentity.h"
#include "src/sync/SecretBytes.h"
#include "src/sync/SyncMessages.h"

namespace vexa::sync {

namespace {

std::span<uint8_t const> bytes_of(std::string const& text)
{
    return { reinterpret_cast<uint8_t const*>(text.data()), text.size() };
}

}

GrayjaySyncProvider::GrayjaySyncProvider(KeyBlock key, std::string device_name, ProviderTimeouts timeouts)
    : m_key(std::move(key))
    , m_device_name(std::move(device_name))
    , m_timeouts(timeouts)
{
}

std::string GrayjaySyncProvider::name() const
{
    return "grayjay-sync (Noise IK over TCP 12315)";
}

SyncErrorOr<std::string> GrayjaySyncProvider::pair_with_invite(std::string_view invite)
{
    auto info = TRY(decode_pairing_invite(invite));
    auto code = std::move(info.pairing_code);
    info.pairing_code.reset();
    auto timeouts = m_timeouts.transport;
    timeouts.authorization = m_timeouts.pairing_authorization;
    timeouts.awaits_approval = true;
    auto session = connect_peer(identity(), timeouts, info, code);
    if (code)
        wipe_string(*code);
    code.reset();
    if (!session)
        return std::unexpected(session.error());
    // The address that answered goes first, then the invite's others, to the stored bound.
    std::vector<std::string> addresses { session->address() };
    for (auto const& address : info.addresses) {
        if (addresses.size() == max_peer_addresses)
            break;
        if (address != session->address())
            addresses.push_back(address);
    }
    info.addresses = std::move(addresses);
    std::string id = info.public_key;
    m_peers.insert_or_assign(id, std::move(info));
    return id;
}

SyncErrorOr<void> GrayjaySyncProvider::restore_peer(PeerDescriptor const& descriptor)
{
    SyncDeviceInfo info { descriptor.public_key, descriptor.addresses, descriptor.port, std::nullopt };
    if (!validate_device_info(info))
        return sync_error(DeviceSyncError::peer_store("stored peer connection metadata is invalid"));
    m_peers.insert_or_assign(info.public_key, std::move(info));
    return {};
}

void GrayjaySyncProvider::forget_peer(std::string const& peer_id)
{
    std::erase_if(m_peers, [&](auto const& entry) { return same_peer_key(entry.first, peer_id); });
}

SyncDeviceInfo const* GrayjaySyncProvider::find_peer(std::string const& peer_id) const
{
    if (auto it = m_peers.find(peer_id); it != m_peers.end())
        return &it->second;
    for (auto const& [key, info] : m_peers) {
        if (same_peer_key(key, peer_id))
            return &info;
    }
    return nullptr;
}

std::optional<PeerDescriptor> GrayjaySyncProvider::peer_descriptor(std::string const& peer_id) const
{
    auto const* info = find_peer(peer_id);
    if (!info)
        return std::nullopt;
    return PeerDescriptor { info->public_key, info->addresses, info->port };
}

SyncErrorOr<SyncSession> GrayjaySyncProvider::connect_known(std::string const& peer_id)
{
    auto const* info = find_peer(peer_id);
    if (!info)
        return sync_error(DeviceSyncError::pairing(fmt::format("unknown peer {}", peer_id)));
    return connect_peer(identity(), m_timeouts.transport, *info, std::nullopt);
}

SyncErrorOr<PullResult> GrayjaySyncProvider::pull(std::string const& peer_id)
{
    constexpr std::string_view window_closed = "timed out during the pull";
    auto session = TRY(connect_known(peer_id));
    auto const deadline = std::chrono::steady_clock::now() + m_timeouts.pull_window;
    session.stream().set_deadline(deadline, std::string(window_closed));
    session.stream().set_read_timeout(m_timeouts.pull_silence,
        fmt::format("peer went silent for {:g} s", static_cast<double>(m_timeouts.pull_silence.count()) / 1000.0));
    auto state = encode_session_state(public_key_base64());
    if (!state)
        return transport_error(fmt::format("encode state-exchange: {}", state.error().message));
    TRY(session.send_data(data_type::state_exchange, bytes_of(*state)));

    // Playlists, watch later and the like arrive too, often first; they are drained unread.
    session.receiver().set_used_data_types(std::set<uint8_t> { data_type::subscriptions_package, data_type::history });
    // Every package and history list of the window adds to the result: a device sends its whole
    // list, then each subscription made meanwhile as a package of its own.
    PullResult outcome;
    PayloadMerger pulled({ max_pulled_addresses, max_pulled_text });
    bool kept_all = true;
    bool package_seen = false;
    // A device that does not ping says nothing once it has answered: its silence between two
    // messages ends the pull. Inside a frame or a stream it has lost the link mid-message.
    bool const silence_ends_answer = session.peer_version() < pinging_protocol_version;
    auto const cut_short = [&](DeviceSyncError error) {
        kaso::log::target("vexa::sync")->info("pull ended peer={} reason={}", peer_id, error.display());
        outcome.interrupted_by = std::move(error);
    };
    while (true) {
        auto received = session.receive_until(deadline);
        if (!received) {
            if (silence_ends_answer && session.stream().read_timed_out() && session.at_message_boundary()) {
                kaso::log::target("vexa::sync")->info("pull ended peer={} version={} reason=silence", peer_id, session.peer_version());
                break;
            }
            // A drop, a reset, a frame that does not decrypt, a device gone silent (one that pings,
            // or any inside a message), the window closing inside a frame: the pull was cut short.
            cut_short(std::move(received.error()));
            break;
        }
        if (!received->has_value()) {
            // The window closed between two frames: a device never closes after answering. Inside
            // a stream that cuts its message off.
            if (!session.at_message_boundary())
                cut_short(DeviceSyncError::transport(std::string(window_closed)));
            break;
        }
        auto& message = *received;
        if (message->kind == SyncMessage::Kind::Data) {
            if (message->data_type == data_type::subscriptions_package) {
                if (auto urls = parse_subscriptions_package(message->payload)) {
                    kept_all = pulled.add_subscriptions(*urls) && kept_all;
                    package_seen = true;
                } else {
                    kaso::log::target("vexa::sync")->warn("skipped an unreadable subscriptions package peer={}", peer_id);
                }
            } else if (message->data_type == data_type::history) {
                if (auto urls = parse_history(message->payload))
                    kept_all = pulled.add_history(*urls) && kept_all;
                else
                    kaso::log::target("vexa::sync")->warn("skipped an unreadable history list peer={}", peer_id);
            }
        }
        // Near the window's end a package is enough, but not with a message still arriving.
        if (package_seen && session.at_message_boundary()
            && std::chrono::steady_clock::now() + std::chrono::milliseconds(500) >= deadline)
            break;
    }
    if (!kept_all)
        kaso::log::target("vexa::sync")->warn("pull dropped addresses past its bound of {} addresses or {} bytes a list peer={}",
            max_pulled_addresses, max_pulled_text, peer_id);
    outcome.payload = pulled.take();
    return outcome;
}

SyncErrorOr<void> GrayjaySyncProvider::push_subscriptions(std::string const& peer_id, SyncPayload const& payload)
{
    auto session = TRY(connect_known(peer_id));
    session.stream().set_deadline(std::chrono::steady_clock::now() + m_timeouts.push_window, "timed out during the push");
    // The device adds a pushed subscription only when its creation time is later than its own
    // removal of that channel. This library keeps no subscription times, so 0 is sent: a channel
    // removed on the device stays removed.
    auto package = encode_subscriptions_package(payload.subscriptions, 0);
    if (!package)
        return transport_error(fmt::format("encode subscriptions: {}", package.error().message));
    auto sent = session.send_data(data_type::subscriptions_package, bytes_of(*package));
    session.stream().shutdown_and_drain(m_timeouts.push_drain);
    return sent;
}

}
