#include "shared/NameRules.h"

#include "platform/Paths.h"
#include "shared/Globals.h"

std::string LastUrlSegment(std::string_view url)
{
    const auto slash = url.rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

bool IsPlainNamePart(std::string_view part)
{
    for (const char c : part) {
        const auto b = static_cast<unsigned char>(c);
        if (c == platform::paths::Separator || b < 0x20 || b == 0x7F) return false;
    }
    return true;
}

std::string CacheNameFromUrl(std::string_view prefix, std::string_view url)
{
    std::string name = std::string(prefix) + LastUrlSegment(url);
    if (!IsPlainNamePart(name)) return {};
    return name;
}

bool IsPlainFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && IsPlainNamePart(name);
}

bool IsInCacheFolder(std::string_view path)
{
    // The picture workers add a separator to a folder stored without one;
    // the song workers put their names right after the folder as stored.
    const auto holds = [path](const std::string& folder) {
        return !folder.empty() && path.size() > folder.size() &&
               path.substr(0, folder.size()) == folder && IsPlainFileName(path.substr(folder.size()));
    };
    return holds(platform::paths::WithTrailingSeparator(CacheFolder)) || holds(CacheFolder);
}
