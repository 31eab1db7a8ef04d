// The news client of the message server.
//
// `UdpClientThread` lives for the whole run. It resolves the message
// server's host name (again every ResolveRetry until it gives an address),
// opens its UDP client on that address and port, and then cycles without
// end: it sends the login datagram and waits AnswerWait for an answer; an
// unanswered login is sent again at once; after an answer it asks for the
// news version and, when the server announces a version newer than the one
// recorded in the settings (news_msg/ver), fetches the text, records the
// version and shows the text in the window's news popup; then it sleeps
// CycleSleep. A receive that fails also leads to that sleep. Once a
// non-empty news text has been shown, no further news is asked for in the
// run. Before each request it drops the datagrams already queued on its
// socket, so that an answer is one that came after its request, also after
// a flood. The thread ends only when its socket cannot be opened or a login
// cannot be sent; it then frees itself.
//
// The window creates it on its first idle and keeps it in `UdpClient`; the
// thread's end handler clears that field on the UI thread before the object
// goes, so the window may call Logout whenever the field is set.
//
// Threads: the cycle runs on the thread's own thread and reaches the window
// only through synchronised calls (WorkerWindow::ShowNews). Logout comes from the UI
// thread; it and every send of the cycle hold SendLock, as does the opening
// of the client, so the logout never meets a half-opened client.
#pragma once

#include "platform/Event.h"
#include "platform/IniFile.h"
#include "platform/Thread.h"
#include "platform/UdpClient.h"
#include "workers/WorkerWindow.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// The settings file in which a program at `executablePath` keeps its news
// version: the path with its extension changed to ".xn". For the program's
// own name (compared without regard to case) that is the program's settings
// file "mirvex.xn", spelled as the window spells it.
std::string NewsSettingsFile(std::string_view executablePath);

class UdpClientThread : public platform::Thread {
public:
    struct Timing {
        std::chrono::milliseconds AnswerWait{2000};   // wait for each answer
        std::chrono::milliseconds CycleSleep{20000};  // pause after an answered login
        std::chrono::milliseconds ResolveRetry{60000}; // pause between resolve attempts
    };
    struct Config {
        std::string Host;           // MessageServerHost
        std::uint16_t Port = 0;     // MessageServerPort
        std::string NewsIniFile;    // NewsSettingsFile of the running executable
        Timing Times;
        std::function<platform::HostAddresses(const std::string&)> Resolve; // ResolveIpv4
        // Test seam: runs on the thread before each request ("login", "news
        // version", "news text"), before the datagrams queued so far are
        // dropped; the request waits until it returns. Empty in the program.
        std::function<void(const char* request)> BeforeRequest;
        static Config Defaults();
    };

    // Receives at most this many bytes per answer, into a buffer one longer,
    // cleared before each receive.
    static constexpr std::size_t MaxAnswerSize = 254;

    // A client for `window`, which must outlive the thread's end handler.
    // Frees itself when its body ends. Start it with
    // platform::Thread::Create<UdpClientThread>(window[, config]).
    explicit UdpClientThread(WorkerWindow* window, Config config = Config::Defaults());
    ~UdpClientThread() override;

    // Sends "$logout$" when the client is open; nothing while the host name
    // is being resolved or after the cycle has ended. Errors are logged and
    // swallowed. Call on the UI thread.
    void Logout();

    // Ends the thread for an orderly shutdown (tests): the cycle stops at its
    // next step and the thread frees itself. Call on the UI thread; it
    // processes UI events until the end handler has run. False when `timeout`
    // passed first.
    bool Stop(std::chrono::milliseconds timeout);

    // The server's dotted IPv4 address, set once by the body; read it only
    // on the thread's own thread.
    std::string ServerAddress;

protected:
    void Execute() override;

private:
    struct Answer {
        enum class Kind { Nothing, Datagram, Failed } Result = Kind::Nothing;
        std::string Bytes; // the datagram, when one came
    };

    std::string ResolveServerAddress();
    bool OpenClient();
    void CloseClient();
    void Cycle();
    void QueryNews();
    void CheckNewsVersion(std::string_view answer);
    // Sends one datagram under SendLock.
    platform::UdpResult Send(std::string_view datagram);
    Answer Receive();
    // Sends a request and receives its answer; a failed send counts as a
    // failed answer. `what` names the request in log lines.
    Answer Request(std::string_view datagram, const char* what);
    // Before each request: drops the datagrams already queued, so that the
    // answer taken is one that came after the request.
    void DropEarlierDatagrams(const char* request);
    // Sleeps `duration`; true when the thread is to stop.
    bool Pause(std::chrono::milliseconds duration);

    WorkerWindow* const Window;
    const Config config_;
    platform::UdpClient Udp;
    platform::IniFile NewsIni;
    // The news text received; once it is not empty no further news is asked
    // for. Written by the thread before its synchronised call, which hands
    // it to the window.
    std::string PendingNewsText;
    std::mutex SendLock;
    bool open_ = false; // guarded by SendLock
    platform::Event wake_{platform::Event::Reset::Manual};
    // Set by the end handler, right before the object goes; Stop keeps its
    // own share to see it after that.
    const std::shared_ptr<bool> ended_ = std::make_shared<bool>(false);
};
