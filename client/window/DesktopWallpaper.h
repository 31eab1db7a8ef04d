// The desktop's wallpaper.
#pragma once

#include <string>

// Makes the picture file the desktop wallpaper, centred. Returns quietly when
// the desktop offers no wallpaper service; throws platform::WallpaperError
// when the desktop refuses.
void SetDesktopWallpaper(const std::u16string& file);
