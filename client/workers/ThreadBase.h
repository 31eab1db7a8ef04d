// The worker base of the client's job-driven threads, and the few
// process-wide values and routines that the entry routine, the main window
// and the workers share.
#pragma once

#include "platform/Drives.h"
#include "platform/Event.h"
#include "platform/Thread.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// ---- Shared values -------------------------------------------------------
// The text values are set on the UI thread before the first worker exists
// and only read afterwards.

extern const std::string& MessageServerHost; // build option
extern const std::uint16_t MessageServerPort; // 7539
extern const std::int32_t ClientVersion;      // 1005
extern std::string& AppFolder;   // program folder, with a trailing separator
extern std::string& CacheFolder; // picture and music cache ("/tmp" until the settings are read)
// Held around every catalogue write by a worker and the scheduler's picture
// row queries. Recursive, so code that holds it may call code that takes it.
extern std::recursive_mutex& DbLock;
// Picture jobs in progress; the scheduler hands out no job while it is 3.
extern std::atomic<int> ActiveDownloads;

// The default URLs of the packed catalogues and the update description, on
// the content server chosen at build time.
std::string DefaultNDataUrl();
std::string DefaultADataUrl();
std::string DefaultUpdateUrl();

// Sets AppFolder to the running executable's folder. Always true.
bool InitAppFolder();
// The text after the last "/" of a URL; the whole text when it has none.
std::string LastUrlSegment(std::string_view url);
// The root of the fixed drive, other than the system drive, with the most
// whole GiB free (at least one, earlier root on a tie); "" when none.
std::string FindDataDrive();
std::string FindDataDrive(const std::vector<platform::drives::Drive>& drives);
// Makes the picture file the desktop wallpaper, centred. Returns quietly when
// the desktop offers no wallpaper service; throws platform::WallpaperError
// when the desktop refuses.
void SetDesktopWallpaper(const std::u16string& file);
// Kept for the start-up order of the first idle: DbLock is usable at once.
bool InitDbLock();

// A name part taken from the catalogue must stay one plain name: no
// separator, which would lead out of its folder, and no control character,
// which no file name should carry. "" and the dot names pass: callers put
// them behind a prefix of their own.
bool IsPlainNamePart(std::string_view part);

// The name of a cache file taken from the catalogue: `prefix` (the worker's
// own part: database, table, row ID) followed by the URL's last segment. ""
// when the segment would not keep the name a plain name part.
std::string CacheNameFromUrl(std::string_view prefix, std::string_view url);
// A whole file name that stays inside its folder: a plain name part other
// than "", "." and "..".
bool IsPlainFileName(std::string_view name);

// The updater's file name in the program folder ("update" with the
// platform's executable suffix).
std::string UpdaterFileName();

// ---- Files the program keeps in its folder ---------------------------------

inline constexpr std::string_view SettingsFileName = "mirvex.xn";
inline constexpr std::string_view CatalogueFileNames[] = {"ndata.sqb", "adata.sqb"};
// A new main program waiting for the updater, and the temporaries of the
// two program downloads.
inline constexpr std::string_view NewProgramName = "Mirvex.new";
inline constexpr std::string_view NewProgramTemporary = "mirvex.etd";
inline constexpr std::string_view NewUpdaterTemporary = "update.ex~";

// The temporaries of a catalogue's install, beside it: the download
// (".td1"), its five parts (".td1" and a digit 1 to 5) and the decoded file
// (".td2").
std::string CatalogueDownloadName(std::string_view catalogue);
std::string CataloguePartName(std::string_view catalogue, int part);
std::string CatalogueDecodedName(std::string_view catalogue);

// Whether a bare file name names, ignoring case, a file the program keeps
// in its folder: the catalogues, their temporaries and part files, SQLite's
// journal and WAL files of them, the programs (the running one, "Mirvex" and
// the updater), the update hand-off files, the settings file, and the
// temporaries of downloads. Names that come from the update description must
// not take any of them.
bool IsReservedFileName(std::string_view name);

// Removes what the downloads of a killed earlier run left behind: the
// temporaries of the catalogues and the programs in the program folder, and
// the download temporaries (the pictures' ".jmf" files included) where the
// cache files go. Run at start, before any worker exists.
void RemoveStaleDownloads();

// True when `path` names a cache file: CacheFolder with a separator added
// when it lacks one (where the picture workers put their files), or
// CacheFolder exactly as stored (where the song workers put theirs),
// followed by a plain name part other than "", "." and "..". A local path
// recorded in a catalogue counts as a cached file only then.
bool IsInCacheFolder(std::string_view path);

// ---- Worker base ---------------------------------------------------------

class ThreadBase : public platform::Thread {
public:
    // A job: the database file, the table and the three category values.
    struct Job {
        std::string DbFile;
        std::string TableName;
        std::string T1;
        std::string T2;
        std::string T3;
    };

    ~ThreadBase() override = default;

    // Hands a job over and wakes the worker. A bare database name (no folder
    // part) is taken from AppFolder. A second StartJob before the worker has
    // taken the first replaces it; the worker wakes once.
    void StartJob(std::string_view dbFile, std::string_view tableName, std::string_view t1,
                  std::string_view t2, std::string_view t3);

    // The current job, all five fields read together under JobLock.
    Job CurrentJob() const;

    std::atomic<bool> JobPending{false}; // a job was handed over and not yet taken up
    std::atomic<bool> Busy{false};       // the worker has a job in hand
    platform::Event JobEvent{platform::Event::Reset::Manual};

protected:
    ThreadBase() = default;

    // Guards the job fields: every write of one holds it, and the worker reads
    // them only while it holds it.
    mutable std::mutex JobLock;
    std::string DbFile;
    std::string TableName;
    std::string T1;
    std::string T2;
    std::string T3;
};
