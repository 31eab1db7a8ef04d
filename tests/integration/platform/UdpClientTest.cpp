// The UDP layer against real sockets on 127.0.0.1: a peer socket stands in
// for the server.
#include "platform/UdpClient.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A bound UDP socket on 127.0.0.1 on a port the system picks.
class Peer {
public:
    Peer() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t length = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
    }
    ~Peer() { ::close(fd_); }
    std::uint16_t Port() const { return port_; }

    // Waits for one datagram; remembers its sender.
    std::string Receive()
    {
        char buffer[1024];
        socklen_t length = sizeof from_;
        const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from_), &length);
        return n < 0 ? std::string("<error>") : std::string(buffer, static_cast<std::size_t>(n));
    }
    void SendTo(std::uint16_t port, const std::string& data) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        ::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    // Answers the sender of the last datagram received.
    void Answer(const std::string& data) const { SendTo(ntohs(from_.sin_port), data); }
    std::uint16_t LastSenderPort() const { return ntohs(from_.sin_port); }

private:
    int fd_;
    std::uint16_t port_ = 0;
    sockaddr_in from_{};
};

} // namespace

TEST(UdpClient, ResolvesDottedAddressesAndLocalNames)
{
    const platform::HostAddresses dotted = platform::ResolveIpv4("127.0.0.1");
    ASSERT_EQ(dotted.Addresses.size(), 1u) << dotted.Error;
    EXPECT_EQ(platform::DottedText(dotted.Addresses[0]), "127.0.0.1");
    const platform::HostAddresses local = platform::ResolveIpv4("localhost");
    ASSERT_FALSE(local.Addresses.empty()) << local.Error;
    EXPECT_EQ(local.Addresses[0][0], 127);
    const platform::HostAddresses none = platform::ResolveIpv4("");
    EXPECT_TRUE(none.Addresses.empty());
    EXPECT_FALSE(none.Error.empty());
    EXPECT_EQ(platform::DottedText({192, 168, 0, 255}), "192.168.0.255");
}

TEST(UdpClient, ReceivesEachAnswerByItsSize)
{
    constexpr std::size_t Size = 254;
    const struct {
        const char* what;
        std::string answer;
        bool ok;
        std::size_t size;
    } cases[] = {
        {"one byte", "$", true, 1},
        {"exactly the size", std::string(Size, 'a'), true, Size},
        {"a zero inside", std::string("ab\0cd", 5), true, 5},
        {"one byte too long", std::string(Size + 1, 'b'), false, 0},
        {"empty", "", false, 0},
    };
    Peer server;
    platform::UdpClient client;
    ASSERT_TRUE(client.Open("127.0.0.1", server.Port()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(client.Send("ask"));
        ASSERT_EQ(server.Receive(), "ask");
        server.Answer(c.answer);
        char buffer[Size + 1] = {};
        const platform::UdpReceived got = client.Receive(buffer, Size, 5s);
        EXPECT_EQ(static_cast<bool>(got), c.ok) << got.Error;
        EXPECT_EQ(got.Size, c.size);
        if (c.ok) {
            EXPECT_EQ(std::string(buffer, got.Size), c.answer);
        }
    }
}

TEST(UdpClient, TakesNothingFromAnotherPortAndTimesOut)
{
    Peer server;
    Peer stranger;
    platform::UdpClient client;
    ASSERT_TRUE(client.Open("127.0.0.1", server.Port()));
    ASSERT_TRUE(client.Send("$1login"));
    ASSERT_EQ(server.Receive(), "$1login");
    stranger.SendTo(server.LastSenderPort(), "$spoofed");
    char buffer[16] = {};
    const platform::UdpReceived got = client.Receive(buffer, sizeof buffer, 300ms);
    EXPECT_TRUE(got) << got.Error;
    EXPECT_EQ(got.Size, 0u);
    // The server's own answer still comes through afterwards.
    server.Answer("$ok");
    const platform::UdpReceived answer = client.Receive(buffer, sizeof buffer, 5s);
    EXPECT_EQ(std::string(buffer, answer.Size), "$ok");
}

TEST(UdpClient, AClosedPortFailsTheReceiveButNotTheNextSend)
{
    std::uint16_t closedPort = 0;
    {
        Peer gone;
        closedPort = gone.Port();
    }
    platform::UdpClient client;
    ASSERT_TRUE(client.Open("127.0.0.1", closedPort));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(client.Send("$1login"));
        char buffer[16] = {};
        const platform::UdpReceived got = client.Receive(buffer, sizeof buffer, 5s);
        EXPECT_FALSE(got);
    }
    // An error left by a datagram that nobody waited for is not the next
    // send's failure either.
    EXPECT_TRUE(client.Send("$logout$"));
    EXPECT_TRUE(client.Send("$1login"));
}

