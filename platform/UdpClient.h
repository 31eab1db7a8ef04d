// A datagram client on a UDP socket connected to one server, and the IPv4
// name resolution it is given its server's address with.
//
// The socket is connected to the server's address and port, so the system
// hands it only datagrams from exactly there: a datagram from any other
// address or port never reaches Receive.
//
// Threads: Open, Close, Receive and DiscardQueued belong to one thread. Send
// may be called from another thread while Receive waits, as long as the
// caller keeps it apart from Open and Close (the socket handle is not
// guarded here).
#pragma once

#include "FileDescriptor.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Ipv4Address = std::array<std::uint8_t, 4>; // in network order

struct HostAddresses {
    std::vector<Ipv4Address> Addresses; // in the order the resolver lists them
    std::string Error;                  // why there are none; "" when it resolved
};

// The IPv4 addresses of a host name or dotted address (getaddrinfo).
HostAddresses ResolveIpv4(const std::string& host);

// "a.b.c.d", each byte as an unsigned decimal number.
std::string DottedText(const Ipv4Address& address);

struct UdpResult {
    std::string Error; // "" on success
    explicit operator bool() const { return Error.empty(); }
};

struct UdpDiscarded {
    std::size_t Count = 0; // datagrams dropped
    bool Limited = false;  // it stopped at its limit with more still queued
    std::string Error;     // "" when it stopped at an empty queue or at the limit
};

struct UdpReceived {
    std::size_t Size = 0; // bytes received; 0 when nothing came within the time-out
    std::string Error;    // "" when a datagram came or the time ran out
    explicit operator bool() const { return Error.empty(); }
};

class UdpClient {
public:
    UdpClient() = default;
    UdpClient(const UdpClient&) = delete;
    UdpClient& operator=(const UdpClient&) = delete;

    // Opens a socket connected to `address` (dotted IPv4) and `port`,
    // closing an open one first.
    UdpResult Open(const std::string& address, std::uint16_t port);
    void Close();
    bool IsOpen() const { return socket_.has_value(); }

    // Sends the bytes as one datagram. An error that an earlier datagram left
    // on the socket (the server's port was closed when it arrived) is dropped
    // first: it is not this send's failure.
    UdpResult Send(std::string_view datagram);

    // Waits up to `timeout` for one datagram and copies it into `buffer`. A
    // datagram longer than `size`, an empty datagram and a socket error are
    // errors; nothing arriving in time is Size 0 without an error.
    UdpReceived Receive(char* buffer, std::size_t size, std::chrono::milliseconds timeout);

    // Drops the datagrams already queued on the socket, without waiting, so
    // that the next Receive takes one that arrives later. It stops at an
    // empty queue, or after `limit` reads while a sender keeps the queue
    // filled (Limited): a sender that never stops could otherwise hold it
    // forever. An error that an earlier datagram left on the socket is
    // dropped too, as Send drops it.
    UdpDiscarded DiscardQueued(std::size_t limit);

    // The most datagrams the socket's receive queue can hold at once (its
    // receive buffer over less than the least memory the system charges a
    // datagram): the limit for DiscardQueued past which every datagram read
    // arrived during the drop itself.
    std::size_t QueueCapacity() const;

private:
    std::optional<FileDescriptor> socket_;
};

} // namespace platform
