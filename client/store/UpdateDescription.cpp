#include "store/UpdateDescription.h"

#include "platform/IniText.h"

UpdateDescription ReadUpdateDescription(const platform::IniText& description)
{
    UpdateDescription d;
    d.MainVer = description.ReadInteger("main", "ver", 1000);
    d.MainUrl = description.ReadString("main", "url", "");
    d.MainName = description.ReadString("main", "name", "");
    d.DbVer = description.ReadInteger("DB", "ver", 1000);
    d.DbUrl = description.ReadString("DB", "url", "");
    d.DbUrl1 = description.ReadString("DB", "url1", "");
    d.FirstPicName = description.ReadString("FIRST_PIC", "name", "");
    d.FirstPicText = description.ReadString("FIRST_PIC", "text", "");
    d.FirstPicVer = description.ReadInteger("FIRST_PIC", "ver", 1000);
    d.FirstPicUrl = description.ReadString("FIRST_PIC", "url", "");
    for (int n = 0; n < MaxUpdateStatusTexts; ++n) {
        std::string line = description.ReadString("status", "text" + std::to_string(n), "");
        if (line.empty()) break;
        d.StatusTexts.push_back(std::move(line));
    }
    d.AppVer = description.ReadInteger("app", "ver", 1000);
    d.AppUrl = description.ReadString("app", "url", "");
    d.AppSig = description.ReadString("app", "sig", "");
    d.UpdateVer = description.ReadInteger("update", "ver", 0);
    d.UpdateUrl = description.ReadString("update", "url", "");
    d.UpdateName = description.ReadString("update", "name", "");
    d.UpdateSig = description.ReadString("update", "sig", "");
    return d;
}

std::optional<UpdateDescription> ParseUpdateDescription(std::string_view text)
{
    const platform::IniText description(text);
    if (!description.HasSection("main")) return std::nullopt;
    return ReadUpdateDescription(description);
}
