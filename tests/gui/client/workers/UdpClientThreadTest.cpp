// The news client through its real thread on the real window, against the
// scripted message server on 127.0.0.1.
#include "FormFixture.h"
#include "LogCapture.h"
#include "MessageServer.h"

#include "platform/UdpClient.h"
#include "platform/vg/Button.h"
#include "platform/vg/MessagePopup.h"
#include "platform/vg/Text.h"
#include "workers/NewsProtocol.h"
#include "workers/UdpClientThread.h"

#include <QEvent>
#include <QImage>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace std::chrono_literals;
using guitest::RunLoopUntil;
using testsupport::Datagram;
using testsupport::MessageServer;
using testsupport::Texts;
using Request = testsupport::MessageServer::Request;

namespace {

const std::string Login = "$1login$2corvale$31005";
const std::string QueryNews = "$query_news$";
const std::string QueryGetNews = "$query_get_news$";

std::string VersionAnswer(const std::string& version) { return "$NEW_MSG_VERSIONxxxx" + version + "$"; }

// A UDP port on 127.0.0.1 that was free a moment ago and has no listener.
std::uint16_t ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Calls `onShow` whenever the watched widget is shown.
class ShowWatcher : public QObject {
public:
    ShowWatcher(QWidget* widget, std::function<void()> onShow) : onShow_(std::move(onShow))
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show) onShow_();
        return false;
    }

private:
    std::function<void()> onShow_;
};

// Holds the client's next request of one kind before it drops what came
// before it, until the test lets it go.
class RequestGate {
public:
    void HoldAt(std::string request)
    {
        std::lock_guard lock(mutex_);
        target_ = std::move(request);
    }
    bool WaitUntilHeld()
    {
        return RunLoopUntil([&] {
            std::lock_guard lock(mutex_);
            return holding_;
        });
    }
    void Release()
    {
        std::lock_guard lock(mutex_);
        holding_ = false;
        changed_.notify_all();
    }
    // Holds nothing any more: for the end of a test.
    void Open()
    {
        std::lock_guard lock(mutex_);
        target_.clear();
        holding_ = false;
        changed_.notify_all();
    }
    // The client's seam, on its thread.
    void Reached(const char* request)
    {
        std::unique_lock lock(mutex_);
        if (target_.empty() || target_ != request) return;
        target_.clear();
        holding_ = true;
        // Bounded only so that a failed test cannot keep the client for ever.
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return !holding_; });
        holding_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string target_;
    bool holding_ = false;
};

class NewsTest : public guitest::FormTest {
protected:
    NewsTest()
    {
        config.Host = "127.0.0.1";
        config.Port = server.Port();
        config.NewsIniFile = SettingsPath();
        // The answer wait is generous: the server's answer comes well within
        // it also on a loaded machine, for an answer that came after its wait
        // would be taken as the answer to the next request. Tests that wait
        // for an answer that never comes set their own.
        config.Times = {5s, 1h, 20ms};
        config.Resolve = platform::ResolveIpv4;
        config.BeforeRequest = [this](const char* request) { gate.Reached(request); };
        newUdpClient = [this](TFormMain* window) {
            return platform::Thread::Create<UdpClientThread>(window, config);
        };
    }
    ~NewsTest() override
    {
        gate.Open();
        StopWindow();
    }

    // Shows a new window, lets `beforeStart` look at it, and runs the first
    // idle, which starts the client.
    TFormMain& StartWindow(const std::function<void(TFormMain&)>& beforeStart = {})
    {
        form = MakeForm();
        form->show();
        if (beforeStart) beforeStart(*form);
        EXPECT_TRUE(RunLoopUntil([&] { return form->StartedUp(); }));
        return *form;
    }
    // Ends the client (if it still runs) before its window goes.
    void StopWindow()
    {
        if (form && form->UdpClient) {
            // A receive in progress ends with its answer wait.
            EXPECT_TRUE(form->UdpClient->Stop(30s));
        }
        form.reset();
    }
    bool PopupShows(const QString& text)
    {
        return RunLoopUntil([&] {
            return form->MessagePopup1->IsOpen() && form->PoupMessageText->GetText() == text;
        });
    }
    // Sends a datagram of our own to the server and waits until it has it: a
    // datagram the window sent before is then recorded too.
    std::vector<std::string> DatagramsUpToMarker()
    {
        const std::string text = "$marker$" + std::to_string(++markers_);
        platform::UdpClient marker;
        EXPECT_TRUE(marker.Open("127.0.0.1", server.Port()));
        EXPECT_TRUE(marker.Send(text));
        std::vector<std::string> texts;
        RunLoopUntil([&] {
            texts = Texts(server.Datagrams());
            return !texts.empty() && texts.back() == text;
        });
        EXPECT_FALSE(texts.empty());
        if (!texts.empty()) texts.pop_back();
        return texts;
    }
    // The first `count` datagrams received (fewer when they do not come
    // within the guard, which outlasts a whole answer wait).
    std::vector<std::string> FirstTexts(std::size_t count)
    {
        auto texts = Texts(server.Datagrams(count, 30s));
        texts.resize(std::min(texts.size(), count));
        return texts;
    }
    // Forgets every datagram received so far, also those still on their way.
    void ForgetDatagrams()
    {
        DatagramsUpToMarker();
        server.ClearDatagrams();
    }

