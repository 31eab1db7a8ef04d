#include "FileDownload.h"

#include "Files.h"
#include "Log.h"
#include "Paths.h"
#include "Text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::string_view TemporarySuffix = ".mxpart";

HttpResult Failure(HttpError error, std::string message)
{
    HttpResult result;
    result.Error = error;
    result.Message = std::move(message);
    return result;
}

// A rename is on the disk only once its folder is.
void SyncFolder(const std::string& path)
{
    const std::string folder = paths::FolderPart(path);
    FileDescriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.Get());
}

std::string ErrnoText(int error)
{
    return error != 0 ? std::string(": ") + std::strerror(error) : std::string();
}

// How many other names a download tries when its temporary's name is taken.
constexpr int SpareTemporaries = 20;

// A new, empty file of that name; -1 (errno set) when one exists.
int CreateNew(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

} // namespace

FileDownload::FileDownload(std::string target, std::string temporary)
    : target_(std::move(target)),
      temporary_(temporary.empty() ? TemporaryName(target_) : std::move(temporary))
{
}

FileDownload::~FileDownload()
{
    Discard();
}

std::string FileDownload::TemporaryName(std::string_view target)
{
    return paths::FolderPart(target) + paths::FittedFileName("." + paths::FileName(target), TemporarySuffix);
}

bool FileDownload::IsTemporaryName(std::string_view name)
{
    return name.size() > TemporarySuffix.size() + 1 && name.front() == '.' &&
           text::EqualsIgnoringAsciiCase(name.substr(name.size() - TemporarySuffix.size()),
                                         TemporarySuffix);
}

int FileDownload::Create()
{
    Discard();
    // What a killed earlier run left under this name (or anything else put
    // there) is no part of this download: the temporary is always new.
    files::DeleteFile(temporary_);
    int fd = CreateNew(temporary_);
    int error = errno;
    // Something that is no file and is not ours to remove (a folder) holds
    // the name: the download takes another one beside the target rather
    // than fail for as long as it stands.
    for (int n = 1; fd < 0 && error == EEXIST && n <= SpareTemporaries; ++n) {
        const std::string spare = paths::FolderPart(target_) +
                                  paths::FittedFileName("." + paths::FileName(target_) + "." + std::to_string(n),
                                                        TemporarySuffix);
        fd = CreateNew(spare);
        error = errno;
        if (fd >= 0) {
            qCWarning(log::Http) << "download for" << log::Escaped(target_) << "written to" << log::Escaped(spare)
                                 << "instead:" << log::Escaped(temporary_) << "is taken by something that is no file";
            temporary_ = spare;
        }
    }
    if (fd < 0) {
        qCWarning(log::Http) << "download for" << log::Escaped(target_) << "not started: cannot create"
                             << log::Escaped(temporary_) << ErrnoText(error).c_str();
        return -1;
    }
    file_.Reset(fd);
    owned_ = true;
    return fd;
}

HttpResult FileDownload::Get(HttpClient& client, const std::string& url, std::uint64_t maxBytes)
{
    const int fd = Create();
    if (fd < 0) return Failure(HttpError::TargetFile, "cannot create " + temporary_);
    HttpResult result = client.Get(url, fd, maxBytes);
    if (!result) Discard();
    return result;
}

bool FileDownload::Commit(bool replace)
{
    if (!owned_ || !file_) {
        Discard();
        return false;
    }
    errno = 0;
    if (::fsync(file_.Get()) != 0 || !file_.Close()) {
        qCWarning(log::Http) << "download" << log::Escaped(temporary_) << "could not be written to the disk"
                             << ErrnoText(errno).c_str();
        Discard();
        return false;
    }
    const bool placed = replace ? files::ReplaceFile(temporary_, target_)
                                : files::RenameFile(temporary_, target_);
    const int renameError = errno; // before any other call can change it
    if (!placed) {
        qCWarning(log::Http) << "download" << log::Escaped(temporary_) << "could not take the place of"
                             << log::Escaped(target_) << ErrnoText(renameError).c_str();
        Discard();
        return false;
    }
    owned_ = false;
    SyncFolder(target_);
    return true;
}

void FileDownload::Keep()
{
    file_.Close();
    owned_ = false;
}

void FileDownload::Discard()
{
    file_.Close();
    if (!owned_) return;
    owned_ = false;
    if (::unlink(temporary_.c_str()) != 0 && errno != ENOENT)
        qCWarning(log::Http) << "cannot remove the unfinished download" << log::Escaped(temporary_)
                             << ErrnoText(errno).c_str();
}

HttpResult DownloadFile(HttpClient& client, const std::string& url, const std::string& target,
                        std::uint64_t maxBytes, const std::string& temporary)
{
    FileDownload download(target, temporary);
    HttpResult result = download.Get(client, url, maxBytes);
    if (result && !download.Commit()) {
        result.Error = HttpError::TargetFile;
        result.Message = "the download could not take the place of " + target;
    }
    return result;
}

} // namespace platform
