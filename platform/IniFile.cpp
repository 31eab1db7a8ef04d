#include "IniFile.h"

#include "FileDescriptor.h"
#include "IniText.h"
#include "Files.h"
#include "Log.h"
#include "Paths.h"
#include "Text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr std::string_view Blanks = " \t\r";

bool HasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

bool HasBlanksAround(std::string_view s)
{
    return !s.empty() && (Blanks.find(s.front()) != std::string_view::npos ||
                          Blanks.find(s.back()) != std::string_view::npos);
}

// Why a section, key and value cannot be written so that the reader finds
// them again; nullptr when they can.
const char* Unwritable(std::string_view section, std::string_view key, std::string_view value)
{
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value))
        return "a name or value holds a line break";
    if (section.find(']') != std::string_view::npos) return "the section name holds ']'";
    if (HasBlanksAround(section)) return "the section name has blanks around it";
    if (key.find('=') != std::string_view::npos) return "the key holds '='";
    if (!key.empty() && key.front() == '[') return "the key begins with '[' like a section";
    if (HasBlanksAround(key)) return "the key has blanks around it";
    return nullptr;
}

// The folder part of a settings file's path, "." for a bare name.
std::string FolderOf(const std::string& file)
{
    const std::string folder = paths::FolderPart(file);
    return folder.empty() ? "." : folder;
}

std::mutex& ProcessLock()
{
    static auto& m = *new std::mutex; // workers may write while the process exits
    return m;
}

// An advisory lock on the file's folder, held for one read-modify-write, so
// that other processes writing the same file wait for it.
class FolderLock {
public:
    explicit FolderLock(const std::string& file)
        : fd_(::open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) {
            const int error = errno;
            throw IniWriteError("cannot lock the folder of the settings file " + file + ": "
                                    + std::strerror(error),
                                file, error);
        }
    }
    ~FolderLock()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Name of the temporary that becomes the settings file: "." + name + "." and
// six characters, like mkstemp's.
constexpr std::size_t TempSuffixLength = 6;

std::string TempPrefix(const std::string& fileName)
{
    return "." + fileName + ".";
}

bool IsTempOf(std::string_view entry, const std::string& prefix)
{
    return entry.size() == prefix.size() + TempSuffixLength
           && text::EqualsIgnoringAsciiCase(entry.substr(0, prefix.size()), prefix);
}

// Removes the temporaries of writers that were killed between naming their
// temporary and renaming it. The caller holds the folder lock, which every
// writer holds while its temporary exists, so each one found is stale.
void RemoveStaleTemporaries(const std::string& folder, const std::string& fileName)
{
    const std::string prefix = TempPrefix(fileName);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (!IsTempOf(entry, prefix) || !it->is_regular_file(ec)) continue;
        if (::unlink(it->path().c_str()) != 0)
            qCWarning(log::App) << "cannot remove the stale settings temporary"
                                << it->path().c_str() << ":" << std::strerror(errno);
    }
}

std::string RandomSuffix()
{
    static constexpr std::string_view Letters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string out;
    for (std::size_t i = 0; i < TempSuffixLength; ++i) out += Letters[random() % Letters.size()];
    return out;
}

bool WriteAll(int fd, const std::string& content)
{
    for (std::size_t done = 0; done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Gives the unnamed file `fd` a temporary name in `folder`; "" on failure.
std::string LinkIn(int fd, const std::string& folder, const std::string& prefix)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = folder + prefix + RandomSuffix();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return temp;
        if (errno != EEXIST) break;
    }
    return {};
}

// The new content is written to an unnamed file (O_TMPFILE), which a crash
// simply drops, and gets a name only once it is complete and on disk. Where
// the file system has no unnamed files, a named temporary is used and
// RemoveStaleTemporaries clears what a crash left of it.
void WriteWhole(const std::string& path, const std::string& content, int folderFd)
{
    const std::string target = files::Resolve(path);
    const std::string folder = paths::FolderPart(target);
    const std::string prefix = TempPrefix(paths::FileName(target));
    RemoveStaleTemporaries(folder, paths::FileName(target));
    const auto fail = [&](int error) {
        throw IniWriteError("cannot write the settings file " + path + ": " + std::strerror(error), path,
                            error);
    };

    std::string temp;
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
    const bool unnamed = fd >= 0;
    if (!unnamed) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) fail(errno);
        temp = folder + prefix + "XXXXXX";
        fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) fail(errno);
    }
    FileDescriptor closer(fd);
    struct stat st {};
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, content) && ::fsync(fd) == 0;
    if (ok && unnamed) {
        temp = LinkIn(fd, folder, prefix);
        ok = !temp.empty();
    }
    ok = closer.Close() && ok && ::rename(temp.c_str(), target.c_str()) == 0;
    const int error = errno;
    if (ok) {
        ::fsync(folderFd);
        return;
    }
    if (!temp.empty()) ::unlink(temp.c_str());
    fail(error);
}

} // namespace

IniWriteError::IniWriteError(const std::string& message, const std::string& file, int systemError)
    : std::runtime_error(message), file_(std::make_shared<const std::string>(file)),
      systemError_(systemError)
{
}

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const
{
    return IniText::Load(path_).ReadString(section, key, defaultValue);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t defaultValue) const
{
    return IniText::Load(path_).ReadInteger(section, key, defaultValue);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    return IniText::Load(path_).ReadBool(section, key, defaultValue);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    if (const char* why = Unwritable(section, key, value))
        throw IniWriteError("cannot write [" + std::string(section) + "] " + std::string(key)
                                + " to the settings file " + path_ + ": " + why,
                            path_, 0);

    std::lock_guard inProcess(ProcessLock());
    FolderLock acrossProcesses(path_);

    IniText text = IniText::Load(path_);
    text.Set(section, key, value);
    WriteWhole(path_, text.Content(), acrossProcesses.fd());
}

std::optional<std::string> IniFile::ValueAsRead(std::string_view value)
{
    constexpr std::string_view section = "s", key = "k";
    if (Unwritable(section, key, value)) return std::nullopt;
    // The line WriteString would write, read back by the reader's own rules.
    IniText written;
    written.Set(section, key, value);
    return IniText(written.Content()).ReadString(section, key, "");
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

} // namespace platform
