#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "src/sync/DeviceSyncError.h"
#include "src/sync/MessageReceiver.h"
#include "src/sync/Packet.h"
#include "src/sync/SyncMessage.h"
#include "src/sync/TcpStream.h"
#include "src/sync/noise/HandshakeState.h"

namespace vexa::sync {

// Whether send() gzips a message; only Data payloads are ever compressed.
enum class Compress : uint8_t {
    No,
    Yes,
};

// One established, encrypted connection to a peer. Frames on the wire are a 4-byte
// little-endian ciphertext length followed by the ciphertext (packet + 16-byte tag).
class SyncSession {
public:
    static constexpr uint32_t max_frame_ciphertext = 65'535;
    // A device refuses an authorized notice whose name is longer: a phone ignores it, a desktop
    // drops the connection.
    static constexpr std::size_t max_device_name = 64;

    SyncSession(TcpStream stream, noise::TransportCiphers ciphers, int32_t peer_version, std::string device_name,
        std::string local_key);

    int32_t peer_version() const { return m_peer_version; }
    // The address (as the peer's record gives it) this session was opened to.
    std::string const& address() const { return m_address; }
    void set_address(std::string address) { m_address = std::move(address); }
    bool authorized() const { return m_receiver.authorized(); }
    TcpStream& stream() { return m_stream; }
    MessageReceiver& receiver() { return m_receiver; }

    // Encrypts and writes one packet as a frame.
    SyncErrorOr<void> send_frame(std::span<uint8_t const> packet);
    // Reads and decrypts one frame: the packet inside.
    SyncErrorOr<std::vector<uint8_t>> read_frame();

    // Sends one message as a packet, or as a stream when it does not fit one; Data payloads are
    // gzipped when `compress` says so.
    SyncErrorOr<void> send(Opcode opcode, uint8_t sub_opcode, std::span<uint8_t const> payload, Compress compress);
    SyncErrorOr<void> send_data(uint8_t type, std::span<uint8_t const> payload);

    // The authorized notice: a fresh session identifier and the local device name, cut to
    // `max_device_name` bytes on a character boundary.
    SyncErrorOr<void> send_authorized_notice();

    // The next message, answering pings and reassembling streams on the way.
    SyncErrorOr<SyncMessage> receive();

    // The same, but gives up (none) when `until` comes between two frames: a device pings every
    // few seconds, so a wait on receive() alone would never end while the peer stays connected.
    // Inside a frame only the stream's deadline and read time-out end the wait.
    SyncErrorOr<std::optional<SyncMessage>> receive_until(std::chrono::steady_clock::time_point until);

    // Whether what the peer sent so far is whole messages: no frame half-read and no stream
    // open. A receive that stopped anywhere else cut a message off.
    bool at_message_boundary() const { return !m_inside_frame && m_receiver.open_streams() == 0; }

private:
    // Handles one frame; true when it completed a message, now in `out`.
    SyncErrorOr<bool> receive_frame(SyncMessage& out);

    TcpStream m_stream;
    noise::TransportCiphers m_ciphers;
    int32_t m_peer_version { 0 };
    std::string m_address;
    std::string m_device_name;
    std::string m_local_key;
    uint32_t m_next_stream_id { 0 };
    bool m_inside_frame { false }; // a frame's read began and has not completed
    MessageReceiver m_receiver;
};

// A fresh random UUID, version 4, hyphenated lower case.
std::string random_uuid();

// The longest start of a UTF-8 `text` that fits `max_bytes` without cutting a character.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

}
