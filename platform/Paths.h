// Path text rules: paths are joined and split at '/'.
#pragma once

#include <cstddef>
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
// The longest file name (one path component) the file systems take, in bytes.
inline constexpr std::size_t MaxFileNameBytes = 255;
// `lead` followed by `trail` as one file name of at most MaxFileNameBytes
// bytes. When the two are longer together, `lead` is cut (at the start of a
// UTF-8 sequence) and followed by "~" and a hash of the whole `lead` (ASCII
// letters folded to lower case, as the program compares names), so that
// leads differing only beyond the cut give different names. `trail` is kept
// whole; it must leave room for the hash.
std::string FittedFileName(std::string_view lead, std::string_view trail);
// The file name `name` (one path component) as it may be written: unchanged
// when it fits; otherwise FittedFileName of the name without its extension
// and the extension, which is kept whole so that the file's type can still
// be told by it, or of the whole name when the extension leaves no room
// for the hash. The same name gives the same result in every run.
std::string FittedFileNameKeepingExtension(std::string_view name);
// The folder with exactly one trailing separator ("" stays "").
std::string WithTrailingSeparator(std::string_view folder);
// Full path of the running executable; "" when it cannot be read.
std::string ExecutablePath();
// The current working folder with a trailing separator; "" on failure.
std::string CurrentFolder();

} // namespace platform::paths
