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
    return paths::FolderPart(target) + "." + paths::FileName(target) + std::string(TemporarySuffix);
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
    const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        qCWarning(log::Http) << "download for" << log::Escaped(target_) << "not started: cannot create"
                             << log::Escaped(temporary_) << ErrnoText(errno).c_str();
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
    if (!placed) {
        const std::string reason = !replace && files::FileExists(target_) ? ": a file of that name exists"
                                                                          : ErrnoText(errno);
        qCWarning(log::Http) << "download" << log::Escaped(temporary_) << "could not take the place of"
                             << log::Escaped(target_) << reason.c_str();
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
