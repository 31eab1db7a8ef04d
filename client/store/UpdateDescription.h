// The update description: the ini text the update check downloads, read
// once into the values the check uses. Pure: any text that holds section
// [main], however malformed otherwise, gives a description (missing or
// unreadable keys take their stand-in values); any other text is none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class IniText;
} // namespace platform

inline constexpr int MaxUpdateStatusTexts = 10;

// What the pass reads from the update description, with the values that
// stand for missing keys.
struct UpdateDescription {
    std::int32_t MainVer = 1000;
    std::string MainUrl;
    std::string MainName;
    std::int32_t DbVer = 1000;
    std::string DbUrl;
    std::string DbUrl1;
    std::string FirstPicName;  // "" when missing; the download then uses "sp.jpg"
    std::string FirstPicText;
    std::int32_t FirstPicVer = 1000;
    std::string FirstPicUrl;   // "" means no download
    std::vector<std::string> StatusTexts; // status/text0 on, up to the first empty; MaxUpdateStatusTexts at most
    std::int32_t AppVer = 1000;
    std::string AppUrl;
    std::string AppSig;        // base64 Ed25519 signature of the main program file as app at AppVer
    std::int32_t UpdateVer = 0;
    std::string UpdateUrl;
    std::string UpdateName;    // the new updater's file name
    std::string UpdateSig;     // base64 Ed25519 signature of the updater file as update at UpdateVer
};

// Reads every key the pass uses from a description's text.
UpdateDescription ReadUpdateDescription(const platform::IniText& description);
// The description that `text` holds; nullopt when it holds no section
// [main] (a web page, binary bytes, an ini text of something else).
std::optional<UpdateDescription> ParseUpdateDescription(std::string_view text);
