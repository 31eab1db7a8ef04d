#include "platform/Wallpaper.h"

#include "LogCapture.h"
#include "TestSupport.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>

using testsupport::TempDir;

namespace {

// A stand-in for the desktop's settings tool on PATH, for one test.
class FakeDesktop {
public:
    FakeDesktop(const TempDir& dir, int exitCode) : oldPath_(std::getenv("PATH"))
    {
        testsupport::WriteFile(dir / "gsettings", "#!/bin/sh\necho \"$@\" >> \"" + dir.path()
                                                       + "calls.txt\"\nexit " + std::to_string(exitCode) + "\n");
        platform::files::MakeExecutable(dir / "gsettings");
        ::setenv("PATH", (dir.path() + ":" + oldPath_).c_str(), 1);
        ::setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
    }
    ~FakeDesktop()
    {
        ::setenv("PATH", oldPath_.c_str(), 1);
        ::unsetenv("XDG_CURRENT_DESKTOP");
    }

private:
    std::string oldPath_;
};

} // namespace

// The log line is the only trace of the refusal.
TEST(Wallpaper, WithoutASupportedDesktopNothingHappensButALogLine)
{
    ::setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
    testsupport::LogCapture log;
    EXPECT_NO_THROW(platform::SetWallpaper("/tmp/spdesktop.jpg"));
    EXPECT_TRUE(log.Has("mirvex.app", {"wallpaper not set", "KDE", "not GNOME-like"}));
    ::unsetenv("XDG_CURRENT_DESKTOP");
}

TEST(Wallpaper, SetsThePictureCentred)
{
    TempDir dir;
    FakeDesktop desktop(dir, 0);
    platform::SetWallpaper("/tmp/cache dir/spdesktop.jpg");
    EXPECT_EQ(testsupport::ReadFile(dir / "calls.txt"),
              "set org.gnome.desktop.background picture-uri file:///tmp/cache%20dir/spdesktop.jpg\n"
              "set org.gnome.desktop.background picture-options centered\n");
}

TEST(Wallpaper, ARefusedStepThrowsAndStopsTheLaterSteps)
{
    TempDir dir;
    FakeDesktop desktop(dir, 1);
    EXPECT_THROW(platform::SetWallpaper("/tmp/spdesktop.jpg"), platform::WallpaperError);
    EXPECT_EQ(testsupport::ReadFile(dir / "calls.txt"),
              "set org.gnome.desktop.background picture-uri file:///tmp/spdesktop.jpg\n");
}
