/*
 * Tests platform::SetWallpaper against a fake gsettings script placed first on PATH. The script
 * appends every call's arguments to calls.txt, so each test compares the exact sequence of
 * commands. The desktop kind comes from XDG_CURRENT_DESKTOP, which each test sets and clears
 * itself.
 */
#include "platform/Wallpaper.h"

#include "LogCapture.h"
#include "TestSupport.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>

using testsupport::TempDir;

namespace {

// A stand-in for the desktop's settings tool on PATH, for one test: it records
// each call, answers `set` with `exitCode`, and knows the dark style's key
// when `darkStyle`.
class FakeDesktop {
public:
    // oldPath_ is taken before the body changes PATH. The script answers the writability query for
    // picture-uri-dark with 0 or 1 depending on darkStyle, and any other writable query with 0.
    // Every other call exits with exitCode.
    FakeDesktop(const TempDir& dir, int exitCode, bool darkStyle = true) : oldPath_(std::getenv("PATH"))
    {
        testsupport::WriteFile(dir / "gsettings",
                               "#!/bin/sh\necho \"$@\" >> \"" + dir.path() + "calls.txt\"\n"
                               "if [ \"$1\" = writable ]; then\n"
                               "  [ \"$3\" = picture-uri-dark ] && exit " + (darkStyle ? "0" : "1") + "\n"
                               "  exit 0\nfi\n"
                               "exit " + std::to_string(exitCode) + "\n");
        platform::files::MakeExecutable(dir / "gsettings");
        ::setenv("PATH", (dir.path() + ":" + oldPath_).c_str(), 1);
        ::setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
    }
    // Restores PATH so later tests find the real tools again, and clears the desktop name so no
    // other test inherits "ubuntu:GNOME".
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

// Expected order: picture-uri, then the writability query, then picture-uri-dark only when that
// key is writable, then picture-options centered. The blank in "cache dir" becomes %20 in the URI.
TEST(Wallpaper, SetsThePictureCentredForBothStylesWhereTheDesktopHasTwo)
{
    const std::string set = "set org.gnome.desktop.background ";
    const std::string uri = "file:///tmp/cache%20dir/spdesktop.jpg";
    const std::string query = "writable org.gnome.desktop.background picture-uri-dark\n";
    for (const bool darkStyle : {true, false}) {
        SCOPED_TRACE(darkStyle ? "dark style" : "light style only");
        TempDir dir;
        FakeDesktop desktop(dir, 0, darkStyle);
        platform::SetWallpaper("/tmp/cache dir/spdesktop.jpg");
        EXPECT_EQ(testsupport::ReadFile(dir / "calls.txt"),
                  set + "picture-uri " + uri + "\n" + query +
                      (darkStyle ? set + "picture-uri-dark " + uri + "\n" : "") +
                      set + "picture-options centered\n");
    }
}

// With exitCode 1 the first set already fails, so calls.txt holds just that line: neither the
// query nor picture-options follows.
TEST(Wallpaper, ARefusedStepThrowsAndStopsTheLaterSteps)
{
    TempDir dir;
    FakeDesktop desktop(dir, 1);
    EXPECT_THROW(platform::SetWallpaper("/tmp/spdesktop.jpg"), platform::WallpaperError);
    EXPECT_EQ(testsupport::ReadFile(dir / "calls.txt"),
              "set org.gnome.desktop.background picture-uri file:///tmp/spdesktop.jpg\n");
}
