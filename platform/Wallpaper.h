// Sets the desktop wallpaper, centred, through the desktop's own settings
// tool (gsettings for GNOME-like desktops), started with an argument vector:
// the picture of the light style and, where the desktop has one, of the dark
// style too.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class WallpaperError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Returns quietly without any effect when no supported desktop is running
// (the desktop's wallpaper service cannot be reached). Throws WallpaperError
// when the desktop rejects one of the steps; later steps are then not made.
void SetWallpaper(const std::string& file);

} // namespace platform
