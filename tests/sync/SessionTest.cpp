/*
 * Tests the client side of the sync transport against a device written by hand, over a connected
 * AF_UNIX socket pair. The device half speaks the wire format directly: length-prefixed records,
 * Noise handshake messages and encrypted frames. It runs either inline or on a helper thread while
 * the code under test blocks on the other end. The tests compare results or displayed error texts
 * for the protocol version exchange, the handshake record with and without a pairing code, frame
 * limits and streams, connect failures, and how socket timeouts and deadlines end reads, writes
 * and waits.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <thread>

#include "src/sync/Base64.h"
#include "src/sync/Connection.h"
#include "tests/sync/TestSupport.h"

using namespace vexa::sync;
using namespace vexa::sync::test;

namespace {

// socketpair gives two connected stream ends without any network. The 5-second timeouts make a
// stuck exchange fail instead of hanging the test.
std::pair<TcpStream, TcpStream> connected_pair()
{
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    TcpStream first(fds[0]);
    TcpStream second(fds[1]);
    first.set_timeouts(std::chrono::seconds(5), std::chrono::seconds(5));
    second.set_timeouts(std::chrono::seconds(5), std::chrono::seconds(5));
    return { std::move(first), std::move(second) };
}

// Produces the 4-byte encoding that append_u32 uses on the wire for versions and lengths.
std::vector<uint8_t> u32(uint32_t value)
{
    std::vector<uint8_t> out;
    append_u32(out, value);
    return out;
}

// Reads exactly four bytes and decodes them with read_u32. A short read is recorded as a test
// failure.
uint32_t read_u32_from(TcpStream& stream)
{
    uint8_t bytes[4];
    EXPECT_TRUE(stream.read_exact(bytes).has_value());
    return read_u32(bytes);
}

// The device's side of the handshake, with the record's fields as it read them.
struct DeviceHandshake {
    uint32_t total { 0 };
    // Starts at 1, so a test that sees 0 knows the field was actually decoded from the record.
    uint32_t zero { 1 };
    uint32_t pairing_length { 0 };
    std::string pairing_code;
    noise::TransportCiphers ciphers;
};

// Mirrors the initiator step by step. It expects version 5 and answers 5, then reads the
// length-prefixed record: a word expected to be zero, the pairing length, an optional Noise N
// message and then the IK message. It replies with the IK answer behind its length and splits the
// handshake into the device's ciphers.
DeviceHandshake answer_handshake(TcpStream& device, noise::KeyPair const& device_key)
{
    DeviceHandshake seen;
    EXPECT_EQ(read_u32_from(device), 5u);
    EXPECT_TRUE(device.write_all(u32(5)).has_value());
    seen.total = read_u32_from(device);
    std::vector<uint8_t> body(seen.total);
    EXPECT_TRUE(device.read_exact(body).has_value());
    seen.zero = read_u32(body);
    seen.pairing_length = read_u32(std::span(body).subspan(4));
    auto const pairing = std::span(body).subspan(8, seen.pairing_length);
    // A zero pairing length means no code was sent. Otherwise the N message, read by the responder
    // with the device key, yields the code as plaintext.
    if (!pairing.empty()) {
        auto n = noise::HandshakeState::create({ noise::Pattern::N, noise::Role::Responder, {}, device_key, std::nullopt, std::nullopt }).value();
        auto code = n.read_message(pairing).value();
        seen.pairing_code.assign(code.begin(), code.end());
    }
    auto ik = noise::HandshakeState::create({ noise::Pattern::IK, noise::Role::Responder, {}, device_key, std::nullopt, std::nullopt }).value();
    // The IK message begins right after the pairing bytes, at offset 8 plus the pairing length.
    EXPECT_TRUE(ik.read_message(std::span(body).subspan(8 + seen.pairing_length)).has_value());
    auto reply = ik.write_message({}).value();
    auto framed = u32(static_cast<uint32_t>(reply.size()));
    framed.insert(framed.end(), reply.begin(), reply.end());
    EXPECT_TRUE(device.write_all(framed).has_value());
    seen.ciphers = ik.split().value();
    return seen;
}

// Encrypts with empty associated data and prefixes the 4-byte ciphertext length, the framing the
// session reads.
void send_device_frame(TcpStream& device, noise::CipherState& cipher, std::vector<uint8_t> const& packet)
{
    auto ciphertext = cipher.encrypt_with_ad({}, packet).value();
    auto framed = u32(static_cast<uint32_t>(ciphertext.size()));
    framed.insert(framed.end(), ciphertext.begin(), ciphertext.end());
    ASSERT_TRUE(device.write_all(framed).has_value());
}

// Reverses send_device_frame: it reads the length, then the ciphertext, then decrypts with the
// device's receive cipher.
std::vector<uint8_t> read_device_frame(TcpStream& device, noise::CipherState& cipher)
{
    std::vector<uint8_t> ciphertext(read_u32_from(device));
    EXPECT_TRUE(device.read_exact(ciphertext).has_value());
    return cipher.decrypt_with_ad({}, ciphertext).value();
}

// Thirty-two bytes of 0x11 give every test the same local key.
KeyBlock local_key()
{
    return load_device_keypair(std::vector<uint8_t>(32, 0x11)).value();
}

}

TEST(SyncSessionWire, ProtocolVersions)
{
    struct Case {
        int32_t version;
        std::string result;
    };
    // Versions below 4 are refused. A version of -1 travels as its unsigned bit pattern and is
    // read back as signed. Versions from 4 up are returned as they are.
    std::vector<Case> const cases = {
        { 3, "transport error: peer protocol version 3 < minimum 4" },
        { -1, "transport error: peer protocol version -1 < minimum 4" },
        { 4, "4" },
        { 5, "5" },
        { 9, "9" },
    };
    for (auto const& c : cases) {
        auto [local, device] = connected_pair();
        ASSERT_TRUE(device.write_all(u32(static_cast<uint32_t>(c.version))).has_value());
        auto version = exchange_protocol_version(local);
        EXPECT_EQ(version ? std::to_string(*version) : version.error().display(), c.result);
        // The local side sends 5 in every case, including the ones it refuses.
        EXPECT_EQ(read_u32_from(device), 5u);
    }
}

TEST(SyncSessionWire, HandshakeRecordAndFrames)
{
    auto device_key = noise::KeyPair::generate().value();
    auto const device_key_text = encode_base64_standard(device_key.public_key);
    auto key = local_key();
    // The body runs twice, once with a pairing code and once without.
    for (std::optional<std::string> code : { std::optional<std::string>("pairing-code"), std::optional<std::string>() }) {
        auto [local, device] = connected_pair();
        DeviceHandshake seen;
        // The initiator blocks waiting for the device's replies, so the device side runs on its
        // own thread and fills seen before the join.
        std::thread device_thread([&, &device = device] { seen = answer_handshake(device, device_key); });
        std::optional<std::string_view> code_view;
        if (code)
            code_view = *code;
        auto session = noise_handshake_initiator(std::move(local), { key, "Kaso Vexa" }, device_key_text, code_view);
        device_thread.join();
        ASSERT_TRUE(session.has_value()) << session.error().display();
        std::size_t const c = code ? code->size() : 0;
        // For "pairing-code" (12 bytes) the pairing section is 48 + 12 = 60, so the total is 8 +
        // 60 + 96 = 164. With no code the total is 104.
        std::size_t const pairing = code ? 48 + c : 0;
        EXPECT_EQ(seen.total, 8 + pairing + 96);
        EXPECT_EQ(seen.zero, 0u);
        EXPECT_EQ(seen.pairing_length, pairing);
        EXPECT_EQ(seen.pairing_code, code.value_or(""));
        EXPECT_EQ(session->peer_version(), 5);
        EXPECT_FALSE(session->authorized());

        // A ping is answered with a pong; a packet of the largest frame is accepted.
        send_device_frame(device, seen.ciphers.send, build_packet(0, 0, 0, {}));
        // A Data packet carrying max_packet_payload bytes still fits in one frame.
        std::vector<uint8_t> largest(max_packet_payload, 'x');
        send_device_frame(device, seen.ciphers.send, build_packet(4, 203, 0, largest));
        auto message = session->receive();
        ASSERT_TRUE(message.has_value()) << message.error().display();
        EXPECT_EQ(message->payload.size(), max_packet_payload);
        // The pong is read only after receive has returned the data packet, so receive answers the
        // ping itself and hands back the next packet.
        EXPECT_EQ(read_device_frame(device, seen.ciphers.receive), build_packet(1, 0, 0, {}));

        // The authorized notice carries a fresh identifier and the device name.
        ASSERT_TRUE(session->send_authorized_notice().has_value());
        auto notice = parse_packet_header(read_device_frame(device, seen.ciphers.receive)).value();
        EXPECT_EQ(notice.opcode, 2);
        // The notice's payload starts with the byte 36, and the device name runs from offset 38 to
        // the end.
        EXPECT_EQ(notice.payload[0], 36);
        EXPECT_EQ(std::string(notice.payload.begin() + 38, notice.payload.end()), "Kaso Vexa");

        // Outgoing streams count their ids from 0.
        std::vector<uint8_t> big(70'000, 'y');
        ASSERT_TRUE(session->send(Opcode::Data, 203, big, Compress::No).has_value());
        auto start = parse_packet_header(read_device_frame(device, seen.ciphers.receive)).value();
        EXPECT_EQ(start.opcode, 3);
        EXPECT_EQ(read_u32(start.payload), 0u);
        read_device_frame(device, seen.ciphers.receive);

        // One byte past max_message_payload is refused before anything is sent.
        EXPECT_EQ(session->send(Opcode::Data, 203, std::vector<uint8_t>(max_message_payload + 1), Compress::No).error().display(),
            "transport error: outgoing sync payload exceeds resource bound");

        // A frame whose ciphertext was altered fails authentication.
        auto altered = seen.ciphers.send.encrypt_with_ad({}, build_packet(1, 0, 0, {})).value();
        // Flipping one bit of the ciphertext makes the authentication tag check fail.
        altered[3] ^= 0x40;
        auto framed = u32(static_cast<uint32_t>(altered.size()));
        framed.insert(framed.end(), altered.begin(), altered.end());
        ASSERT_TRUE(device.write_all(framed).has_value());
        EXPECT_EQ(session->receive().error().display(), "transport error: noise: decryption failed");

        // A frame length of 65,536 is refused before anything more is read.
        ASSERT_TRUE(device.write_all(u32(65'536)).has_value());
        EXPECT_EQ(session->receive().error().display(), "transport error: frame too large: 65536");
    }
}

TEST(SyncSessionWire, HandshakeResponseLengths)
{
    auto device_key = noise::KeyPair::generate().value();
    auto const device_key_text = encode_base64_standard(device_key.public_key);
    auto key = local_key();
    // A response length of 65,536 is refused by its size. One of 65,535 zero bytes is read in full
    // and then fails inside Noise.
    for (uint32_t length : { 65'536u, 65'535u }) {
        auto [local, device] = connected_pair();
        std::thread device_thread([&, &device = device] {
            read_u32_from(device);
            ASSERT_TRUE(device.write_all(u32(5)).has_value());
            std::vector<uint8_t> record(read_u32_from(device));
            ASSERT_TRUE(device.read_exact(record).has_value());
            auto reply = u32(length);
            // For the case under the bound, the body is padded with zeros to the announced length
            // so the read completes and the handshake itself fails.
            if (length < 65'536)
                reply.resize(4 + length, 0);
            ASSERT_TRUE(device.write_all(reply).has_value());
        });
        auto session = noise_handshake_initiator(std::move(local), { key, "Kaso Vexa" }, device_key_text, std::nullopt);
        device_thread.join();
        ASSERT_FALSE(session.has_value());
        if (length == 65'536)
            EXPECT_EQ(session.error().display(), "transport error: handshake response too large: 65536");
        else
            EXPECT_TRUE(session.error().display().starts_with("transport error: noise: ")) << session.error().display();
    }
}

TEST(SyncSessionWire, RefusesLowOrderDeviceKey)
{
    auto [local, device] = connected_pair();
    // Version 5 is queued ahead so the version exchange succeeds. The all-zero device key then
    // fails in Diffie-Hellman before any handshake reply is needed.
    ASSERT_TRUE(device.write_all(u32(5)).has_value());
    auto key = local_key();
    auto session = noise_handshake_initiator(std::move(local), { key, "Kaso Vexa" },
        encode_base64_standard(std::vector<uint8_t>(32, 0)), std::nullopt);
    ASSERT_FALSE(session.has_value());
    EXPECT_EQ(session.error().display(), "transport error: noise: Diffie-Hellman produced an all-zero shared secret");
}

TEST(SyncSessionWire, ConnectFailures)
{
    auto key = local_key();
    TransportTimeouts timeouts;
    // Bounds each connection attempt to 500 ms.
    timeouts.connect = std::chrono::milliseconds(500);
    // With an empty address list, connect_peer fails before trying any socket.
    SyncDeviceInfo none { encode_base64_standard(std::vector<uint8_t>(32, 1)), {}, 1, std::nullopt };
    EXPECT_EQ(connect_peer({ key, "Kaso Vexa" }, timeouts, none, std::nullopt).error().display(),
        "transport error: no addresses to connect");
    // 127.0.0.2 is loopback with nothing listening on port 1.
    SyncDeviceInfo refused { none.public_key, { "127.0.0.2" }, 1, std::nullopt };
    EXPECT_EQ(connect_peer({ key, "Kaso Vexa" }, timeouts, refused, std::nullopt).error().display(),
        "transport error: io: Connection refused (os error 111)");
}

// The socket's own time-out bounds one wait; the deadline bounds the whole of an operation, even
// while the peer sends a byte now and then, and writes that the peer does not take in.
TEST(SyncSessionWire, DeadlinesBoundReadsAndWrites)
{
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    {
        auto [local, device] = connected_pair();
        // With nothing sent, a read ends after 300 ms with EAGAIN, shown as os error 11.
        local.set_timeouts(300ms, 300ms);
        std::vector<uint8_t> four(4);
        EXPECT_EQ(local.read_exact(four).error().display(), "transport error: io: Resource temporarily unavailable (os error 11)");

        // A byte every 100 ms never lets the 300 ms time-out run out; the 500 ms deadline ends it.
        local.set_deadline(Clock::now() + 500ms, "timed out during the test");
        // Writes up to eight single bytes, one every 100 ms, and stops early once a write fails.
        std::thread dripper([&, &device = device] {
            for (int i = 0; i < 8; ++i) {
                std::this_thread::sleep_for(100ms);
                if (!device.write_all(std::vector<uint8_t> { 1 }))
                    return;
            }
        });
        auto const started = Clock::now();
        std::vector<uint8_t> many(100);
        EXPECT_EQ(local.read_exact(many).error().display(), "transport error: timed out during the test");
        // Finishing under 800 ms shows that the 500 ms deadline ended the read, not the byte
        // budget or the timeouts.
        EXPECT_LT(Clock::now() - started, 800ms);
        dripper.join();
    }
    {
        auto [local, device] = connected_pair();
        local.set_timeouts(5s, 5s);
        // Waiting for a frame ends quietly at `until`; the deadline itself is an error.
        local.set_deadline(Clock::now() + 400ms, "timed out during the test");
        // The wait's own until, 100 ms away, comes before the 400 ms deadline, so it returns false
        // rather than an error.
        EXPECT_EQ(local.wait_readable(Clock::now() + 100ms).value(), false);
        // A peer that takes nothing in: the write stops at the deadline.
        std::vector<uint8_t> large(16 * 1024 * 1024);
        EXPECT_EQ(local.write_all(large).error().display(), "transport error: timed out during the test");
        // Once passed, the deadline refuses even what the socket could do at once.
        EXPECT_EQ(local.write_all(std::vector<uint8_t> { 1 }).error().display(), "transport error: timed out during the test");
        // Once the deadline is cleared, the socket works normally again, and the byte from the
        // device makes the wait return true.
        local.clear_deadline();
        ASSERT_TRUE(device.write_all(std::vector<uint8_t> { 7 }).has_value());
        EXPECT_EQ(local.wait_readable(Clock::now() + 1s).value(), true);
    }
}

// Whether a read ran out of time speaks of the last read or write only: a read that succeeds, a
// write, or a wait that ends at its own `until` after an earlier read timed out says no.
TEST(SyncSessionWire, ReadTimedOutSpeaksOfTheLastCallOnly)
{
    using namespace std::chrono_literals;
    // Turns a duration into an absolute steady_clock time point for wait_readable.
    auto const in = [](auto wait) { return std::chrono::steady_clock::now() + wait; };
    auto [local, device] = connected_pair();
    local.set_timeouts(200ms, 200ms);
    uint8_t four[4];
    // With nothing sent, a 4-byte read runs out after 200 ms and sets the timed-out flag; each
    // later check starts from that state.
    auto const run_out = [&] {
        ASSERT_FALSE(local.read_exact(four).has_value());
        ASSERT_TRUE(local.read_timed_out());
    };

    run_out();
    ASSERT_TRUE(device.write_all(std::vector<uint8_t>(4, 9)).has_value());
    ASSERT_TRUE(local.read_exact(four).has_value());
    EXPECT_FALSE(local.read_timed_out());

    run_out();
    ASSERT_TRUE(local.write_all(std::vector<uint8_t> { 1 }).has_value());
    EXPECT_FALSE(local.read_timed_out());

    run_out();
    EXPECT_EQ(local.wait_readable(in(50ms)).value(), false);
    EXPECT_FALSE(local.read_timed_out());

    // The wait for the next frame running out is a read's time-out too.
    EXPECT_FALSE(local.wait_readable(in(5s)).has_value());
    EXPECT_TRUE(local.read_timed_out());
}
