// Path text rules: paths are joined and split at '/'.
#pragma once

#include <string>
#include <string_view>

namespace platform::paths {

inline constexpr char Separator = '/';
// Suffix of an executable file name: ".exe" on Windows, none here.
inline constexpr std::string_view ExecutableSuffix = "";

// True when the name holds a separator, so it names a folder besides the file.
bool HasFolderPart(std::string_view name);
// Everything up to and including the last separator; "" when there is none.
std::string FolderPart(std::string_view path);
// Everything after the last separator.
std::string FileName(std::string_view path);
// The extension: from the last '.' that stands after the last separator
// (so "a.b/new" has none); "" when there is none.
std::string Extension(std::string_view path);
// The path with its extension replaced by `ext` (which includes its dot, or is
// empty); a name without an extension gets `ext` appended.
std::string ChangeExtension(std::string_view path, std::string_view ext);
// The folder with exactly one trailing separator ("" stays "").
std::string WithTrailingSeparator(std::string_view folder);
// Full path of the running executable; "" when it cannot be read.
std::string ExecutablePath();
// The current working folder with a trailing separator; "" on failure.
std::string CurrentFolder();

} // namespace platform::paths
