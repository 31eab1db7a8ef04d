// The update description: the ini text the update check downloads, read
// once into the values the check uses. Pure: any text that holds section
// [main], however malformed otherwise, gives a description (missing or
// unreadable keys take their stand-in values, and which keys it held is
// kept); any other text is none.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {
class IniText;
} // namespace platform

inline constexpr int MaxUpdateStatusTexts = 10;

// What the pass reads from the update description. The initial values are
// the stand-ins for missing or unreadable keys.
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
    // The keys of UpdateDescriptionKeys the text held, bit i for entry i
    // (see HoldsKey): a field whose key was missing has its stand-in value.
    std::uint32_t KeysHeld = 0;

    friend bool operator==(const UpdateDescription&, const UpdateDescription&) = default;
};

// One key of the description (the status lines apart): where it stands, the
// field it is read into, and what the update check copies of it into the
// settings file, in the same section.
struct UpdateDescriptionKey {
    // A key the description lacks is never copied: the setting keeps its
    // value.
    enum class Copy {
        No,
        AsItStands,
        // A URL the program needs to reach its server again: copied only
        // when, as the settings file gives it back, the HTTP client takes
        // it; any other leaves the setting as it was.
        Address,
        // A file name of the program folder that the program needs to reach
        // its server again (the description's own): copied only when it
        // reads back from the settings file as it stands and the check
        // accepts it; any other leaves the setting as it was.
        NameOrKeep,
        // A file name copied when the check accepts it; a refused one is
        // copied as "".
        NameOrEmpty,
    };

    std::string_view Section;
    std::string_view Key;
    std::variant<std::int32_t UpdateDescription::*, std::string UpdateDescription::*> Field;
    Copy Copied = Copy::No;
    std::string_view SettingsKey = {}; // the key it is copied to; "" for Key
    std::string_view Names = {};       // a name's file, in words for the log

    std::string_view CopiedKey() const { return SettingsKey.empty() ? Key : SettingsKey; }
    // One of the addresses of the server: a value that would not serve as
    // one is not copied.
    bool IsServerAddress() const { return Copied == Copy::Address || Copied == Copy::NameOrKeep; }
};

// Every key of the description but the status lines, in the order of its
// sections; the settings take their copies in this order.
inline constexpr UpdateDescriptionKey UpdateDescriptionKeys[] = {
    {"main", "ver", &UpdateDescription::MainVer, UpdateDescriptionKey::Copy::AsItStands},
    {"main", "url", &UpdateDescription::MainUrl, UpdateDescriptionKey::Copy::Address},
    {"main", "name", &UpdateDescription::MainName, UpdateDescriptionKey::Copy::NameOrKeep, {}, "update description"},
    {"DB", "ver", &UpdateDescription::DbVer, UpdateDescriptionKey::Copy::AsItStands},
    {"DB", "url", &UpdateDescription::DbUrl, UpdateDescriptionKey::Copy::Address},
    {"DB", "url1", &UpdateDescription::DbUrl1, UpdateDescriptionKey::Copy::AsItStands},
    {"FIRST_PIC", "name", &UpdateDescription::FirstPicName, UpdateDescriptionKey::Copy::NameOrEmpty, "FILE",
     "first picture"},
    {"FIRST_PIC", "text", &UpdateDescription::FirstPicText, UpdateDescriptionKey::Copy::AsItStands},
    {"FIRST_PIC", "ver", &UpdateDescription::FirstPicVer},
    {"FIRST_PIC", "url", &UpdateDescription::FirstPicUrl},
    {"app", "ver", &UpdateDescription::AppVer},
    {"app", "url", &UpdateDescription::AppUrl},
    {"app", "sig", &UpdateDescription::AppSig},
    {"update", "ver", &UpdateDescription::UpdateVer},
    {"update", "url", &UpdateDescription::UpdateUrl},
    {"update", "name", &UpdateDescription::UpdateName},
    {"update", "sig", &UpdateDescription::UpdateSig},
};

static_assert(std::size(UpdateDescriptionKeys) <= 32, "KeysHeld has a bit for each key");

// Whether the description's text held `key`, an entry of
// UpdateDescriptionKeys.
bool HoldsKey(const UpdateDescription& description, const UpdateDescriptionKey& key);

// The status lines: keys "text0", "text1", ... of this section.
inline constexpr std::string_view UpdateStatusSection = "status";
std::string UpdateStatusKey(int line);

// Calls `visit` with the field of `description` that `key` names: an
// std::int32_t or an std::string, const when `description` is.
template <class Description, class Visit>
void VisitField(const UpdateDescriptionKey& key, Description& description, Visit&& visit)
{
    std::visit([&](auto field) { visit(description.*field); }, key.Field);
}

// Reads every key the pass uses from a description's text.
UpdateDescription ReadUpdateDescription(const platform::IniText& description);
// The description that `text` holds; nullopt when it holds no section
// [main] (a web page, binary bytes, an ini text of something else).
std::optional<UpdateDescription> ParseUpdateDescription(std::string_view text);
