// A main window on the offscreen platform with its program folder in a fresh
// temporary folder (also the current folder), a clock the test sets, a
// data drive the test chooses and a fixed screen size.
#pragma once

#include "TestSupport.h"
#include "window/UnitMain.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace guitest {

// The screen every test window sees.
inline constexpr int ScreenWidth = 1600;
inline constexpr int ScreenHeight = 900;

// Answers each message box that opens while it lives with its default
// button, and remembers the boxes' captions and texts.
class MessageBoxAnswerer {
public:
    MessageBoxAnswerer();
    int Count() const { return count_; }
    const QString& LastCaption() const { return caption_; }
    const QString& LastText() const { return text_; }

private:
    QTimer timer_;
    int count_ = 0;
    QString caption_;
    QString text_;
};

// Runs the real event loop (so idles happen) until `done` or the time-out.
bool RunLoopUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

class FormTest : public ::testing::Test {
protected:
    FormTest();
    ~FormTest() override;

    std::unique_ptr<TFormMain> MakeForm();
    std::string SettingsPath() const { return app / "mirvex.xn"; }
    void WriteSettings(const std::string& text) { testsupport::WriteFile(SettingsPath(), text); }
    std::string ReadSettings() const { return testsupport::ReadFile(SettingsPath()); }
    std::string Setting(const char* section, const char* key) const;

    testsupport::TempDir app;     // the program folder, also the current folder
    std::uint32_t now = 5000000;  // the window's tick count
    std::string dataDrive;        // what FindDataDrive answers
    struct Download {
        std::string url, file;
        bool multiPart;
    };
    std::vector<Download> downloadsStarted; // what the first idle asked to download
    // What the first idle makes as the picture scheduler: none, unless a test
    // puts in its own (and stops it before the window goes).
    std::function<ScheduleThread*(TFormMain*)> newScheduler = [](TFormMain*) {
        return static_cast<ScheduleThread*>(nullptr);
    };
    // What the first idle makes as the news client: none, unless a test puts
    // in its own (and stops it before the window goes).
    std::function<UdpClientThread*(TFormMain*)> newUdpClient = [](TFormMain*) {
        return static_cast<UdpClientThread*>(nullptr);
    };
    // What the first idle does to start the update check for its window: by
    // default it only counts, since a real check would go to the build's
    // default server.
    int updateChecksStarted = 0;
    std::function<void(TFormMain*)> startUpdateCheck = [this](TFormMain*) { ++updateChecksStarted; };

private:
    std::string oldFolder_;
};

} // namespace guitest
