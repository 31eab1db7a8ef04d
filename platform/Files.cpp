#include "Files.h"

#include "Log.h"
#include "Paths.h"
#include "Text.h"

#include <algorithm>
#include <cerrno>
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

struct DirCloser {
    void operator()(DIR* d) const noexcept { ::closedir(d); }
};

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

unsigned char FoldUpper(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - ('a' - 'A')) : u;
}

bool IsFolderEntry(int folderFd, const dirent& e)
{
    if (e.d_type == DT_DIR) return true;
    if (e.d_type != DT_UNKNOWN && e.d_type != DT_LNK) return false;
    // Links and file systems that do not report the type: ask for the target.
    struct stat st {};
    return ::fstatat(folderFd, e.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

bool NameLess(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = FoldUpper(a[i]);
        const unsigned char y = FoldUpper(b[i]);
        if (x != y) return x < y;
    }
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
        entries.push_back({std::string(name), IsFolderEntry(::dirfd(dir.get()), *e)});
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return NameLess(a.Name, b.Name); });
    return entries;
}

std::string Resolve(std::string_view path)
{
    std::string spelled(path);
    if (spelled.empty() || Exists(spelled)) return spelled;
    const std::string folder = paths::FolderPart(spelled);
    const std::string name = paths::FileName(spelled);
    if (name.empty()) return spelled;
    const std::string match = FindCaseVariant(folder, name);
    return match.empty() ? spelled : folder + match;
}

bool FileExists(std::string_view path)
{
    struct stat st {};
    return ::stat(Resolve(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
    if (::lstat(actual.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(actual.c_str()) == 0;
}

bool RenameFile(std::string_view from, std::string_view to)
{
    const std::string source = Resolve(from);
    const std::string target = Resolve(to);
    if (!Exists(source) || Exists(target)) return false;
    // renameat2(RENAME_NOREPLACE) closes the window between the test and the
    // rename where the file system supports it; link+unlink is the fallback.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST) return false;
    if (::link(source.c_str(), target.c_str()) != 0) return false;
    ::unlink(source.c_str());
    return true;
}

bool ReplaceFile(std::string_view from, std::string_view to)
{
    const std::string source = Resolve(from);
    if (!Exists(source)) return false;
    return ::rename(source.c_str(), Resolve(to).c_str()) == 0;
}

bool CreateFolders(std::string_view path)
{
    std::string p(path);
    while (p.size() > 1 && p.back() == paths::Separator) p.pop_back();
    if (p.empty()) return false;
    if (FolderExists(p)) return true;
    const std::string parent = paths::FolderPart(p);
    if (!parent.empty() && parent != p && !CreateFolders(parent)) return false;
    if (::mkdir(p.c_str(), 0777) == 0 || (errno == EEXIST && FolderExists(p))) return true;
    qCWarning(log::App) << "cannot create the folder" << log::Escaped(p) << ":" << std::strerror(errno);
    return false;
}

bool MakeExecutable(std::string_view path)
{
    const std::string actual = Resolve(path);
    struct stat st {};
    if (::stat(actual.c_str(), &st) != 0) return false;
    mode_t mode = st.st_mode | S_IXUSR;
    if (mode & S_IRGRP) mode |= S_IXGRP;
    if (mode & S_IROTH) mode |= S_IXOTH;
    if (::chmod(actual.c_str(), mode & 07777) == 0) return true;
    qCWarning(log::App) << "cannot make" << log::Escaped(actual) << "executable:" << std::strerror(errno);
    return false;
}

bool DeleteUntilGone(std::string_view path, Retry retry)
{
    for (int i = 0; i < retry.attempts; ++i) {
        DeleteFile(path);
        if (!Exists(Resolve(path))) return true;
        std::this_thread::sleep_for(retry.pace);
    }
    if (!Exists(Resolve(path))) return true;
    qCWarning(log::App) << "gave up deleting" << log::Escaped(Resolve(path)) << "after"
                        << retry.attempts << "attempts";
    return false;
}

bool RenameUntilDone(std::string_view from, std::string_view to, Retry retry)
{
    for (int i = 0; i < retry.attempts; ++i) {
        if (RenameFile(from, to)) return true;
        std::this_thread::sleep_for(retry.pace);
    }
    qCWarning(log::App) << "gave up renaming" << log::Escaped(from) << "to" << log::Escaped(to) << "after"
                        << retry.attempts << "attempts";
    return false;
}

} // namespace platform::files
