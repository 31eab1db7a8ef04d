// Entry routine of the desktop client: one running copy, the main window and
// the about box, the event loop. The process ends without waiting for its
// workers: no thread is stopped at exit.
#include "platform/Log.h"
#include "platform/SingleInstance.h"
#include "platform/Translations.h"
#include "platform/UiThread.h"
#include "shared/Globals.h"
#include "window/ProductName.h"
#include "window/UnitAbout.h"
#include "window/UnitMain.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

int Run(int& argc, char* argv[])
{
    // Held until the process ends.
    static platform::SingleInstance guard("_mir_vex_pro_");
    if (guard.state() == platform::SingleInstance::State::Failed) {
        // Without a working guard a second copy could run unnoticed.
        qCCritical(platform::log::App) << "not started:" << guard.error().c_str();
        return 0;
    }
    if (guard.state() != platform::SingleInstance::State::Acquired) return 0;

    // Static: the application object outlives this function, as workers may
    // still use it when the process ends.
    static QApplication app(argc, argv);
    QApplication::setApplicationName(ProductName());
    QApplication::setApplicationDisplayName(ProductName());
    // Qt's dialogs and message boxes in the interface's language.
    platform::LoadChineseTranslations();
    platform::UiThread::Install();
    if (!InitAppFolder()) return 0;

    FormMain = new TFormMain();
    FormAbout = new TFormAbout(FormMain);
    QObject::connect(FormMain, &TFormMain::Closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    FormMain->show();
    QApplication::exec();
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // Songs play through GStreamer: Qt's FFmpeg media back end crashes on a
    // machine without an audio device. A choice the user made stays.
    ::setenv("QT_MEDIA_BACKEND", "gstreamer", 0);
    try {
        Run(argc, argv);
    } catch (...) {
        // Nothing escapes the entry routine.
        qCCritical(platform::log::App) << "stopped by an error:" << platform::log::ExceptionText();
    }
    // Workers may still run: end the process here rather than tear down the
    // objects they use.
    std::fflush(nullptr);
    ::_exit(0);
}
