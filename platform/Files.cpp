/*
 * Wraps POSIX file calls behind the header's case-insensitive name rule: nearly every path first
 * goes through Resolve, which keeps an existing spelling or else takes the first matching name
 * from a sorted ListFolder. NameLess sets that order, and FindCaseVariant relies on it to pick the
 * byte-smallest of names that are equal ignoring case. RenameFile moves without replacing, using
 * renameat2 and falling back to link plus unlink. InstallProgram opens the new program once,
 * checks the opened file and sets its mode through the descriptor, then checks that the name still
 * points to that file just before renaming. The Until loops repeat DeleteFile or RenameFile within
 * a Retry bound.
 */
#include "Files.h"

#include "FileDescriptor.h"
#include "Log.h"
#include "Paths.h"
#include "Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <stdio.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform::files {

namespace {

// Deleter for the unique_ptr in ListFolder, so the directory is closed on every return path.
struct DirCloser {
    void operator()(DIR* d) const noexcept { ::closedir(d); }
};

// lstat does not follow links, so a dangling link still counts as existing.
bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The first entry of `folder` (byte order) whose name equals `name` ignoring
// ASCII case; "" when none does. Names equal ignoring case list in byte order.
std::string FindCaseVariant(const std::string& folder, std::string_view name)
{
    for (FolderEntry& entry : ListFolder(folder))
        if (text::EqualsIgnoringAsciiCase(entry.Name, name)) return std::move(entry.Name);
    return {};
}

// Only 'a' to 'z' move; all other bytes keep their value, so '_' (0x5F) sorts after 'Z' (0x5A) and
// "ab" comes before "a_".
unsigned char FoldUpper(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - ('a' - 'A')) : u;
}

// fstatat with flag 0 follows a link, so a link to a folder counts as one; a dangling link or a
// failed stat does not.
bool IsFolderEntry(int folderFd, const dirent& e)
{
    if (e.d_type == DT_DIR) return true;
    if (e.d_type != DT_UNKNOWN && e.d_type != DT_LNK) return false;
    // Links and file systems that do not report the type: ask for the target.
    struct stat st {};
    return ::fstatat(folderFd, e.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// The mode with the execute bits: the user's, and the group's and others'
// where they may read.
mode_t WithExecuteBits(mode_t mode)
{
    // Example: 0644 becomes 0755, 0640 becomes 0750 and 0600 becomes 0700; the 07777 mask removes
    // the file-type bits from st_mode.
    mode |= S_IXUSR;
    if (mode & S_IRGRP) mode |= S_IXGRP;
    if (mode & S_IROTH) mode |= S_IXOTH;
    return mode & 07777;
}

// Identity is device plus inode, so two names of one file compare equal.
bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string ErrorText(const char* what)
{
    // Reads errno, so it must be called before any other call can change it.
    return std::string(what) + ": " + std::strerror(errno);
}

// The rule for a new program file that the updater can act on (put it in
// place, or remove it when it refuses it): a regular file of this user ...
std::string ProgramFileRefusal(const struct stat& file)
{
    if (!S_ISREG(file.st_mode)) return "is not a regular file";
    if (file.st_uid != ::geteuid()) return "is not the user's own file";
    return {};
}

// ... in a folder this user may write: renaming and removing it need that.
std::string ProgramFolderRefusal(const std::string& file)
{
    const std::string folder = paths::FolderPart(file);
    // An empty folder part means the current folder. X_OK is needed to reach entries, and
    // AT_EACCESS checks with the effective ids.
    if (::faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return ErrorText("lies in a folder the user cannot write");
    return {};
}

// Why the opened new program may not replace `target`; "" when it may.
std::string RefusalOfOpened(const struct stat& source, const std::string& target)
{
    if (std::string refusal = ProgramFileRefusal(source); !refusal.empty()) return refusal;
    if (source.st_size == 0) return "is empty";
    struct stat st {};
    const bool targetExists = ::lstat(target.c_str(), &st) == 0;
    // Only ENOENT means "no target"; any other lstat failure refuses.
    if (!targetExists && errno != ENOENT) return ErrorText("cannot look at the program file");
    if (targetExists && SameFile(source, st)) return "is the program file itself";
    // Another name of the same file, maybe outside the folder, would change
    // with it.
    if (source.st_nlink != 1) return "has other names (hard links)";
    if (!targetExists) return {};
    // st comes from lstat, so a link target is seen as a link and not as the file it points to.
    if (S_ISLNK(st.st_mode)) return "would replace a link";
    if (S_ISDIR(st.st_mode)) return "would replace a folder";
    if (!S_ISREG(st.st_mode)) return "would replace something other than a file";
    return {};
}

} // namespace

bool NameLess(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = FoldUpper(a[i]);
        const unsigned char y = FoldUpper(b[i]);
        // Example: "abc" and "ABD" first differ at 'C' against 'D', so "abc" comes first.
        if (x != y) return x < y;
    }
    // When one name is a prefix of the other, the shorter comes first. Names equal ignoring case
    // fall to byte order, so "ABC" comes before "abc", which keeps the order strict.
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

std::vector<FolderEntry> ListFolder(std::string_view folder)
{
    const std::string path = folder.empty() ? std::string(".") : std::string(folder);
    std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
    if (!dir) return {};
    std::vector<FolderEntry> entries;
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        // dirfd lets fstatat look up the bare name relative to the open folder.
        entries.push_back({std::string(name), IsFolderEntry(::dirfd(dir.get()), *e)});
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return NameLess(a.Name, b.Name); });
    return entries;
}

