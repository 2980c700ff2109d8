/*
 * Opens an encrypted sync session to a known device over TCP. connect_peer tries the device's
 * addresses in turn. noise_handshake_initiator then exchanges protocol versions and runs a Noise
 * IK handshake against the expected peer key, optionally carrying a pairing code in a separate
 * Noise N message. Finally connect_peer waits for the peer's Authorized or Unauthorized reply
 * before returning the session. Each stage sets its own time limits on the stream, and the plain
 * I/O timeouts are restored at the end.
 */
#include "src/sync/Connection.h"

#include <algorithm>

#include <fmt/format.h>

#include "src/sync/Base64.h"

namespace vexa::sync {

namespace {

constexpr std::size_t handshake_buffer = 512;
// Upper bound passed to read_length_prefixed for the handshake reply.
constexpr uint32_t max_handshake_response = 65'535;

std::unexpected<DeviceSyncError> noise_error(kaso::Error const& error)
{
    return transport_error("noise: " + error.message);
}

}

SyncErrorOr<int32_t> exchange_protocol_version(TcpStream& stream)
{
    std::vector<uint8_t> ours;
    append_u32(ours, static_cast<uint32_t>(local_protocol_version));
    TRY(stream.write_all(ours));
    uint8_t theirs[4];
    TRY(stream.read_exact(theirs));
    auto const version = static_cast<int32_t>(read_u32(theirs));
    if (version < minimum_protocol_version)
        return transport_error(fmt::format("peer protocol version {} < minimum {}", version, minimum_protocol_version));
    return version;
}

SyncErrorOr<SyncSession> noise_handshake_initiator(TcpStream stream, LocalIdentity const& local,
    std::string_view peer_key_text, std::optional<std::string_view> pairing_code)
{
    // The peer's static key must decode to exactly dh_length bytes before anything is sent.
    auto const peer_key_bytes = TRY(decode_base64_any(peer_key_text));
    if (peer_key_bytes.size() != noise::dh_length)
        return transport_error("noise: invalid peer static key length");
    noise::PublicKey peer_key;
    std::copy(peer_key_bytes.begin(), peer_key_bytes.end(), peer_key.begin());

    // Versions are exchanged in the clear, before any Noise message.
    auto const peer_version = TRY(exchange_protocol_version(stream));

    auto ik = noise::HandshakeState::create({ noise::Pattern::IK, noise::Role::Initiator, {}, local.key.pair, std::nullopt, peer_key });
    if (!ik)
        return noise_error(ik.error());

    std::vector<uint8_t> pairing_message;
    if (pairing_code) {
        // The pairing code is encrypted to the peer's static key with a one-way N handshake,
        // separate from the IK session.
        auto n = noise::HandshakeState::create({ noise::Pattern::N, noise::Role::Initiator, {}, std::nullopt, std::nullopt, peer_key });
        if (!n)
            return noise_error(n.error());
        auto const* code = reinterpret_cast<uint8_t const*>(pairing_code->data());
        auto message = n->write_message(std::span(code, pairing_code->size()));
        if (!message)
            return noise_error(message.error());
        pairing_message = std::move(*message);
    }

    auto first = ik->write_message({});
    if (!first)
        return noise_error(first.error());
    // The first IK message is limited to handshake_buffer bytes.
    if (first->size() > handshake_buffer)
        return transport_error("Noise produced an invalid handshake length");

    // total (the bytes after this field) · 0 · pairing length · pairing message · IK message 1
    std::vector<uint8_t> record;
    // Example: a 50-byte pairing message and a 100-byte IK message give a total of 8 + 50 + 100 =
    // 158. That is the two 4-byte fields plus both messages.
    append_u32(record, static_cast<uint32_t>(8 + pairing_message.size() + first->size()));
    append_u32(record, 0);
    append_u32(record, static_cast<uint32_t>(pairing_message.size()));
    record.insert(record.end(), pairing_message.begin(), pairing_message.end());
    record.insert(record.end(), first->begin(), first->end());
    TRY(stream.write_all(record));

    auto const response = TRY(stream.read_length_prefixed(max_handshake_response, "handshake response too large"));
    auto payload = ik->read_message(response);
    if (!payload)
        return noise_error(payload.error());

    // The key the peer presented is compared with the expected one. A mismatch is reported as a
    // pairing error that names both keys.
    auto const& remote = ik->remote_static();
    if (!remote)
        return transport_error("peer did not present a static key");
    if (*remote != peer_key) {
        auto const presented = encode_base64_standard(*remote);
        return sync_error(DeviceSyncError::pairing(fmt::format("peer key mismatch: expected {}, got {}", peer_key_text, presented)));
    }

    // split yields the cipher pair the session encrypts and decrypts with.
    auto ciphers = ik->split();
    if (!ciphers)
        return noise_error(ciphers.error());
    return SyncSession(std::move(stream), std::move(*ciphers), peer_version, local.device_name, local.key.public_key_base64());
}

SyncErrorOr<SyncSession> connect_peer(LocalIdentity const& local, TransportTimeouts const& timeouts,
    SyncDeviceInfo const& peer, std::optional<std::string> pairing_code)
{
    if (peer.addresses.empty())
        return transport_error("no addresses to connect");
    // An explicit pairing code wins over the one stored with the peer.
    if (!pairing_code)
        pairing_code = peer.pairing_code;

    std::optional<DeviceSyncError> last_error;
    std::optional<TcpStream> connected;
    std::string connected_address;
    auto const connect_deadline = std::chrono::steady_clock::now() + timeouts.connect_overall;
    // Tries addresses in order, at most max_connect_attempts of them. Each attempt gets the
    // smaller of the per-connect timeout and what is left of connect_overall, and the first
    // success ends the loop. If every attempt fails, the last error is returned.
    auto const attempts = std::min(peer.addresses.size(), max_connect_attempts);
    for (std::size_t i = 0; i < attempts; ++i) {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(connect_deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero()) {
            // Running out of time before any attempt has failed still leaves a timeout error to
            // return.
            if (!last_error)
                last_error = DeviceSyncError::transport("io: connection timed out");
            break;
        }
        auto const& address = peer.addresses[i];
        auto stream = TcpStream::connect(address, peer.port, std::min(timeouts.connect, left));
        if (stream) {
            connected = std::move(*stream);
            connected_address = address;
            break;
        }
        last_error = stream.error();
    }
    if (!connected)
        return sync_error(*last_error);

    connected->set_no_delay();
    connected->set_timeouts(timeouts.io, timeouts.io);
    // A handshake deadline is added on top of the per-operation I/O timeouts.
    connected->set_deadline(std::chrono::steady_clock::now() + timeouts.handshake, "timed out during the handshake");
    std::optional<std::string_view> code;
    if (pairing_code)
        code = *pairing_code;
    auto session = TRY(noise_handshake_initiator(std::move(*connected), local, peer.public_key, code));
    session.set_address(std::move(connected_address));

    constexpr std::string_view unauthorized_in_time = "timed out waiting for peer authorization";
    auto const deadline = std::chrono::steady_clock::now() + timeouts.authorization;
    session.stream().set_deadline(deadline, std::string(unauthorized_in_time));
    // A peer that sends nothing at all, pings included, runs out a read's time-out first: that is
    // this wait running out too. Except for a device too old to ping whose owner is deciding on
    // a pairing: its silence is that decision, which only the deadline ends.
    bool const silent_while_deciding = timeouts.awaits_approval && session.peer_version() < pinging_protocol_version;
    session.stream().set_read_timeout(silent_while_deciding ? std::chrono::milliseconds::zero() : timeouts.io,
        std::string(unauthorized_in_time));
    TRY(session.send_authorized_notice());
    // Data that arrives before the peer's notice is not wanted: drained unread.
    session.receiver().set_used_data_types(std::set<uint8_t> {});
    while (true) {
        auto message = TRY(session.receive_until(deadline));
        if (!message)
            return transport_error(std::string(unauthorized_in_time)); // the peer only pinged
        if (message->kind == SyncMessage::Kind::Authorized)
            break;
        if (message->kind == SyncMessage::Kind::Unauthorized)
            return sync_error(DeviceSyncError::pairing("peer refused authorization"));
    }
    // Once authorized, every data type is accepted again. The authorization deadline and read
    // timeout give way to the plain I/O timeouts.
    session.receiver().set_used_data_types(std::nullopt);
    session.stream().clear_deadline();
    session.stream().set_timeouts(timeouts.io, timeouts.io);
    return session;
}

}
