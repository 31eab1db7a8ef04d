// The scripted UDP message server (message_server.py beside this file),
// started on 127.0.0.1 on a port the system picks by the constructor and
// stopped by the destructor.
//
// By default it answers a login with "$login_ok$", "$query_news$" with
// "$NEW_MSG_VERSIONxxxx<version>$" and "$query_get_news$" with "$" and the
// news text; SetAnswer and SetAnswers replace the answers to kinds of
// requests while the server runs; FloodOnce makes it flood the sender of a
// request from its own address. Every datagram it receives is recorded with
// the time.
#pragma once

#include "ChildProcess.h"
#include "TestSupport.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct Datagram {
    std::string Data;      // the bytes
    double Time = 0;       // seconds (wall clock) at which it reached the server's socket
    std::uint16_t FromPort = 0;
};

class MessageServer {
public:
    enum class Request { Login, QueryNews, QueryGetNews, Logout, Other };
    struct Answer {
        bool Silent = false;
        std::string Bytes;          // sent as they are, when not Silent
        bool FromOtherPort = false; // sent from another socket of the server
    };
    static Answer Silent() { return {true, {}, false}; }
    static Answer Bytes(std::string bytes) { return {false, std::move(bytes), false}; }

    // Throws std::runtime_error when the server does not start.
    explicit MessageServer(int version = 1, const std::string& news = "news");
    ~MessageServer();
    MessageServer(const MessageServer&) = delete;
    MessageServer& operator=(const MessageServer&) = delete;

    std::uint16_t Port() const { return port_; }

    // From the next datagram on, requests of that kind get `answer`.
    void SetAnswer(Request request, const Answer& answer);
    // The same for several kinds at once: no datagram is answered with some
    // of them changed and others not.
    void SetAnswers(const std::vector<std::pair<Request, Answer>>& answers);
    // Back to the default answer.
    void ResetAnswer(Request request);
    // At the next request of that kind only: `count` datagrams of `bytes` go
    // to its sender from the server's own address and port, before the
    // answer.
    void FloodOnce(Request request, std::size_t count, const std::string& bytes);
    // The wall-clock times (seconds) at which the floods sent so far ended,
    // in order; processes UI events and waits up to `timeout` until there
    // are at least `count` of them.
    std::vector<double> FloodEnds(std::size_t count,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // The datagrams received since the start (or the last Clear), oldest
    // first; processes UI events and waits up to `timeout` until there are
    // at least `count` of them.
    std::vector<Datagram> Datagrams(std::size_t count = 0,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    void ClearDatagrams();

private:
    struct Flood {
        int Id = 0;
        std::size_t Count = 0;
        std::string Bytes;
    };
    std::vector<Datagram> ReadLog() const;
    void WriteScript() const;

    TempDir dir_;
    std::uint16_t port_ = 0;
    std::unique_ptr<ChildProcess> server_;
    std::map<Request, Answer> answers_;
    std::map<Request, Flood> floods_;
    int lastFloodId_ = 0;
    std::size_t skipped_ = 0;
};

// The datagrams' bytes, in order.
std::vector<std::string> Texts(const std::vector<Datagram>& datagrams);

} // namespace testsupport
