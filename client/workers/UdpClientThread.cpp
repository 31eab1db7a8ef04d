/*
 * Runs the news client on its own thread. Execute resolves the server's address, retrying after a
 * pause until it has one or the thread is ended, opens the UDP client and runs Cycle. Cycle logs
 * in, waits for an answer and, after one, asks for the news version. A version above the one
 * recorded in the news settings file fetches the text, records the version and shows the text in
 * the window through a synchronised call. SendLock and open_ let the UI thread send a logout while
 * the cycle runs, and Stop ends the thread and waits for its end handler, after which the object
 * frees itself.
 */
#include "workers/UdpClientThread.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "shared/Globals.h"
#include "shared/ProgramFiles.h"
#include "workers/NewsProtocol.h"

#include <QCoreApplication>

#include <exception>
#include <thread>

namespace {

constexpr std::string_view NewsSection = "news_msg";
constexpr std::string_view VersionKey = "ver";

} // namespace

// The executable path with the extension .xn. When that file's name equals SettingsFileName
// ignoring ASCII case, the name is replaced by SettingsFileName's own spelling in the same folder.
std::string NewsSettingsFile(std::string_view executablePath)
{
    const std::string file = platform::paths::ChangeExtension(executablePath, ".xn");
    const std::string name = platform::paths::FileName(file);
    if (platform::text::EqualsIgnoringAsciiCase(name, SettingsFileName))
        return platform::paths::FolderPart(file) + std::string(SettingsFileName);
    return file;
}

UdpClientThread::Config UdpClientThread::Config::Defaults()
{
    Config c;
    c.Host = MessageServerHost;
    c.Port = MessageServerPort;
    c.NewsIniFile = NewsSettingsFile(platform::paths::ExecutablePath());
    // The resolver is a member of Config, so a Config built otherwise can replace how the host is
    // looked up.
    c.Resolve = platform::ResolveIpv4;
    return c;
}

UdpClientThread::UdpClientThread(WorkerWindow* window, Config config)
    : Window(window), config_(std::move(config)), NewsIni(config_.NewsIniFile)
{
    // The object deletes itself once its thread has ended, which is why Stop watches the shared
    // ended_ flag rather than the object.
    SetFreeOnTerminate(true);
    SetLogCategory(platform::log::News);
    // Runs on the UI thread before the object goes: from then on the window
    // no longer sees a client to log out.
    SetOnTerminate([this] {
        if (Window) Window->NewsClientEnded(this);
        *ended_ = true;
    });
}

UdpClientThread::~UdpClientThread() = default;

// ---- The cycle, on the thread's own thread ------------------------------------

void UdpClientThread::Execute()
{
    ServerAddress = ResolveServerAddress();
    // An empty address means the lookup gave nothing usable; Pause returns early when Stop sets
    // wake_, so this loop does not hold up an ending thread for a whole ResolveRetry.
    while (ServerAddress.empty()) {
        if (Pause(config_.Times.ResolveRetry)) return;
        ServerAddress = ResolveServerAddress();
    }
    // When the client cannot be opened the thread ends, with open_ still false, so Logout sends
    // nothing.
    if (!OpenClient()) return;
    Cycle();
    CloseClient();
}

std::string UdpClientThread::ResolveServerAddress()
{
    const platform::HostAddresses resolved = config_.Resolve(config_.Host);
    std::string address = news::ServerAddressText(resolved.Addresses);
    if (address.empty()) {
        qCWarning(platform::log::News)
            << "message server" << config_.Host.c_str() << "gives no address:"
            << (resolved.Error.empty() ? "0.0.0.0" : resolved.Error.c_str())
            << "- trying again in" << config_.Times.ResolveRetry.count() << "ms";
    }
    return address;
}

bool UdpClientThread::OpenClient()
{
    // Held so that Logout on the UI thread sees open_ true only once the socket is open.
    std::lock_guard lock(SendLock);
    const platform::UdpResult opened = Udp.Open(ServerAddress, config_.Port);
    if (!opened) {
        qCWarning(platform::log::News) << "cannot open the client for" << ServerAddress.c_str()
                                       << "port" << config_.Port << ":" << opened.Error.c_str()
                                       << "- no news in this run";
        return false;
    }
    open_ = true;
    return true;
}

void UdpClientThread::CloseClient()
{
    std::lock_guard lock(SendLock);
    // Cleared before the socket closes, under the same lock as Logout, so no logout is sent on a
    // closing socket.
    open_ = false;
    Udp.Close();
}

void UdpClientThread::Cycle()
{
    const std::string login = news::LoginDatagram(ClientVersion);
    while (!Terminated()) {
        DropEarlierDatagrams("login");
        if (const platform::UdpResult sent = Send(login); !sent) {
            qCWarning(platform::log::News)
                << "cannot send the login:" << sent.Error.c_str() << "- no news in this run";
            return;
        }
        const Answer answer = Receive();
        // With no answer the login is sent again without the CycleSleep pause; only the receive's
        // AnswerWait spaces these tries.
        if (answer.Result == Answer::Kind::Nothing) continue; // log in again at once
        // A failed receive (Receive logged why) also leads to the pause.
        if (answer.Result == Answer::Kind::Datagram) QueryNews();
        if (Pause(config_.Times.CycleSleep)) return;
    }
}

