/*
 * Decides whether a name taken from a URL or a catalogue may name a file. LastUrlSegment cuts the
 * last path segment out of a URL, and IsPlainNamePart rejects separators and control characters;
 * CacheNameFromUrl combines the two behind a caller's prefix. IsPlainFileName adds the rule
 * against "", "." and "..", and IsInCacheFolder applies it to whatever follows CacheFolder in a
 * path.
 */
#include "shared/NameRules.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "shared/Globals.h"

std::optional<std::string> LastUrlSegment(std::string_view url)
{
    std::string_view path = url;
    if (const auto scheme = url.find("://"); scheme != std::string_view::npos) {
        // The user info may hold "/", "?" or "#" itself; the host never does.
        const std::string_view hostOn = url.substr(scheme + 3 + platform::log::UserInfo(url).size());
        const auto hostEnd = hostOn.find_first_of("/?#");
        path = hostEnd == std::string_view::npos ? std::string_view() : hostOn.substr(hostEnd);
        if (path.find('/') == std::string_view::npos) return std::nullopt;
    }
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool IsPlainNamePart(std::string_view part)
{
    for (const char c : part) {
        const auto b = static_cast<unsigned char>(c);
        // Refuses the separator, the control characters below 0x20 and DEL (0x7F).
        if (c == platform::paths::Separator || b < 0x20 || b == 0x7F) return false;
    }
    return true;
}

std::string CacheNameFromUrl(std::string_view prefix, std::string_view url)
{
    const std::optional<std::string> segment = LastUrlSegment(url);
    if (!segment) return {};
    std::string name = std::string(prefix) + *segment;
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
    // With CacheFolder "/tmp", "/tmp/a.jpg" matches the first form and "/tmpa.mp3" the second.
    return holds(platform::paths::WithTrailingSeparator(CacheFolder)) || holds(CacheFolder);
}
