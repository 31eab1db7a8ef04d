// What the window's error box says: the program's own words in Chinese, the
// system's reason after them where there is one, never a layer's English.
#include "window/ErrorBox.h"

#include "platform/IniFile.h"
#include "platform/Wallpaper.h"
#include "window/FileCreateError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

// Each case pairs a thrown error with the exact text the box must show; the two settings-file
// cases show that an error number of 0 ends the sentence with a full stop instead of the system's
// reason after the colon.
TEST(ErrorBox, SaysWhatFailedInChineseWithTheSystemsReason)
{
    const struct {
        const char* what;
        // Held as an exception_ptr so that even a thrown int, which is no std::exception, can be
        // handed over like the rest.
        std::exception_ptr error;
        QString text;
    } cases[] = {
        {"settings file, read-only file system",
         std::make_exception_ptr(platform::IniWriteError(
             "cannot write the settings file /opt/q/mirvex.xn: Read-only file system", "/opt/q/mirvex.xn", EROFS)),
         QStringLiteral("无法写入设置文件“/opt/q/mirvex.xn”：Read-only file system")},
        {"settings file, a value the file cannot hold",
         std::make_exception_ptr(platform::IniWriteError(
             "cannot write [PATH] PIC to the settings file 设置.xn: the value holds a line break", "设置.xn", 0)),
         QStringLiteral("无法写入设置文件“设置.xn”。")},
        {"a picture's copy", std::make_exception_ptr(FileCreateError("/media/照片/copy.png")),
         QStringLiteral("无法创建文件“/media/照片/copy.png”。")},
        {"the wallpaper", std::make_exception_ptr(platform::WallpaperError("the desktop refused: gsettings")),
         QStringLiteral("无法设置桌面壁纸。")},
        {"a system error", std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category(), "write")),
         QStringLiteral("操作未能完成：No space left on device")},
        {"any other error", std::make_exception_ptr(std::runtime_error("cannot list the folder")),
         QStringLiteral("操作未能完成。")},
        {"not a std::exception", std::make_exception_ptr(42), QStringLiteral("操作未能完成。")},
    };
    for (const auto& c : cases) {
        // All cases share one EXPECT_EQ, so the trace names the case in any failure it reports.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorBoxText(c.error), c.text);
    }
}