void UdpClientThread::QueryNews()
{
    // A news text already taken in this run stops further version queries.
    if (!PendingNewsText.empty() || Terminated()) return;
    const Answer answer = Request(news::QueryNewsDatagram, "news version");
    if (answer.Result != Answer::Kind::Datagram) return;
    if (!news::IsVersionAnswer(answer.Bytes)) {
        qCWarning(platform::log::News) << "ignored a version answer that does not begin with \"$\"";
        return;
    }
    CheckNewsVersion(answer.Bytes);
}

void UdpClientThread::CheckNewsVersion(std::string_view answer)
{
    if (!PendingNewsText.empty()) return;
    // A missing key reads as 0. With 4 recorded, an announced 5 fetches the text, while an
    // announced 4 or less leaves it.
    const std::int32_t recorded = NewsIni.ReadInteger(NewsSection, VersionKey, 0);
    const std::optional<std::int32_t> announced = news::AnnouncedVersion(answer);
    if (!announced) {
        qCWarning(platform::log::News) << "version answer without a version number:"
                                       << platform::log::Escaped(news::VersionText(answer));
        return;
    }
    if (recorded >= *announced) return;
    // The version is written only after the text arrived, so a failed text request is asked again
    // in the next cycle.
    const Answer text = Request(news::QueryGetNewsDatagram, "news text");
    if (text.Result != Answer::Kind::Datagram) return;
    try {
        // Recorded first: a text that was shown is not fetched again in a
        // later run, also when this one ends during the popup.
        NewsIni.WriteInteger(NewsSection, VersionKey, *announced);
    } catch (const std::exception& e) {
        qCWarning(platform::log::News) << "cannot record news version" << *announced << ":"
                                       << e.what();
        return;
    }
    // Set before the synchronised call because the lambda reads it on the UI thread.
    PendingNewsText = news::NewsText(text.Bytes);
    try {
        Synchronize([this] {
            if (Window) Window->ShowNews(PendingNewsText);
        });
    } catch (const std::exception& e) {
        qCWarning(platform::log::News) << "cannot show the news:" << e.what();
    }
}

platform::UdpResult UdpClientThread::Send(std::string_view datagram)
{
    std::lock_guard lock(SendLock);
    return Udp.Send(datagram);
}

UdpClientThread::Answer UdpClientThread::Receive()
{
    // The buffer is one byte longer than the largest answer and cleared, so
    // an answer is always followed by a zero byte.
    char buffer[MaxAnswerSize + 1] = {};
    // Only MaxAnswerSize bytes may be filled, leaving the buffer's last byte zero.
    const platform::UdpReceived received = Udp.Receive(buffer, MaxAnswerSize, config_.Times.AnswerWait);
    if (!received) {
        qCWarning(platform::log::News) << "receive failed:" << received.Error.c_str();
        return {Answer::Kind::Failed, {}};
    }
    // A receive of zero bytes gives the default Answer, with no bytes.
    if (received.Size == 0) return {};
    return {Answer::Kind::Datagram, std::string(buffer, received.Size)};
}

UdpClientThread::Answer UdpClientThread::Request(std::string_view datagram, const char* what)
{
    // When the send fails, Receive is never called and the caller gets Failed.
    DropEarlierDatagrams(what);
    if (const platform::UdpResult sent = Send(datagram); !sent) {
        qCWarning(platform::log::News) << "cannot ask for the" << what << ":" << sent.Error.c_str();
        return {Answer::Kind::Failed, {}};
    }
    return Receive();
}

void UdpClientThread::DropEarlierDatagrams(const char* request)
{
    // The BeforeRequest hook hears the request's name before the socket is cleared for it.
    if (config_.BeforeRequest) config_.BeforeRequest(request);
    // Nothing matches an answer to its request: whatever is queued now (a
    // late answer, a flood from the server's address) would otherwise be
    // taken for the answer to this one.
    const platform::UdpDiscarded dropped = Udp.DiscardQueued(Udp.QueueCapacity());
    if (!dropped.Error.empty()) {
        qCWarning(platform::log::News) << "cannot clear the socket before the" << request
                                       << "request:" << dropped.Error.c_str();
    } else if (dropped.Limited) {
        qCWarning(platform::log::News) << "dropped" << dropped.Count << "datagrams that came before the"
                                       << request << "request - more keep coming";
    } else if (dropped.Count > 0) {
        qCWarning(platform::log::News) << "dropped" << dropped.Count << "datagrams that came before the"
                                       << request << "request";
    }
}

bool UdpClientThread::Pause(std::chrono::milliseconds duration)
{
    // Ends early when Stop sets wake_; either way the caller learns whether the thread was told to
    // end.
    wake_.Wait(duration);
    return Terminated();
}

// ---- Calls from the UI thread ---------------------------------------------------

void UdpClientThread::Logout()
{
    std::lock_guard lock(SendLock);
    // Sends only while the client is open; SendLock keeps CloseClient from closing the socket
    // during this send.
    if (!open_) return;
    if (const platform::UdpResult sent = Udp.Send(news::LogoutDatagram); !sent)
        qCWarning(platform::log::News) << "cannot send the logout:" << sent.Error.c_str();
}

bool UdpClientThread::Stop(std::chrono::milliseconds timeout)
{
    // Nothing of this object is touched once its end handler has run: it
    // frees itself right after.
    const std::shared_ptr<const bool> ended = ended_;
    Terminate();
    wake_.Set();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The end handler and the thread's synchronised calls run on the UI thread, so events are
    // processed here while waiting for them.
    while (!*ended) {
        // False on timeout: the thread may still be running and will free itself later.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
