/*
 * Splits and joins path text at the separator, shortens overlong file names to the file-system
 * limit with a tag that depends only on the name, and asks the operating system for the
 * executable's path and the current folder, logging each failure and returning "".
 */
#include "Paths.h"

#include "Log.h"
#include "Text.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace platform::paths {

bool HasFolderPart(std::string_view name)
{
    return name.find(Separator) != std::string_view::npos;
}

std::string FolderPart(std::string_view path)
{
    // For "a/b/c.txt" the last separator is at 3, so the result is "a/b/", keeping the separator;
    // a name without one gives "".
    const auto pos = path.rfind(Separator);
    return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos + 1));
}

std::string FileName(std::string_view path)
{
    const auto pos = path.rfind(Separator);
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

// Returns where the extension begins, or the path's size when it has none. "x/y.tar.gz" gives the
// last dot, so ".gz". In "a.b/new" the dot stands before the separator and is ignored. ".bashrc"
// gives 0, so its whole name is the extension.
static std::size_t ExtensionStart(std::string_view path)
{
    const auto dot = path.rfind('.');
    const auto sep = path.rfind(Separator);
    if (dot == std::string_view::npos) return path.size();
    if (sep != std::string_view::npos && dot < sep) return path.size();
    return dot;
}

std::string Extension(std::string_view path)
{
    return std::string(path.substr(ExtensionStart(path)));
}

std::string ChangeExtension(std::string_view path, std::string_view ext)
{
    std::string out(path.substr(0, ExtensionStart(path)));
    out += ext;
    return out;
}

// "~" and 16 hexadecimal digits of the hash.
constexpr std::size_t FittedTagBytes = 17;

std::string FittedFileName(std::string_view lead, std::string_view trail)
{
    std::string name(lead);
    name += trail;
    if (name.size() <= MaxFileNameBytes) return name;
    // FNV-1a, 64 bits: the same lead gives the same name in every run.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text::AsciiLower(lead)) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char tag[FittedTagBytes + 1];
    std::snprintf(tag, sizeof tag, "~%016llx", static_cast<unsigned long long>(hash));
    // With the trail ".mp3", keep is 255 - 4 - 17 = 234, and the result is exactly 234 + 17 + 4 =
    // 255 bytes.
    std::size_t keep = MaxFileNameBytes - trail.size() - FittedTagBytes;
    // Never half a character: continuation bytes go with the one they end.
    while (keep > 0 && (static_cast<unsigned char>(lead[keep]) & 0xC0) == 0x80) --keep;
    // The step back stops on the lead byte of the character that was cut, and substr leaves that
    // byte out, so the kept part ends on a whole UTF-8 sequence.
    return std::string(lead.substr(0, keep)) + tag + std::string(trail);
}

std::string FittedFileNameKeepingExtension(std::string_view name)
{
    if (name.size() <= MaxFileNameBytes) return std::string(name);
    const std::size_t extension = ExtensionStart(name);
    // An extension longer than 238 bytes leaves no room for the tag, so the whole name is hashed
    // with an empty trail. A 300-byte name ending in ".flac" instead keeps 233 bytes of its stem.
    if (name.size() - extension + FittedTagBytes > MaxFileNameBytes) return FittedFileName(name, "");
    return FittedFileName(name.substr(0, extension), name.substr(extension));
}

std::string WithTrailingSeparator(std::string_view folder)
{
    std::string out(folder);
    if (!out.empty() && out.back() != Separator) out += Separator;
    return out;
}

std::string ExecutablePath()
{
    std::vector<char> buf(PATH_MAX + 1);
    // readlink adds no terminating NUL, so the text is taken by the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) {
        qCWarning(log::App) << "cannot read the program's path:" << std::strerror(errno);
        return {};
    }
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

std::string CurrentFolder()
{
    std::vector<char> buf(PATH_MAX + 1);
    if (!::getcwd(buf.data(), buf.size())) {
        qCWarning(log::App) << "cannot read the current folder:" << std::strerror(errno);
        return {};
    }
    // getcwd writes a terminated string; the root "/" already ends in the separator and stays as
    // it is.
    return WithTrailingSeparator(buf.data());
}

} // namespace platform::paths
