// The main of every test executable: a Qt application on this (the UI)
// thread, the synchronised-call dispatcher installed, and a private runtime
// folder for lock files, so tests never meet a running copy of the program.
#include "TestSupport.h"
#include "platform/UiThread.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt's FFmpeg media back end crashes without an audio device.
    ::setenv("QT_MEDIA_BACKEND", "gstreamer", 0);
    testsupport::TempDir runtime;
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);

    QApplication app(argc, argv);
    platform::UiThread::Install();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