std::string Resolve(std::string_view path)
{
    std::string spelled(path);
    // An existing spelling wins even when it is only a dangling link.
    if (spelled.empty() || Exists(spelled)) return spelled;
    const std::string folder = paths::FolderPart(spelled);
    const std::string name = paths::FileName(spelled);
    // A path that ends in a separator has no last component to match, so it is returned as given.
    if (name.empty()) return spelled;
    const std::string match = FindCaseVariant(folder, name);
    // Only the last component is swapped; the folder part stays as spelled.
    return match.empty() ? spelled : folder + match;
}

bool FileExists(std::string_view path)
{
    struct stat st {};
    // stat follows a link, so a link to a regular file counts.
    return ::stat(Resolve(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileExistsAsSpelled(std::string_view path)
{
    struct stat st {};
    return !path.empty() && ::stat(std::string(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(std::string_view path)
{
    struct stat st {};
    return !path.empty() && ::stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(std::string_view path)
{
    const std::string actual = Resolve(path);
    struct stat st {};
    // lstat lets a link itself be unlinked, not its target; folders are refused.
    if (::lstat(actual.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(actual.c_str()) == 0;
}

bool RenameFile(std::string_view from, std::string_view to)
{
    const std::string source = Resolve(from);
    const std::string target = Resolve(to);
    if (!Exists(source)) return false;
    // Resolve(to) finds a case variant, so "Mirvex.new" blocks a rename to "mirvex.new".
    if (Exists(target)) {
        errno = EEXIST;
        return false;
    }
    // renameat2(RENAME_NOREPLACE) closes the window between the test and the
    // rename where the file system supports it; link+unlink is the fallback.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EEXIST here means the target appeared after the check. Other failures fall back to link,
    // which also fails with EEXIST on an existing target.
    if (errno == EEXIST) return false;
    if (::link(source.c_str(), target.c_str()) != 0) return false;
    ::unlink(source.c_str());
    return true;
}

bool ReplaceFile(std::string_view from, std::string_view to)
{
    const std::string source = Resolve(from);
    if (!Exists(source)) return false;
    const std::string target = Resolve(to);
    // rename replaces the target in one step.
    return ::rename(source.c_str(), target.c_str()) == 0;
}

bool CreateFolders(std::string_view path)
{
    std::string p(path);
    while (p.size() > 1 && p.back() == paths::Separator) p.pop_back();
    if (p.empty()) return false;
    if (FolderExists(p)) return true;
    const std::string parent = paths::FolderPart(p);
    // Parents are created first, through recursion. The parent != p test stops at a path that
    // FolderPart cannot shorten.
    if (!parent.empty() && parent != p && !CreateFolders(parent)) return false;
    // EEXIST on a path that is now a folder means it was created meanwhile, which counts as
    // success.
    if (::mkdir(p.c_str(), 0777) == 0 || (errno == EEXIST && FolderExists(p))) return true;
    qCWarning(log::App) << "cannot create the folder" << log::Escaped(p) << ":" << std::strerror(errno);
    return false;
}

bool MakeExecutable(std::string_view path)
{
    const std::string actual = Resolve(path);
    struct stat st {};
    if (::stat(actual.c_str(), &st) != 0) return false;
    // stat and chmod both follow links, so the link's target gets the bits.
    if (::chmod(actual.c_str(), WithExecuteBits(st.st_mode)) == 0) return true;
    qCWarning(log::App) << "cannot make" << log::Escaped(actual) << "executable:" << std::strerror(errno);
    return false;
}

std::optional<std::string> ReadWhole(std::string_view path)
{
    const FileDescriptor fd(::open(Resolve(path).c_str(), O_RDONLY | O_CLOEXEC));
    std::string bytes;
    if (!fd || !AppendWhole(fd.Get(), bytes)) return std::nullopt;
    return bytes;
}

bool AppendWhole(int fd, std::string& out)
{
    // The size is known up front, so the buffer grows once; a file that
    // grows meanwhile is read to its end.
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    std::size_t used = out.size();
    // The extra byte lets the end-of-file read (n == 0) happen without growing. Example: for a
    // 1000-byte file, the buffer is 1001 bytes, 1000 are read, and the next read into the spare
    // byte returns 0.
    out.resize(used + static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 1);
    for (;;) {
        // When the buffer is full it grows by half its size.
        if (used == out.size()) out.resize(out.size() + out.size() / 2);
        const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // On failure, the content of out from before the call and the bytes read so far are
            // kept; only the unused space is dropped.
            out.resize(used);
            return false;
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    out.resize(used);
    return true;
}

bool RemoveEntry(std::string_view path)
{
    const std::string actual = Resolve(path);
    struct stat st {};
    if (::lstat(actual.c_str(), &st) != 0) return false;
    // rmdir removes only an empty folder.
    return (S_ISDIR(st.st_mode) ? ::rmdir(actual.c_str()) : ::unlink(actual.c_str())) == 0;
}

std::string FileStamp(std::string_view path)
{
    struct stat st {};
    if (::lstat(Resolve(path).c_str(), &st) != 0) return {};
    char nanoseconds[16];
    // The fraction is padded to nine digits, so 5 ns reads ".000000005".
    std::snprintf(nanoseconds, sizeof nanoseconds, "%09ld", static_cast<long>(st.st_mtim.tv_nsec));
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) +
           ":" + std::to_string(st.st_mtim.tv_sec) + "." + nanoseconds;
}

std::string NewProgramRefusal(std::string_view source)
{
    const std::string path = Resolve(source);
    struct stat st {};
    // lstat, so a link is reported as a link and not followed.
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? "is missing" : ErrorText("cannot be looked at");
    if (S_ISLNK(st.st_mode)) return "is a link";
    if (std::string refusal = ProgramFileRefusal(st); !refusal.empty()) return refusal;
    return ProgramFolderRefusal(path);
}

ProgramInstall InstallProgram(std::string_view source, std::string_view target,
                              const std::function<void()>& beforeRename)
{
    if (paths::FileName(target).empty()) return {"names no program file to replace"};
    const std::string from = Resolve(source);
    const std::string to = Resolve(target);
    // O_NONBLOCK: a FIFO planted under the name must not hang the open.
    const FileDescriptor fd(
        ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        // With O_NOFOLLOW, ELOOP means the last component is a link.
        if (errno == ELOOP) return {"is a link"};
        if (errno == ENOENT) return {"is missing"};
        return {ErrorText("cannot be opened")};
    }
    struct stat opened {};
    if (::fstat(fd.Get(), &opened) != 0) return {ErrorText("cannot be looked at")};
    // The checks run on the descriptor's stat, so what is checked is the file that was opened,
    // whatever the name points to now.
    if (std::string refusal = RefusalOfOpened(opened, to); !refusal.empty()) return {refusal};
    if (std::string refusal = ProgramFolderRefusal(from); !refusal.empty()) return {refusal};
    // fchmod changes the opened file itself, not whatever the name may now point to.
    if (::fchmod(fd.Get(), WithExecuteBits(opened.st_mode)) != 0)
        return {ErrorText("cannot be made executable")};
    if (beforeRename) beforeRename();
    // The rename goes by name: the name must still be the file checked above.
    struct stat named {};
    // AT_SYMLINK_NOFOLLOW makes this an lstat; a different device or inode means the name was
    // swapped after it was opened.
    if (::fstatat(AT_FDCWD, from.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(named, opened))
        return {"was replaced while it was checked"};
    if (::rename(from.c_str(), to.c_str()) != 0) return {ErrorText(("cannot be renamed to " + to).c_str())};
    return {};
}

bool DeleteUntilGone(std::string_view path, Retry retry)
{
    for (int i = 0; i < retry.attempts; ++i) {
        // DeleteFile's result is ignored: success is judged only by whether the resolved name is
        // gone, so a name that never existed returns true on the first pass.
        DeleteFile(path);
        if (!Exists(Resolve(path))) return true;
        std::this_thread::sleep_for(retry.pace);
    }
    // A last look after the final sleep; with zero attempts this is the only check.
    if (!Exists(Resolve(path))) return true;
    qCWarning(log::App) << "gave up deleting" << log::Escaped(Resolve(path)) << "after"
                        << retry.attempts << "attempts";
    return false;
}

bool RenameUntilDone(std::string_view from, std::string_view to, Retry retry)
{
    for (int i = 0; i < retry.attempts; ++i) {
        // RenameFile also fails while the target exists, so those cases are retried until the
        // bound runs out.
        if (RenameFile(from, to)) return true;
        std::this_thread::sleep_for(retry.pace);
    }
    qCWarning(log::App) << "gave up renaming" << log::Escaped(from) << "to" << log::Escaped(to) << "after"
                        << retry.attempts << "attempts";
    return false;
}

} // namespace platform::files
