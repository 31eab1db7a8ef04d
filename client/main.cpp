// Entry routine of the desktop client.
#include "ThreadBase.h"
#include "platform/SingleInstance.h"
#include "platform/UiThread.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    try {
        static platform::SingleInstance guard("_mir_vex_pro_");
        if (guard.state() != platform::SingleInstance::State::Acquired) return 0;

        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Qorim"));
        platform::UiThread::Install();
        if (!InitAppFolder()) return 0;
        return 0;
    } catch (...) {
        return 0;
    }
}
