/*
 * Passes the UTF-16 file name to the platform as narrow text.
 */
#include "window/DesktopWallpaper.h"

#include "platform/Text.h"
#include "platform/Wallpaper.h"

void SetDesktopWallpaper(const std::u16string& file)
{
    platform::SetWallpaper(platform::text::FromUtf16(file));
}
