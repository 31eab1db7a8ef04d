#include "workers/ThreadBase.h"

#include "BuildConfig.h"
#include "platform/FileDownload.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Wallpaper.h"

#include <functional>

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
    const auto slash = url.rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

std::string FindDataDrive(const std::vector<platform::drives::Drive>& drives)
{
    constexpr std::uint64_t GiB = 1ull << 30;
    const platform::drives::Drive* best = nullptr;
    std::uint32_t bestCount = 0;
    for (const auto& d : drives) {
        if (d.system || d.kind != platform::drives::Kind::Fixed || !d.freeKnown || !d.writable)
            continue;
        const auto count = static_cast<std::uint32_t>(d.freeBytes / GiB);
        if (count > bestCount) {
            best = &d;
            bestCount = count;
        }
    }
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
        if (c == platform::paths::Separator || b < 0x20 || b == 0x7F) return false;
    }
    return true;
}

std::string CacheNameFromUrl(std::string_view prefix, std::string_view url)
{
    std::string name = std::string(prefix) + LastUrlSegment(url);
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

namespace {

bool EqualsAny(std::string_view name, const std::vector<std::string>& names)
{
    for (const std::string& n : names)
        if (!n.empty() && platform::text::EqualsIgnoringAsciiCase(name, n)) return true;
    return false;
}

bool EndsWithIgnoringCase(std::string_view name, std::string_view end)
{
    return name.size() >= end.size() &&
           platform::text::EqualsIgnoringAsciiCase(name.substr(name.size() - end.size()), end);
}

// The temporaries of the catalogues' installs and of the program downloads.
std::vector<std::string> InstallTemporaries()
{
    std::vector<std::string> names{std::string(NewProgramTemporary), std::string(NewUpdaterTemporary)};
    for (const std::string_view catalogue : CatalogueFileNames) {
        names.push_back(CatalogueDownloadName(catalogue));
        names.push_back(CatalogueDecodedName(catalogue));
        for (int part = 1; part <= 5; ++part) names.push_back(CataloguePartName(catalogue, part));
    }
    return names;
}

std::vector<std::string> ReservedNames()
{
    std::vector<std::string> names = InstallTemporaries();
    // SQLite keeps these beside a database it writes; the decoded file is
    // opened as one too.
    for (const std::string_view catalogue : CatalogueFileNames) {
        for (const std::string& db : {std::string(catalogue), CatalogueDecodedName(catalogue)}) {
            names.push_back(db);
            for (const char* suffix : {"-journal", "-wal", "-shm"}) names.push_back(db + suffix);
        }
    }
    const std::string suffix(platform::paths::ExecutableSuffix);
    names.push_back(platform::paths::FileName(platform::paths::ExecutablePath()));
    names.push_back("Mirvex" + suffix);
    names.push_back(UpdaterFileName());
    names.push_back(std::string(NewProgramName));
    names.push_back(std::string(SettingsFileName));
    return names;
}

// Removes the files of `folder` whose names `stale` picks.
void RemoveFiles(const std::string& folder, const std::function<bool(std::string_view)>& stale)
{
    for (const platform::files::FolderEntry& entry : platform::files::ListFolder(folder)) {
        if (entry.IsFolder || !stale(entry.Name)) continue;
        if (!platform::files::DeleteFile(folder + entry.Name))
            qCWarning(platform::log::App) << "cannot remove the unfinished download"
                                          << (folder + entry.Name).c_str();
    }
}

} // namespace

std::string CatalogueDownloadName(std::string_view catalogue)
{
    return platform::paths::ChangeExtension(catalogue, ".td1");
}

std::string CataloguePartName(std::string_view catalogue, int part)
{
    return CatalogueDownloadName(catalogue) + std::to_string(part);
}

std::string CatalogueDecodedName(std::string_view catalogue)
{
    return platform::paths::ChangeExtension(catalogue, ".td2");
}

bool IsReservedFileName(std::string_view name)
{
    static const auto& names = *new std::vector<std::string>(ReservedNames());
    return EqualsAny(name, names) || platform::FileDownload::IsTemporaryName(name);
}

void RemoveStaleDownloads()
{
    const auto install = InstallTemporaries();
    if (!AppFolder.empty()) {
        RemoveFiles(AppFolder, [&](std::string_view name) {
            return EqualsAny(name, install) || platform::FileDownload::IsTemporaryName(name);
        });
    }
    if (CacheFolder.empty()) return;
    const std::string pictures = platform::paths::WithTrailingSeparator(CacheFolder);
    RemoveFiles(pictures, [](std::string_view name) {
        return EndsWithIgnoringCase(name, ".jmf") || platform::FileDownload::IsTemporaryName(name);
    });
    // Songs are named after the folder exactly as stored: without its
    // closing separator they lie beside it, their names led by the folder's.
    const std::string songs = platform::paths::FolderPart(CacheFolder);
    if (songs == pictures) return;
    const std::string lead = "." + platform::paths::FileName(CacheFolder);
    RemoveFiles(songs, [&lead](std::string_view name) {
        return platform::FileDownload::IsTemporaryName(name) &&
               platform::text::EqualsIgnoringAsciiCase(name.substr(0, lead.size()), lead);
    });
}

bool IsInCacheFolder(std::string_view path)
{
    // The picture workers add a separator to a folder stored without one;
    // the song workers put their names right after the folder as stored.
    const auto holds = [path](const std::string& folder) {
        return !folder.empty() && path.size() > folder.size() &&
               path.substr(0, folder.size()) == folder && IsPlainFileName(path.substr(folder.size()));
    };
    return holds(platform::paths::WithTrailingSeparator(CacheFolder)) || holds(CacheFolder);
}

void ThreadBase::StartJob(std::string_view dbFile, std::string_view tableName, std::string_view t1,
                          std::string_view t2, std::string_view t3)
{
    {
        std::lock_guard lock(JobLock);
        Busy = true;
        DbFile = platform::paths::HasFolderPart(dbFile) ? std::string(dbFile)
                                                        : AppFolder + std::string(dbFile);
        JobPending = true;
        TableName = tableName;
        T1 = t1;
        T2 = t2;
        T3 = t3;
    }
    JobEvent.Set();
}

ThreadBase::Job ThreadBase::CurrentJob() const
{
    std::lock_guard lock(JobLock);
    return Job{DbFile, TableName, T1, T2, T3};
}
