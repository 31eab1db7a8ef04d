/*
 * Resolves host names to IPv4 addresses and drives a connected UDP socket kept in an optional
 * FileDescriptor. Open parses a dotted address, creates the socket and connects it. Send and
 * Receive then work on that socket, and DiscardQueued drops what is already queued, up to a limit
 * that QueueCapacity can supply. Every failure comes back as text with errno's message, not as an
 * exception.
 */
#include "UdpClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace platform {

namespace {

std::string ErrnoText(const char* what, int error)
{
    return std::string(what) + ": " + std::strerror(error);
}

// Less than the least memory Linux charges a queued datagram (the socket
// buffer's bookkeeping alone takes more than twice this), so that a queue
// capacity counted with it is never too small.
constexpr std::size_t LeastChargePerDatagram = 256;
// Used as the queue capacity when the receive buffer size cannot be read.
constexpr std::size_t CapacityWithoutBufferSize = 4096;

struct AddrInfoDeleter {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

} // namespace

HostAddresses ResolveIpv4(const std::string& host)
{
    HostAddresses result;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type, getaddrinfo lists each address once per socket type.
    hints.ai_socktype = SOCK_DGRAM; // one entry per address
    addrinfo* raw = nullptr;
    const int status = ::getaddrinfo(host.c_str(), nullptr, &hints, &raw);
    // The deleter is not called on a null list, and the list is freed on every return.
    const std::unique_ptr<addrinfo, AddrInfoDeleter> list(raw);
    if (status != 0) {
        // EAI_SYSTEM means the real cause is in errno.
        result.Error = status == EAI_SYSTEM ? ErrnoText("getaddrinfo", errno) : ::gai_strerror(status);
        return result;
    }
    for (const addrinfo* entry = list.get(); entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || !entry->ai_addr) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        Ipv4Address address;
        // s_addr is in network order, so address[0] is the first number of the dotted form.
        std::memcpy(address.data(), &in->sin_addr.s_addr, address.size());
        result.Addresses.push_back(address);
    }
    if (result.Addresses.empty()) result.Error = "no IPv4 address";
    return result;
}

std::string DottedText(const Ipv4Address& address)
{
    return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." +
           std::to_string(address[2]) + "." + std::to_string(address[3]);
}

UdpResult UdpClient::Open(const std::string& address, std::uint16_t port)
{
    // Closing first means a failed Open leaves no socket behind.
    Close();
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    // Only the dotted form parses here, so a host name must go through ResolveIpv4 first.
    if (::inet_pton(AF_INET, address.c_str(), &server.sin_addr) != 1)
        return {"not an IPv4 address: " + address};
    socket_.emplace(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!*socket_) {
        // errno is copied before the reset, which could change it.
        const int error = errno;
        socket_.reset();
        return {ErrnoText("socket", error)};
    }
    if (::connect(socket_->Get(), reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        const int error = errno;
        socket_.reset();
        return {ErrnoText("connect", error)};
    }
    return {};
}

void UdpClient::Close()
{
    socket_.reset();
}

UdpResult UdpClient::Send(std::string_view datagram)
{
    if (!socket_) return {"socket not open"};
    // Reading SO_ERROR clears a pending error, and its value is ignored.
    int stale = 0;
    socklen_t length = sizeof stale;
    ::getsockopt(socket_->Get(), SOL_SOCKET, SO_ERROR, &stale, &length);
    const ssize_t sent = ::send(socket_->Get(), datagram.data(), datagram.size(), MSG_NOSIGNAL);
    if (sent < 0) return {ErrnoText("send", errno)};
    // A send that takes fewer bytes than the datagram has is reported as a failure.
    if (static_cast<std::size_t>(sent) != datagram.size()) return {"send: datagram cut short"};
    return {};
}

UdpReceived UdpClient::Receive(char* buffer, std::size_t size, std::chrono::milliseconds timeout)
{
    if (!socket_) return {0, "socket not open"};
    // The deadline is fixed once, so retries after EINTR or an emptied queue do not extend the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Rounding up makes a 0.4 ms remainder wait 1 ms instead of returning at once. Past the
        // deadline, the value is clamped to 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{socket_->Get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return {0, ErrnoText("poll", errno)};
        // A time-out is Size 0 without an error.
        if (ready == 0) return {};
        // MSG_TRUNC: the result is the datagram's whole length, so a longer
        // one is seen as such instead of being cut silently.
        const ssize_t n = ::recv(socket_->Get(), buffer, size, MSG_TRUNC | MSG_DONTWAIT);
        // Non-blocking, so if the datagram is gone after poll reported it, the loop polls again
        // for the time that is left.
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n < 0) return {0, ErrnoText("recv", errno)};
        if (n == 0) return {0, "empty datagram"};
        // With size 512, a 600-byte datagram gives n = 600 and is refused; that datagram is
        // consumed either way.
        if (static_cast<std::size_t>(n) > size)
            return {0, "datagram of " + std::to_string(n) + " bytes, more than " +
                           std::to_string(size)};
        return {static_cast<std::size_t>(n), {}};
    }
}

UdpDiscarded UdpClient::DiscardQueued(std::size_t limit)
{
    UdpDiscarded result;
    if (!socket_) return {0, false, "socket not open"};
    char byte = 0;
    // Every read counts against the limit, also one that meets a stale error.
    for (std::size_t reads = 0; reads < limit; ++reads) {
        // One byte is enough: a datagram is dropped whole, whatever its size.
        const ssize_t n = ::recv(socket_->Get(), &byte, sizeof byte, MSG_TRUNC | MSG_DONTWAIT);
        // A zero-length datagram also counts as dropped.
        if (n >= 0) {
            ++result.Count;
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) return result;
        // ECONNREFUSED is the stale error; reading it clears it, and that read still counts
        // against the limit.
        if (errno == EINTR || errno == ECONNREFUSED) continue;
        result.Error = ErrnoText("recv", errno);
        return result;
    }
    pollfd p{socket_->Get(), POLLIN, 0};
    // A poll with no wait tells whether datagrams remain once the limit is reached.
    result.Limited = ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
    return result;
}

std::size_t UdpClient::QueueCapacity() const
{
    int bytes = 0;
    socklen_t length = sizeof bytes;
    if (!socket_ || ::getsockopt(socket_->Get(), SOL_SOCKET, SO_RCVBUF, &bytes, &length) != 0 || bytes <= 0)
        return CapacityWithoutBufferSize;
    // For example, 212992 bytes gives 212992 / 256 + 1 = 833. The +1 keeps a buffer under 256
    // bytes at a capacity of 1.
    return static_cast<std::size_t>(bytes) / LeastChargePerDatagram + 1;
}

} // namespace platform
