#include "src/sync/TcpStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <utility>

#include <fmt/format.h>

#include "src/sync/Packet.h"

namespace vexa::sync {

namespace {

std::unexpected<DeviceSyncError> io_error(int error)
{
    return transport_error(fmt::format("io: {} (os error {})", std::strerror(error), error));
}

SyncErrorOr<int> connect_one(addrinfo const& address, std::chrono::milliseconds timeout)
{
    int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol);
    if (fd < 0)
        return io_error(errno);
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            int const error = errno;
            ::close(fd);
            return io_error(error);
        }
        pollfd poller { fd, POLLOUT, 0 };
        int const ready = ::poll(&poller, 1, static_cast<int>(timeout.count()));
        if (ready <= 0) {
            int const error = ready == 0 ? ETIMEDOUT : errno;
            ::close(fd);
            return io_error(error);
        }
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0) {
            ::close(fd);
            return io_error(error);
        }
    }
    int const flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}

TcpStream::TcpStream(TcpStream&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_read_timeout(other.m_read_timeout)
    , m_write_timeout(other.m_write_timeout)
    , m_read_timeout_error(std::move(other.m_read_timeout_error))
    , m_read_timed_out(other.m_read_timed_out)
    , m_deadline(std::move(other.m_deadline))
{
}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_read_timeout = other.m_read_timeout;
        m_write_timeout = other.m_write_timeout;
        m_read_timeout_error = std::move(other.m_read_timeout_error);
        m_read_timed_out = other.m_read_timed_out;
        m_deadline = std::move(other.m_deadline);
    }
    return *this;
}

TcpStream::~TcpStream()
{
    close();
}

void TcpStream::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

SyncErrorOr<TcpStream> TcpStream::connect(std::string const& host, int port, std::chrono::milliseconds timeout)
{
    std::string const text = fmt::format("{}:{}", host, port);
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    std::string const service = std::to_string(port);
    int const resolved = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses);
    if (resolved != 0) {
        std::string reason = resolved == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(resolved);
        return transport_error(fmt::format("resolve {}: {}", text, reason));
    }
    std::unexpected<DeviceSyncError> last = transport_error(fmt::format("resolve {}: no addresses", text));
    for (addrinfo* address = addresses; address != nullptr; address = address->ai_next) {
        auto fd = connect_one(*address, timeout);
        if (fd) {
            ::freeaddrinfo(addresses);
            return TcpStream(*fd);
        }
        last = std::unexpected(fd.error());
    }
    ::freeaddrinfo(addresses);
    return last;
}

void TcpStream::set_no_delay()
{
    int on = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void TcpStream::set_timeouts(std::chrono::milliseconds read, std::chrono::milliseconds write)
{
    m_read_timeout = read;
    m_read_timeout_error.reset();
    m_write_timeout = write;
}

void TcpStream::set_read_timeout(std::chrono::milliseconds read, std::string expired)
{
    m_read_timeout = read;
    m_read_timeout_error = std::move(expired);
}

void TcpStream::set_deadline(std::chrono::steady_clock::time_point when, std::string expired)
{
    m_deadline = Deadline { when, std::move(expired) };
}

SyncErrorOr<bool> TcpStream::wait_for(short events, std::optional<std::chrono::steady_clock::time_point> until)
{
    using Clock = std::chrono::steady_clock;
    auto const timeout = events == POLLIN ? m_read_timeout : m_write_timeout;
    std::optional<Clock::time_point> timed_out_at;
    if (timeout.count() > 0)
        timed_out_at = Clock::now() + timeout;
    while (true) {
        auto const now = Clock::now();
        if (until && now >= *until)
            return false;
        if (m_deadline && now >= m_deadline->when)
            return transport_error(m_deadline->expired);
        if (timed_out_at && now >= *timed_out_at) {
            if (events == POLLIN) {
                m_read_timed_out = true;
                if (m_read_timeout_error)
                    return transport_error(*m_read_timeout_error);
            }
            return io_error(EAGAIN);
        }
        // Wake at the first of the three; poll's milliseconds are rounded up so it never wakes early.
        std::optional<Clock::time_point> wake;
        for (auto const& limit : { until, m_deadline ? std::optional(m_deadline->when) : std::nullopt, timed_out_at }) {
            if (limit && (!wake || *limit < *wake))
                wake = limit;
        }
        int wait_ms = -1;
        if (wake) {
            auto const left = std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count();
            wait_ms = static_cast<int>(std::min<int64_t>(left, INT32_MAX));
        }
        pollfd poller { m_fd, events, 0 };
        int const ready = ::poll(&poller, 1, wait_ms);
        if (ready > 0)
            return true; // readable or writable, or an error or hang-up that the next call reports
        if (ready < 0 && errno != EINTR)
            return io_error(errno);
    }
}

SyncErrorOr<bool> TcpStream::wait_readable(std::chrono::steady_clock::time_point until)
{
    m_read_timed_out = false;
    return wait_for(POLLIN, until);
}

SyncErrorOr<void> TcpStream::check_deadline() const
{
    if (m_deadline && std::chrono::steady_clock::now() >= m_deadline->when)
        return transport_error(m_deadline->expired);
    return {};
}

SyncErrorOr<void> TcpStream::write_all(std::span<uint8_t const> bytes)
{
    m_read_timed_out = false;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // The deadline holds even while the socket takes every byte at once.
        TRY(check_deadline());
        ssize_t const written = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                TRY(wait_for(POLLOUT));
            else if (errno != EINTR)
                return io_error(errno);
            continue;
        }
        if (written == 0)
            return transport_error("io: failed to write whole buffer");
        sent += static_cast<std::size_t>(written);
    }
    return {};
}

SyncErrorOr<void> TcpStream::read_exact(std::span<uint8_t> out)
{
    m_read_timed_out = false;
    std::size_t received = 0;
    while (received < out.size()) {
        TRY(check_deadline());
        ssize_t const got = ::recv(m_fd, out.data() + received, out.size() - received, MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                TRY(wait_for(POLLIN));
            else if (errno != EINTR)
                return io_error(errno);
            continue;
        }
        if (got == 0)
            return transport_error("io: failed to fill whole buffer");
        received += static_cast<std::size_t>(got);
    }
    return {};
}

SyncErrorOr<std::vector<uint8_t>> TcpStream::read_length_prefixed(uint32_t max_length, std::string_view too_large)
{
    uint8_t header[4];
    TRY(read_exact(header));
    uint32_t const length = read_u32(header);
    if (length > max_length)
        return transport_error(fmt::format("{}: {}", too_large, length));
    std::vector<uint8_t> bytes(length);
    TRY(read_exact(bytes));
    return bytes;
}

void TcpStream::shutdown_and_drain(std::chrono::milliseconds limit)
{
    if (m_fd < 0)
        return;
    ::shutdown(m_fd, SHUT_WR);
    auto const deadline = std::chrono::steady_clock::now() + limit;
    uint8_t buffer[4096];
    while (true) {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd poller { m_fd, POLLIN, 0 };
        if (::poll(&poller, 1, static_cast<int>(left.count())) <= 0)
            break;
        ssize_t const got = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got <= 0 && !(got < 0 && (errno == EINTR || errno == EAGAIN)))
            break;
    }
}

}
