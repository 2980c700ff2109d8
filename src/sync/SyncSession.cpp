/*
 * Manages one encrypted sync connection to a peer. send splits each message into packets,
 * optionally gzipping Data, and send_frame encrypts each packet and prefixes it with a length.
 * receive_frame reads and decrypts a frame and passes it to the MessageReceiver, which reassembles
 * streams and asks for pongs. m_inside_frame and the receiver's open streams together tell whether
 * an interrupted receive cut a message off. random_uuid and utf8_prefix build the authorized
 * notice.
 */
#include "src/sync/SyncSession.h"

#include <fmt/format.h>
#include <sodium.h>

#include "src/sync/Gzip.h"

namespace vexa::sync {

std::string random_uuid()
{
    (void)noise::ensure_sodium();
    uint8_t bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    // Sets the high nibble of byte 6 to 4, marking the UUID as version 4, and the top two bits of
    // byte 8 to 10, marking the variant. Example: 0xAB becomes 0x4B and 0xFF becomes 0xBF.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);
    return fmt::format("{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}",
        bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
        bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes)
{
    if (text.size() <= max_bytes)
        return text;
    // Back off over continuation bytes (10xxxxxx) to the start of the character that crosses.
    std::size_t cut = max_bytes;
    // text[cut] is the first byte left out. If it is a continuation byte, the character it belongs
    // to started earlier and is dropped whole. Example: in "héllo" with max_bytes 2, text[2] is
    // 0xA9, so cut becomes 1 and the result is "h".
    while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xc0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

SyncSession::SyncSession(TcpStream stream, noise::TransportCiphers ciphers, int32_t peer_version,
    std::string device_name, std::string local_key)
    : m_stream(std::move(stream))
    , m_ciphers(std::move(ciphers))
    , m_peer_version(peer_version)
    , m_device_name(std::move(device_name))
    , m_local_key(std::move(local_key))
{
}

SyncErrorOr<void> SyncSession::send_frame(std::span<uint8_t const> packet)
{
    // Space is reserved for the 4-byte length, the packet and the tag, and the cipher writes
    // straight after the length.
    std::vector<uint8_t> frame(4 + packet.size() + noise::tag_length);
    auto encrypted = m_ciphers.send.encrypt_into(std::span(frame).subspan(4), {}, packet);
    if (!encrypted)
        return transport_error("noise: " + encrypted.error().message);
    std::size_t const length = frame.size() - 4;
    if (length > max_frame_ciphertext)
        return transport_error("Noise produced an invalid ciphertext length");
    // Writes the length in little-endian order. Example: a length of 300 (0x12C) becomes 2C 01 00
    // 00.
    for (int i = 0; i < 4; ++i)
        frame[static_cast<std::size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
    return m_stream.write_all(frame);
}

SyncErrorOr<std::vector<uint8_t>> SyncSession::read_frame()
{
    // The flag stays true if the read fails through TRY. That is how at_message_boundary reports a
    // frame that was cut off mid-read.
    m_inside_frame = true;
    auto const ciphertext = TRY(m_stream.read_length_prefixed(max_frame_ciphertext, "frame too large"));
    m_inside_frame = false;
    auto plaintext = m_ciphers.receive.decrypt_with_ad({}, ciphertext);
    if (!plaintext)
        return transport_error("noise: " + plaintext.error().message);
    return std::move(*plaintext);
}

SyncErrorOr<void> SyncSession::send(Opcode opcode, uint8_t sub_opcode, std::span<uint8_t const> payload, Compress compress)
{
    // The size limit is checked on the raw payload and again after gzip, since the gzipped form
    // can be the larger one.
    if (payload.size() > max_message_payload)
        return transport_error("outgoing sync payload exceeds resource bound");
    std::vector<uint8_t> compressed;
    std::span<uint8_t const> encoded = payload;
    auto encoding = ContentEncoding::Raw;
    if (opcode == Opcode::Data && compress == Compress::Yes) {
        auto gzipped = gzip_compress(payload);
        if (!gzipped)
            return transport_error("io: " + gzipped.error().message);
        compressed = std::move(*gzipped);
        encoded = compressed;
        encoding = ContentEncoding::Gzip;
    }
    if (encoded.size() > max_message_payload)
        return transport_error("encoded sync payload exceeds resource bound");
    uint32_t stream_id = m_next_stream_id;
    // A message that fits one packet uses the current id without using it up. Only a stream
    // advances the counter, so the next stream gets a fresh id.
    if (encoded.size() > max_packet_payload)
        ++m_next_stream_id;
    auto packets = TRY(build_message_packets(static_cast<uint8_t>(opcode), sub_opcode, static_cast<uint8_t>(encoding), encoded, stream_id));
    for (auto const& packet : packets)
        TRY(send_frame(packet));
    return {};
}

SyncErrorOr<void> SyncSession::send_data(uint8_t type, std::span<uint8_t const> payload)
{
    return send(Opcode::Data, type, payload, Compress::Yes);
}

SyncErrorOr<void> SyncSession::send_authorized_notice()
{
    std::string const id = random_uuid();
    auto const name = utf8_prefix(m_device_name, max_device_name);
    std::vector<uint8_t> payload;
    // Each length is stored in one byte. The UUID is 36 characters and the name is at most
    // max_device_name bytes, so both fit.
    payload.push_back(static_cast<uint8_t>(id.size()));
    payload.insert(payload.end(), id.begin(), id.end());
    payload.push_back(static_cast<uint8_t>(name.size()));
    payload.insert(payload.end(), name.begin(), name.end());
    return send(Opcode::Notify, notify::authorized, payload, Compress::No);
}

SyncErrorOr<bool> SyncSession::receive_frame(SyncMessage& out)
{
    auto packet = TRY(read_frame());
    auto outcome = TRY(m_receiver.handle_packet(packet));
    // The pong is sent before the result is returned, including for frames that complete no
    // message.
    if (outcome.send_pong) {
        auto pong = build_packet(static_cast<uint8_t>(Opcode::Pong), 0, 0, {});
        TRY(send_frame(pong));
    }
    if (!outcome.message)
        return false;
    out = std::move(*outcome.message);
    return true;
}

SyncErrorOr<SyncMessage> SyncSession::receive()
{
    SyncMessage message;
    while (!TRY(receive_frame(message))) { }
    return message;
}

SyncErrorOr<std::optional<SyncMessage>> SyncSession::receive_until(std::chrono::steady_clock::time_point until)
{
    SyncMessage message;
    while (true) {
        // The wait is checked only between frames. Once a frame's read starts, the deadline no
        // longer applies until that frame is done.
        if (!TRY(m_stream.wait_readable(until)))
            return std::optional<SyncMessage> {};
        if (TRY(receive_frame(message)))
            return std::optional<SyncMessage>(std::move(message));
    }
}

}
