// File operations with the program's name rule: file names compare without
// regard to ASCII case, so "Mirvex.new" and "mirvex.new" name one file. An
// operation on a name that does not exist as spelled acts on the entry of the
// same folder that matches it ignoring case (the first in byte order when
// several do). Only the last path component is matched this way.
//
// Every loop that waits for a file to go away or to be renamed is bounded by
// a `Retry` and reports whether it succeeded.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::files {

// The name as it exists on disk: `path` itself when it exists, else the
// case-insensitive match in its folder, else `path` unchanged.
std::string Resolve(std::string_view path);

// One entry of a folder listing.
struct FolderEntry {
    std::string Name;      // the bare name, as stored
    bool IsFolder = false; // a folder (or a link to one)
};

// The entries of `folder` ("." and ".." left out) in ascending name order,
// names compared without regard to ASCII case (folded to upper case, as the
// platform's file system orders them), equal names in byte order. Never the
// raw directory order. Empty when the folder cannot be read.
std::vector<FolderEntry> ListFolder(std::string_view folder);
// Orders two names as ListFolder does: true when `a` comes before `b`.
bool NameLess(std::string_view a, std::string_view b);

bool FileExists(std::string_view path);   // a regular file (or a link to one)
// A regular file (or a link to one) under exactly this spelling: no match
// ignoring case is looked for, so a missing name costs no folder listing.
bool FileExistsAsSpelled(std::string_view path);
bool FolderExists(std::string_view path); // a folder (or a link to one)

// Deletes one file; true when it was deleted. A missing file is false.
bool DeleteFile(std::string_view path);
// Renames `from` to `to` without replacing: false when `to` exists (ignoring
// case): a rename never overwrites. On failure errno tells why (EEXIST for a
// `to` that exists).
bool RenameFile(std::string_view from, std::string_view to);
// Renames `from` onto `to` in one step, replacing `to` (ignoring case) if it
// exists: at every moment either the old or the new `to` is in place. On
// failure errno tells why.
bool ReplaceFile(std::string_view from, std::string_view to);
// Creates the folder and every missing parent; true when it exists afterwards.
bool CreateFolders(std::string_view path);
// Sets the execute bits (for user, group, others where read is allowed).
bool MakeExecutable(std::string_view path);

// The file's whole content; nullopt when it cannot be opened or read.
std::optional<std::string> ReadWhole(std::string_view path);
// Reads the open descriptor from where it stands to its end and appends
// what it read to `out`; false, with errno set, when a read fails.
bool AppendWhole(int fd, std::string& out);

// Removes the entry `path` names itself, never what a link points to: a
// file, a link or an empty folder. True when it was removed.
bool RemoveEntry(std::string_view path);

// A text that tells one state of the entry `path` names (ignoring case),
// the entry itself and not what a link points to: its device and inode, its
// size and its modification time to the nanosecond. Equal texts mean the
// same file, unchanged as far as its size and time tell. "" when the entry
// cannot be looked at (also when there is none).
std::string FileStamp(std::string_view path);

// Whether the updater can act on the new program file `source`: put it in
// place, or remove it when it refuses it. That takes a regular file (not a
// link) of this user in a folder this user may write; InstallProgram asks
// the same first. Why not, or "" when it can.
std::string NewProgramRefusal(std::string_view source);

struct ProgramInstall {
    std::string Refusal; // why nothing was replaced; empty when installed
    explicit operator bool() const noexcept { return Refusal.empty(); }
};
// Puts the new program file `source` in place of the program file `target`
// in one rename, so that one of them stands under the target's name at every
// moment. `source` is opened once without following a link and everything
// is checked and changed through that descriptor: it must be a regular,
// non-empty file of this user in a folder this user may write, and not the
// target itself; it gets its execute bits there (as MakeExecutable gives
// them). A target that is a link or no regular file is refused; a missing
// target is no refusal. The name `source` must still name the opened file
// right before the rename. `beforeRename`, a seam for tests, runs between
// the checks and that last look.
ProgramInstall InstallProgram(std::string_view source, std::string_view target,
                              const std::function<void()>& beforeRename = {});

struct Retry {
    std::chrono::milliseconds pace{50};
    int attempts = 200; // 200 x 50 ms: ten seconds at most
};

// Deletes the file until no file of that name exists; true once it is gone
// (also when it was never there), false when the bound ran out.
bool DeleteUntilGone(std::string_view path, Retry retry = {});
// Repeats RenameFile until it succeeds or the bound runs out.
bool RenameUntilDone(std::string_view from, std::string_view to, Retry retry = {});

} // namespace platform::files
