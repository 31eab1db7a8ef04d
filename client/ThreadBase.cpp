/*
 * Holds the process-wide settings and helpers that the worker threads share: the server address
 * and version, the folders, the database lock, a download counter and the default content URLs.
 * The path helpers check that a name taken from a URL or a setting is one plain file name inside
 * the cache folder. StartJob stores every job field under JobLock and only then sets JobEvent.
 * CurrentJob copies all five fields under the same lock, so a reader never sees a job that is half
 * written.
 */
#include "ThreadBase.h"

#include "BuildConfig.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Wallpaper.h"

// The shared values live for the whole process and are never destroyed:
// detached workers may still read them while the process exits.
const std::string& MessageServerHost = *new const std::string(buildconfig::MessageServerHost);
const std::uint16_t MessageServerPort = 7539;
const std::int32_t ClientVersion = 1005;
std::string& AppFolder = *new std::string;
std::string& CacheFolder = *new std::string("/tmp");
std::recursive_mutex& DbLock = *new std::recursive_mutex;
std::atomic<int> ActiveDownloads{0};

std::string DefaultNDataUrl()
{
    return std::string(buildconfig::ContentServer) + "/corvale/ndata.rar";
}

std::string DefaultADataUrl()
{
    return std::string(buildconfig::ContentServer) + "/corvale/adata.rar";
}

std::string DefaultUpdateUrl()
{
    return std::string(buildconfig::ContentServer) + "/corvale/dt.rar";
}

bool InitAppFolder()
{
    AppFolder = platform::paths::FolderPart(platform::paths::ExecutablePath());
    return true;
}

std::string LastUrlSegment(std::string_view url)
{
    // With no slash the whole URL is the result; a URL ending in '/' gives an empty string.
    const auto slash = url.rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

std::string FindDataDrive(const std::vector<platform::drives::Drive>& drives)
{
    // Free space is counted in whole GiB, so 2.5 GiB free counts as 2. A drive with less than 1
    // GiB counts 0 and can never beat the starting count of 0.
    constexpr std::uint64_t GiB = 1ull << 30;
    const platform::drives::Drive* best = nullptr;
    std::uint32_t bestCount = 0;
    for (const auto& d : drives) {
        if (d.system || d.kind != platform::drives::Kind::Fixed || !d.freeKnown || !d.writable)
            continue;
        const auto count = static_cast<std::uint32_t>(d.freeBytes / GiB);
        // The comparison is strict, so on a tie the drive listed first is kept.
        if (count > bestCount) {
            best = &d;
            bestCount = count;
        }
    }
    // An empty string means that no drive qualified.
    return best ? best->root : std::string();
}

std::string FindDataDrive()
{
    return FindDataDrive(platform::drives::List());
}

void SetDesktopWallpaper(const std::u16string& file)
{
    platform::SetWallpaper(platform::text::FromUtf16(file));
}

bool InitDbLock()
{
    return true;
}

bool IsPlainNamePart(std::string_view part)
{
    for (const char c : part) {
        const auto b = static_cast<unsigned char>(c);
        // Rejects the path separator and control bytes, including DEL. An empty part passes.
        if (c == platform::paths::Separator || b < 0x20 || b == 0x7F) return false;
    }
    return true;
}

std::string CacheNameFromUrl(std::string_view prefix, std::string_view url)
{
    std::string name = std::string(prefix) + LastUrlSegment(url);
    // Any name holding a separator or a control byte becomes an empty string, which callers can
    // test for.
    if (!IsPlainNamePart(name)) return {};
    return name;
}

bool IsPlainFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && IsPlainNamePart(name);
}

std::string UpdaterFileName()
{
    return "update" + std::string(platform::paths::ExecutableSuffix);
}

bool IsInCacheFolder(std::string_view path)
{
    // The setting may name the folder without its closing separator; the
    // workers add one before the file name.
    std::string folder = CacheFolder;
    if (!folder.empty() && folder.back() != platform::paths::Separator) folder += platform::paths::Separator;
    // The path must start with the folder and be strictly longer than it. For example, with '/' as
    // separator, "/tmp" becomes "/tmp/". Then "/tmp/a" is accepted, while "/tmp/x/a" fails the
    // plain-name check.
    if (folder.empty() || path.size() <= folder.size() || path.substr(0, folder.size()) != folder)
        return false;
    return IsPlainFileName(path.substr(folder.size()));
}

void ThreadBase::StartJob(std::string_view dbFile, std::string_view tableName, std::string_view t1,
                          std::string_view t2, std::string_view t3)
{
    {
        std::lock_guard lock(JobLock);
        Busy = true;
        // A bare file name is joined to AppFolder; a name with a folder part is kept as it is.
        DbFile = platform::paths::HasFolderPart(dbFile) ? std::string(dbFile)
                                                        : AppFolder + std::string(dbFile);
        JobPending = true;
        TableName = tableName;
        T1 = t1;
        T2 = t2;
        T3 = t3;
    }
    // The event is set after the lock is released, so a waiter that wakes can take JobLock at
    // once.
    JobEvent.Set();
}

ThreadBase::Job ThreadBase::CurrentJob() const
{
    std::lock_guard lock(JobLock);
    return Job{DbFile, TableName, T1, T2, T3};
}
