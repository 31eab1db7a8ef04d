/*
 * Supports the GUI tests with three pieces. A message-box answerer polls every 10 ms for an active
 * modal QMessageBox, accepts it and records its caption and text. A loop runner spins a real Qt
 * event loop until a condition holds or a time-out passes. The FormTest fixture moves the current
 * folder into the temporary program folder for the test's lifetime. It also builds TFormMain with
 * services that route the clock, data drive, screen, scheduler, news client, downloads and update
 * checks to the fixture's fields.
 */
#include "FormFixture.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "shared/Globals.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>

#include <unistd.h>

namespace guitest {

// The timer fires in whatever event loop is running, including the nested one a modal box runs, so
// boxes are answered while the test's own code is blocked waiting on them.
MessageBoxAnswerer::MessageBoxAnswerer()
{
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        ++count_;
        caption_ = box->windowTitle();
        text_ = box->text();
        box->accept();
    });
    timer_.start();
}

// The condition is checked once before any events run, so one that already holds returns at once.
// The last done() call gives the answer, so a condition that became true just as the time-out
// fired still counts.
bool RunLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    if (done()) return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// The old folder is taken in the initialiser list, before the chdir below, so the destructor can
// return to it.
FormTest::FormTest() : oldFolder_(platform::paths::CurrentFolder())
{
    AppFolder = app.path();
    EXPECT_EQ(::chdir(app.path().c_str()), 0);
    // Without this, closing a test window would make Qt quit the application that later tests
    // still use.
    QApplication::setQuitOnLastWindowClosed(false);
}

FormTest::~FormTest()
{
    (void)::chdir(oldFolder_.c_str());
}

std::unique_ptr<TFormMain> FormTest::MakeForm()
{
    FormMainServices services;
    // The lambdas capture this and read the fields at call time, so a test that changes now or
    // dataDrive after making the form is seen by the window.
    services.TickCount = [this] { return now; };
    services.FindDataDrive = [this] { return dataDrive; };
    services.ScreenSize = [] { return QSize(ScreenWidth, ScreenHeight); };
    services.NewScheduler = [this](TFormMain* window) { return newScheduler(window); };
    services.NewUdpClient = [this](TFormMain* window) { return newUdpClient(window); };
    // No catalogue downloads from the first idle: they would go to the build's
    // default server and install into the test's program folder.
    services.StartCatalogueDownload = [this](TFormMain*, const std::string& url, const std::string& file,
                                             bool multiPart) { downloadsStarted.push_back({url, file, multiPart}); };
    services.StartUpdateCheck = [this](TFormMain* window) { startUpdateCheck(window); };
    return std::make_unique<TFormMain>(services);
}

std::string FormTest::Setting(const char* section, const char* key) const
{
    // The "<missing>" default lets a test tell an absent key from an empty value.
    return platform::IniFile(SettingsPath()).ReadString(section, key, "<missing>");
}

} // namespace guitest
