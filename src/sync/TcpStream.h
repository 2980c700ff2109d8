#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <vector>

#include "kaso/platform/Error.h"
#include "src/sync/DeviceSyncError.h"

namespace vexa::sync {

// An outgoing TCP connection. Every read and write waits for the peer within two limits: its
// time-out, how long one wait for the peer to move may last, and the deadline of the operation
// under way, which no wait passes however the peer trickles its bytes. Sends never raise
// SIGPIPE; every failure is a Transport error: "io: …", or the deadline's own text.
class TcpStream {
public:
    TcpStream() = default;
    explicit TcpStream(int fd)
        : m_fd(fd)
    {
    }
    TcpStream(TcpStream&& other) noexcept;
    TcpStream& operator=(TcpStream&& other) noexcept;
    TcpStream(TcpStream const&) = delete;
    TcpStream& operator=(TcpStream const&) = delete;
    ~TcpStream();

    // Resolves "host:port" with the system resolver and tries each address in turn.
    // Failures: "resolve {address}: {reason}" or "io: {reason}".
    static SyncErrorOr<TcpStream> connect(std::string const& host, int port, std::chrono::milliseconds timeout);

    bool is_open() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    void set_no_delay();
    // How long one wait to read or to write may last; past it the call fails as a socket
    // time-out does ("io: Resource temporarily unavailable (os error 11)"). Zero: no limit.
    void set_timeouts(std::chrono::milliseconds read, std::chrono::milliseconds write);
    // The same for reads alone, whose running out is then the Transport error `expired`.
    void set_read_timeout(std::chrono::milliseconds read, std::string expired);
    // Whether the last read or write failed because a read's time-out ran out: the peer sent
    // nothing for that long. Every read and write starts it anew, so it never speaks of an
    // earlier wait.
    bool read_timed_out() const { return m_read_timed_out; }
    // From now on no read or write waits past `when`: the one that would fails with the
    // Transport error `expired`, even when a byte arrives now and then. Replaces the previous one.
    void set_deadline(std::chrono::steady_clock::time_point when, std::string expired);
    void clear_deadline() { m_deadline.reset(); }

    SyncErrorOr<void> write_all(std::span<uint8_t const> bytes);
    SyncErrorOr<void> read_exact(std::span<uint8_t> out);
    // Waits until something can be read: false once `until` has come with nothing there.
    SyncErrorOr<bool> wait_readable(std::chrono::steady_clock::time_point until);

    // Reads a 4-byte little-endian length and then that many bytes. A length above `max_length`
    // is refused as "{too_large}: {length}" before anything more is read.
    SyncErrorOr<std::vector<uint8_t>> read_length_prefixed(uint32_t max_length, std::string_view too_large);

    // Ends the write side, then reads and drops whatever the peer still sends for at most
    // `limit`, so the peer reads our last bytes before the socket closes (closing with unread
    // input would reset the connection).
    void shutdown_and_drain(std::chrono::milliseconds limit);

    void close();

private:
    struct Deadline {
        std::chrono::steady_clock::time_point when;
        std::string expired;
    };

    // The deadline's error once it has passed.
    SyncErrorOr<void> check_deadline() const;
    // Waits for `events` (POLLIN or POLLOUT) within the limits: true when the socket is ready,
    // false when `until` came first.
    SyncErrorOr<bool> wait_for(short events, std::optional<std::chrono::steady_clock::time_point> until = std::nullopt);

    int m_fd { -1 };
    std::chrono::milliseconds m_read_timeout { 0 };
    std::chrono::milliseconds m_write_timeout { 0 };
    std::optional<std::string> m_read_timeout_error; // none: the socket's own words
    bool m_read_timed_out { false };
    std::optional<Deadline> m_deadline;
};

}