    MessageServer server;
    RequestGate gate;
    UdpClientThread::Config config;
    std::unique_ptr<TFormMain> form;

private:
    int markers_ = 0;
};

} // namespace

TEST_F(NewsTest, LogsInAsksFetchesRecordsThenShowsOnceInTheRun)
{
    WriteSettings("[news_msg]\nver=16\n");
    server.SetAnswer(Request::QueryNews, MessageServer::Bytes(VersionAnswer("17")));
    server.SetAnswer(Request::QueryGetNews, MessageServer::Bytes("$今日新闻 A&B"));
    config.Times.CycleSleep = 50ms;
    std::string recordedAtShow;
    std::unique_ptr<ShowWatcher> watcher;
    TFormMain& f = StartWindow([&](TFormMain& window) {
        watcher = std::make_unique<ShowWatcher>(window.MessagePopup1,
                                                [&] { recordedAtShow = Setting("news_msg", "ver"); });
    });

    ASSERT_TRUE(PopupShows(QStringLiteral("今日新闻 A&B")));
    const auto first = Texts(server.Datagrams(3));
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(first[0], Login);
    EXPECT_EQ(first[0].size(), 22u);
    EXPECT_EQ(first[1], QueryNews);
    EXPECT_EQ(first[2], QueryGetNews);
    EXPECT_EQ(recordedAtShow, "17");

    // Later cycles log in but ask for no news, whatever the server announces.
    server.SetAnswer(Request::QueryNews, MessageServer::Bytes(VersionAnswer("99")));
    server.ClearDatagrams();
    const auto later = Texts(server.Datagrams(3));
    ASSERT_GE(later.size(), 3u);
    for (const std::string& d : later) EXPECT_EQ(d, Login);

    QTest::mouseClick(f.Button1, Qt::LeftButton);
    EXPECT_FALSE(f.MessagePopup1->IsOpen());
    EXPECT_EQ(Setting("news_msg", "ver"), "17");
}

TEST_F(NewsTest, AVersionNotNewerThanTheRecordedOneIsNotFetched)
{
    config.Times.CycleSleep = 50ms;
    server.SetAnswer(Request::QueryNews, MessageServer::Bytes(VersionAnswer("17")));
    for (const char* recorded : {"17", "18"}) {
        SCOPED_TRACE(recorded);
        WriteSettings(std::string("[news_msg]\nver=") + recorded + "\n");
        ForgetDatagrams();
        StartWindow();
        // Two whole cycles: the second login comes after the first check.
        EXPECT_EQ(FirstTexts(4), (std::vector<std::string>{Login, QueryNews, Login, QueryNews}));
        EXPECT_FALSE(form->MessagePopup1->IsOpen());
        EXPECT_EQ(Setting("news_msg", "ver"), recorded);
        StopWindow();
    }
}

TEST_F(NewsTest, AVersionRecordedInOneRunIsNotFetchedInTheNext)
{
    StartWindow();
    ASSERT_TRUE(PopupShows(QStringLiteral("news")));
    StopWindow();
    EXPECT_EQ(Setting("news_msg", "ver"), "1");

    ForgetDatagrams();
    config.Times.CycleSleep = 50ms;
    StartWindow();
    EXPECT_EQ(FirstTexts(4), (std::vector<std::string>{Login, QueryNews, Login, QueryNews}));
    EXPECT_FALSE(form->MessagePopup1->IsOpen());
}

