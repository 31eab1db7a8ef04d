/*
 * Setting a wallpaper with no desktop named must not throw.
 */
#include "window/DesktopWallpaper.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(DesktopWallpaper, WallpaperWithoutADesktopIsQuiet)
{
    ::unsetenv("XDG_CURRENT_DESKTOP");
    EXPECT_NO_THROW(SetDesktopWallpaper(u"/tmp/spdesktop.jpg"));
}
