// An ini settings file read and written key by key:
//
// - every read and every write goes to the file at once; nothing is cached;
// - values are read by IniText's rules: names match without regard to ASCII
//   case, values are trimmed and unquoted, text up to 2047 characters,
//   integers decimal or "0x" hexadecimal;
// - a write creates the file and the section when they are missing;
// - a failed write throws IniWriteError and leaves the old file as it was;
//   so does a write the reader could not find again: a line break anywhere,
//   a section name with ']' or blanks around it, a key with '=', a key that
//   begins with '[' or has blanks around it.
//
// Writers of different keys, in different threads or processes, do not undo
// each other: each read-modify-write holds a lock in this process and an
// advisory lock on the file's folder across processes, and the new content
// replaces the file in one rename, so a crash never leaves half a file. The
// new content is written to an unnamed file that gets its name only when it
// is complete, so a killed writer leaves no temporary behind (where the file
// system has no unnamed files, the next write removes what was left).
#pragma once

#include "IniText.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class IniWriteError : public std::runtime_error {
public:
    // `systemError` is the errno with which the system refused the write, 0
    // when the write breaks a rule of the file instead.
    IniWriteError(const std::string& message, const std::string& file, int systemError);
    // The settings file that was to be written.
    const std::string& File() const noexcept { return *file_; }
    int SystemError() const noexcept { return systemError_; }

private:
    std::shared_ptr<const std::string> file_; // shared: copying an exception does not throw
    int systemError_;
};

class IniFile {
public:
    static constexpr std::size_t MaxValueLength = IniText::MaxValueLength;

    explicit IniFile(std::string path);

    const std::string& FileName() const { return path_; }

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    std::int32_t ReadInteger(std::string_view section, std::string_view key,
                             std::int32_t defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    // What ReadString gives back for a key that WriteString set to `value`:
    // the value trimmed of the blanks around it, one pair of quotes around
    // it dropped, cut to MaxValueLength characters. nullopt when WriteString
    // refuses the value (it holds a line break).
    static std::optional<std::string> ValueAsRead(std::string_view value);

private:
    std::string path_;
};

} // namespace platform