TEST_F(NewsTest, ANewsTextEndsAtItsFirstZeroByte)
{
    std::string answer(200, 'x');
    for (std::size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<char>('a' + i % 26);
    answer[9] = '\0';
    server.SetAnswer(Request::QueryGetNews, MessageServer::Bytes(answer));
    StartWindow();
    EXPECT_TRUE(PopupShows(QStringLiteral("bcdefghi")));
}

TEST_F(NewsTest, AnEmptyNewsTextLeavesTheQueriesGoingAndANewerTextStaysInView)
{
    config.Times.CycleSleep = 50ms;
    server.SetAnswer(Request::QueryGetNews, MessageServer::Bytes("$"));
    StartWindow();
    ASSERT_TRUE(PopupShows(QString()));
    EXPECT_EQ(Setting("news_msg", "ver"), "1");

    // The empty popup is still open when version 2 arrives: the popup shows
    // the new text and stays open. The version and its text change in one
    // step: a cycle that saw version 2 with the old empty text would record
    // it and never ask again.
    server.SetAnswers({{Request::QueryNews, MessageServer::Bytes(VersionAnswer("2"))},
                       {Request::QueryGetNews, MessageServer::Bytes("$second")}});
    ASSERT_TRUE(PopupShows(QStringLiteral("second")));
    EXPECT_EQ(Setting("news_msg", "ver"), "2");

    server.ClearDatagrams();
    for (const std::string& d : Texts(server.Datagrams(3))) EXPECT_EQ(d, Login);
}

TEST_F(NewsTest, AnUnansweredLoginIsSentAgainAfterTheAnswerWait)
{
    server.SetAnswer(Request::Login, MessageServer::Silent());
    config.Times.AnswerWait = 100ms; // the cycle's pause stays an hour
    StartWindow();
    const std::vector<Datagram> logins = server.Datagrams(4);
    ASSERT_GE(logins.size(), 4u);
    for (std::size_t i = 0; i < logins.size(); ++i) {
        EXPECT_EQ(logins[i].Data, Login);
        if (i > 0) {
            EXPECT_GE(logins[i].Time - logins[i - 1].Time, 0.08);
        }
    }
}

TEST_F(NewsTest, AnswersFromAnotherPortAreNotTaken)
{
    config.Times.CycleSleep = 50ms;
    const struct {
        Request request;
        std::vector<std::string> expected; // the first datagrams the server gets
        std::chrono::milliseconds answerWait;
    } cases[] = {
        // No login is ever answered from the server's port: every wait runs out.
        {Request::Login, {Login, Login, Login}, 300ms},
        // The login and the version are answered, and must be taken.
        {Request::QueryGetNews, {Login, QueryNews, QueryGetNews, Login}, config.Times.AnswerWait},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.request));
        config.Times.AnswerWait = c.answerWait;
        ForgetDatagrams();
        MessageServer::Answer spoofed = MessageServer::Bytes(c.request == Request::Login ? "$login_ok$"
                                                                                         : "$spoofed");
        spoofed.FromOtherPort = true;
        server.SetAnswer(c.request, spoofed);
        StartWindow();
        EXPECT_EQ(FirstTexts(c.expected.size()), c.expected);
        EXPECT_FALSE(form->MessagePopup1->IsOpen());
        EXPECT_EQ(Setting("news_msg", "ver"), "<missing>");
        StopWindow();
        server.ResetAnswer(c.request);
    }
}

TEST_F(NewsTest, ResolvingRetriesUntilTheLastListedAddressIsUsable)
{
    testsupport::LogCapture log;
    // Shared with the thread, which may outlive this test body when it fails.
    auto calls = std::make_shared<std::atomic<int>>(0);
    config.Resolve = [calls](const std::string& host) {
        EXPECT_EQ(host, "127.0.0.1");
        switch ((*calls)++) {
        case 0: return platform::HostAddresses{{}, "not known"};
        case 1: return platform::HostAddresses{{{127, 0, 0, 1}, {0, 0, 0, 0}}, {}};
        default: return platform::HostAddresses{{{10, 9, 9, 9}, {127, 0, 0, 1}}, {}};
        }
    };
    StartWindow();
    const auto got = Texts(server.Datagrams(1));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], Login);
    EXPECT_EQ(calls->load(), 3);
    EXPECT_TRUE(log.Has("mirvex.news", {"127.0.0.1", "not known"}));
    EXPECT_TRUE(log.Has("mirvex.news", {"127.0.0.1", "0.0.0.0"}));
    StopWindow();
}