namespace {

// A client that has asked its server once, so the server knows its port.
class Discard : public ::testing::Test {
protected:
    Discard()
    {
        EXPECT_TRUE(client.Open("127.0.0.1", server.Port()));
        EXPECT_TRUE(client.Send("ask"));
        EXPECT_EQ(server.Receive(), "ask");
    }

    Peer server;
    platform::UdpClient client;
};

} // namespace

TEST_F(Discard, DropsWhatIsQueuedSoThatTheNextReceiveTakesALaterDatagram)
{
    // Whatever they are, an empty one and one longer than any answer
    // included: none of them is an error.
    const std::vector<std::string> early = {"$late answer", "", std::string(1000, 'x'), "$NEW_MSG_VERSIONxxxx9$"};
    for (const std::string& d : early) server.Answer(d);
    std::size_t dropped = 0;
    EXPECT_TRUE(testsupport::PumpUntil([&] {
        const platform::UdpDiscarded d = client.DiscardQueued(client.QueueCapacity());
        EXPECT_TRUE(d.Error.empty()) << d.Error;
        EXPECT_FALSE(d.Limited);
        dropped += d.Count;
        return dropped >= early.size();
    }));
    EXPECT_EQ(dropped, early.size());

    server.Answer("$fresh");
    char buffer[16] = {};
    const platform::UdpReceived got = client.Receive(buffer, sizeof buffer - 1, 5s);
    ASSERT_TRUE(got) << got.Error;
    EXPECT_EQ(std::string(buffer, got.Size), "$fresh");
    // Nothing queued: nothing dropped, at once.
    const platform::UdpDiscarded none = client.DiscardQueued(client.QueueCapacity());
    EXPECT_EQ(none.Count, 0u);
    EXPECT_TRUE(none.Error.empty());
}

TEST_F(Discard, EndsAtItsLimitWhileAFloodGoesOn)
{
    const std::uint16_t clientPort = server.LastSenderPort();
    // Larger than any queue of small datagrams: the receive buffer over a
    // charge that no datagram is below.
    EXPECT_GE(client.QueueCapacity(), 100u);

    std::atomic<bool> stop{false};
    std::vector<std::thread> flooders;
    for (int i = 0; i < 3; ++i)
        flooders.emplace_back([&] {
            while (!stop) server.SendTo(clientPort, "$flood$");
        });
    // The queue stays full: a drop with a small limit stops there.
    platform::UdpDiscarded limited;
    EXPECT_TRUE(testsupport::PumpUntil([&] {
        limited = client.DiscardQueued(3);
        return limited.Limited;
    }));
    EXPECT_EQ(limited.Count, 3u);
    stop = true;
    for (std::thread& t : flooders) t.join();

    // Once the flood is over, a queue filled to the brim (more datagrams
    // than the capacity were sent to it) is emptied by one drop with the
    // capacity as its limit: the capacity is no less than what the queue
    // holds.
    const std::size_t capacity = client.QueueCapacity();
    for (std::size_t i = 0; i < 2 * capacity; ++i) server.SendTo(clientPort, "$flood$");
    const platform::UdpDiscarded full = client.DiscardQueued(capacity);
    EXPECT_TRUE(full.Error.empty()) << full.Error;
    EXPECT_FALSE(full.Limited) << full.Count << " dropped, limit " << capacity;
    EXPECT_GT(full.Count, limited.Count);
    EXPECT_TRUE(testsupport::PumpUntil([&] {
        const platform::UdpDiscarded d = client.DiscardQueued(capacity);
        return !d.Limited && d.Count == 0;
    }));
}

TEST(UdpClient, OpenRefusesWhatIsNotAnAddressAndSendNeedsAnOpenSocket)
{
    const Peer server;
    platform::UdpClient client;
    EXPECT_FALSE(client.Send("x"));
    EXPECT_FALSE(client.Open("not-an-address", server.Port()));
    EXPECT_FALSE(client.IsOpen());
    ASSERT_TRUE(client.Open("127.0.0.1", server.Port()));
    EXPECT_TRUE(client.IsOpen());
    client.Close();
    EXPECT_FALSE(client.IsOpen());
}
