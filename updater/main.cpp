// Entry routine of the updater.
#include "platform/SingleInstance.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    static platform::SingleInstance guard("_mir_vex_update_");
    if (guard.state() != platform::SingleInstance::State::Acquired) return 0;
    QApplication app(argc, argv);
    return 0;
}