TEST_F(NewsTest, ExitLogsOutOnlyWhileTheClientRuns)
{
    enum class Stage { Running, Resolving, Ended };
    const struct {
        Stage stage;
        std::vector<platform::Ipv4Address> addresses;
    } cases[] = {
        {Stage::Running, {{127, 0, 0, 1}}},
        {Stage::Resolving, {}},
        // A broadcast address cannot be connected to: the thread ends at once.
        {Stage::Ended, {{255, 255, 255, 255}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stage));
        testsupport::LogCapture log;
        auto calls = std::make_shared<std::atomic<int>>(0);
        config.Resolve = [calls, addresses = c.addresses](const std::string&) {
            ++*calls;
            return platform::HostAddresses{addresses, addresses.empty() ? "not known" : ""};
        };
        ForgetDatagrams();
        TFormMain& f = StartWindow();
        switch (c.stage) {
        case Stage::Running: // logged in, news shown, now in the cycle's pause
            ASSERT_TRUE(PopupShows(QStringLiteral("news")));
            break;
        case Stage::Resolving:
            ASSERT_TRUE(RunLoopUntil([&] { return *calls >= 3; }));
            break;
        case Stage::Ended:
            ASSERT_TRUE(RunLoopUntil([&] { return f.UdpClient == nullptr; }));
            EXPECT_TRUE(log.Has("mirvex.news", {"cannot open", "255.255.255.255"}));
            break;
        }
        f.BtnExitClick();
        const auto got = DatagramsUpToMarker();
        if (c.stage == Stage::Running)
            EXPECT_EQ(got, (std::vector<std::string>{Login, QueryNews, QueryGetNews, "$logout$"}));
        else
            EXPECT_EQ(got, std::vector<std::string>{});
        StopWindow();
    }
}

TEST_F(NewsTest, AServerPortWithoutListenerDoesNotEndTheClient)
{
    testsupport::LogCapture log;
    config.Port = ClosedPort();
    config.Times.CycleSleep = 20ms;
    TFormMain& f = StartWindow();
    auto failures = [&] {
        int n = 0;
        for (const auto& line : log.Lines())
            if (line.category == "mirvex.news" && line.text.find("receive failed") != std::string::npos) ++n;
        return n;
    };
    EXPECT_TRUE(RunLoopUntil([&] { return failures() >= 3; }));
    EXPECT_NE(f.UdpClient, nullptr);
    StopWindow();
}

TEST_F(NewsTest, ThePopupShowsAmpersandsAsTheyAre)
{
    newUdpClient = [](TFormMain*) { return static_cast<UdpClientThread*>(nullptr); };
    TFormMain& f = StartWindow();
    auto rendered = [&](const char* text) {
        f.PoupMessageText->SetText(QString::fromUtf8(text));
        return f.PoupMessageText->grab().toImage();
    };
    // Were "&" a mnemonic marker, "&&" would show as one "&".
    EXPECT_NE(rendered("&&"), rendered("&"));
    EXPECT_NE(rendered("A&B"), rendered("AB"));
}

TEST_F(NewsTest, ANewerVersionIsHeardAtTheFirstRequestAfterAFlood)
{
    // The first login sets off a flood from the server's own address, far
    // more datagrams than the client's socket can hold, before its answer;
    // the server announces version 2 all along. The client takes the flood's
    // first datagram for the login's answer; its next request waits until
    // the server has sent everything it will send (the flood, the login's
    // answer), so that every datagram still to be taken is already queued.
    testsupport::LogCapture log;
    WriteSettings("[news_msg]\nver=1\n");
    server.SetAnswer(Request::QueryNews, MessageServer::Bytes(VersionAnswer("2")));
    server.SetAnswer(Request::QueryGetNews, MessageServer::Bytes("$after the flood"));
    server.FloodOnce(Request::Login, 5000, "$login_ok$");
    config.Times.CycleSleep = 50ms;
    gate.HoldAt("news version");
    StartWindow();

    ASSERT_TRUE(gate.WaitUntilHeld());
    ASSERT_EQ(server.FloodEnds(1).size(), 1u);
    // The server reads our marker only after it has answered every request
    // that came before it.
    ForgetDatagrams();
    gate.Release();

    ASSERT_TRUE(PopupShows(QStringLiteral("after the flood")));
    EXPECT_EQ(Setting("news_msg", "ver"), "2");
    EXPECT_TRUE(log.Has("mirvex.news", {"dropped", "datagrams that came before the news version request"}));
    // Nothing of the flood was taken for an answer: the version was asked
    // for and the text fetched right away, with no login in between.
    EXPECT_EQ(FirstTexts(2), (std::vector<std::string>{QueryNews, QueryGetNews}));
    EXPECT_FALSE(log.Has("mirvex.news", {"without a version number"}));
}

TEST_F(NewsTest, AVersionAnswerCannotWriteALineOfItsOwnIntoTheLog)
{
    testsupport::LogCapture log;
    server.SetAnswer(Request::QueryNews,
                     MessageServer::Bytes(VersionAnswer("\nmirvex.update: forged\r\x1b[2K")));
    StartWindow();
    EXPECT_TRUE(log.WaitFor("mirvex.news", {"without a version number", "\\nmirvex.update: forged\\r\\x1b[2K"}));
    for (const testsupport::LogLine& line : log.Lines())
        EXPECT_EQ(line.text.find_first_of("\r\n\x1b"), std::string::npos) << line.text;
    EXPECT_FALSE(form->MessagePopup1->IsOpen());
}
