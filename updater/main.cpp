// Entry routine of the updater: one running copy, the new program's name from
// the command line, the waiting window and the event loop. It ends with 0 in
// every case.
#include "CommandLine.h"
#include "ShowException.h"
#include "UnitMain.h"
#include "UpdateThread.h"
#include "platform/Log.h"
#include "platform/SingleInstance.h"
#include "platform/Translations.h"
#include "platform/UiThread.h"

#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

// The command line, kept for the application object, which may be made late
// to show an error.
int gArgc = 0;
char** gArgv = nullptr;

QApplication& Application()
{
    // Never destroyed: the process ends with _exit while the worker may still
    // be freeing itself.
    static auto& app = *new QApplication(gArgc, gArgv);
    return app;
}

void Run()
{
    static const platform::SingleInstance guard("_mir_vex_update_");
    if (guard.state() == platform::SingleInstance::State::AlreadyRunning) return;
    if (guard.state() == platform::SingleInstance::State::Failed)
        qCWarning(platform::log::Updater).noquote()
            << "single-copy guard unavailable:" << QString::fromStdString(guard.error())
            << "- going on";

    const int first = gArgc > 0 ? 1 : 0; // after the program's own name
    NewProgramPath = CommandLineArgument(std::vector<std::string>(gArgv + first, gArgv + gArgc));
    if (NewProgramPath.empty()) return;

    Application();
    platform::UiThread::Install();
    platform::LoadChineseTranslations();
    FormMain = new TFormMain();
    FormMain->show();
    QApplication::exec();
}

} // namespace

int main(int argc, char* argv[])
{
    gArgc = argc;
    gArgv = argv;
    try {
        Run();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        qCWarning(platform::log::Updater) << "start-up failed:" << platform::log::ExceptionText(failure);
        try {
            const bool fresh = !QCoreApplication::instance();
            Application();
            if (fresh) platform::LoadChineseTranslations();
            ShowException(failure);
        } catch (...) {
            // Nothing more can be shown; the updater still ends with 0.
        }
    }
    // The worker may still be freeing itself: end here rather than tear down
    // the objects it uses.
    std::fflush(nullptr);
    ::_exit(0);
}
