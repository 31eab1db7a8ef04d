#include "workers/GetPicThread.h"

#include "platform/FileDownload.h"
#include "platform/Files.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "shared/Globals.h"
#include "shared/NameRules.h"
#include "store/Catalogue.h"
#include "workers/DownloadLimits.h"
#include "workers/PictureWorkerOwner.h"
#include "workers/WorkerWindow.h"

#include <mutex>
#include <set>

namespace files = platform::files;
namespace paths = platform::paths;

namespace {

constexpr std::string_view TempExtension = ".jmf";

// The cache names that jobs are working on, compared ignoring ASCII case as
// the program's file names are. A job claims its final and temporary names
// before it touches either file; a job that finds one of them claimed (the
// same row handed out again while its first download still runs) leaves
// both alone, so neither job deletes or truncates the other's files.
class NameClaim {
public:
    NameClaim(const std::string& localFile, const std::string& tempFile)
        : names_{platform::text::AsciiLower(localFile), platform::text::AsciiLower(tempFile)}
    {
        std::lock_guard lock(Lock());
        for (const auto& name : names_)
            if (Claimed().count(name)) return;
        for (const auto& name : names_) Claimed().insert(name);
        held_ = true;
    }
    ~NameClaim()
    {
        if (!held_) return;
        std::lock_guard lock(Lock());
        for (const auto& name : names_) Claimed().erase(name);
    }
    NameClaim(const NameClaim&) = delete;
    NameClaim& operator=(const NameClaim&) = delete;
    explicit operator bool() const { return held_; }

private:
    static std::mutex& Lock()
    {
        static auto& lock = *new std::mutex; // never destroyed: workers outlive exit
        return lock;
    }
    static std::set<std::string>& Claimed()
    {
        static auto& names = *new std::set<std::string>;
        return names;
    }

    const std::string names_[2];
    bool held_ = false;
};

// Runs the job's last steps on every path out of it, in this order: the
// event reset before Busy is cleared, so that a job handed over as soon as
// Busy is clear is not wiped; then the owner hears of the free worker.
class JobEnd {
public:
    JobEnd(platform::Event& event, std::atomic<bool>& busy, PictureWorkerOwner& owner)
        : event_(event), busy_(busy), owner_(owner)
    {
        busy_ = true;
        ++ActiveDownloads;
    }
    ~JobEnd()
    {
        event_.ResetEvent();
        --ActiveDownloads;
        busy_ = false;
        owner_.PictureJobDone();
    }
    JobEnd(const JobEnd&) = delete;
    JobEnd& operator=(const JobEnd&) = delete;

private:
    platform::Event& event_;
    std::atomic<bool>& busy_;
    PictureWorkerOwner& owner_;
};

} // namespace

GetPicThread::GetPicThread(PictureWorkerOwner* owner, std::shared_ptr<Catalogue> store)
    : Owner(owner), Store(std::move(store)), Http(std::make_unique<platform::HttpClient>())
{
    SetFreeOnTerminate(true);
    SetLogCategory(platform::log::Pictures);
    SetOnTerminate([this] { PictureWorkerDone(); });
}

GetPicThread::~GetPicThread()
{
    Owner->PictureWorkerGone();
}

void GetPicThread::SetPicture(std::string_view url, std::string_view description, std::int64_t id,
                              std::string_view table)
{
    std::lock_guard lock(JobLock);
    Url = url;
    Description = description;
    Id = id;
    TableName = table;
}

std::string GetPicThread::CacheFileName(std::string_view cacheFolder, std::string_view dbFile,
                                        std::string_view table, std::int64_t id,
                                        std::string_view url)
{
    const std::string base = paths::ChangeExtension(paths::FileName(dbFile), "");
    const std::string name = CacheNameFromUrl(base + std::string(table) + std::to_string(id), url);
    if (name.empty()) return {};
    std::string folder(cacheFolder);
    if (folder.empty() || folder.back() != paths::Separator) folder += paths::Separator;
    // A name too long for the file system could be fetched but never take
    // its place; the viewer tells the format by the extension it keeps.
    return folder + paths::FittedFileNameKeepingExtension(name);
}

std::string GetPicThread::TempFileName(std::string_view localFile)
{
    const std::string name = paths::FileName(localFile);
    std::string stem = paths::ChangeExtension(name, "");
    // A final name that already ends in ".jmf" would be its own temporary
    // name, and a broken download would then pass for a finished picture.
    if (platform::text::EqualsIgnoringAsciiCase(stem + std::string(TempExtension), name)) stem = name;
    return paths::FolderPart(localFile) + paths::FittedFileName(stem, TempExtension);
}

void GetPicThread::Execute()
{
    // However the body ends, the owner stops offering this worker jobs.
    struct EndNotice {
        GetPicThread* worker;
        ~EndNotice() { worker->Owner->PictureWorkerEnded(worker); }
    } notice{this};
    while (!Terminated()) {
        JobEvent.Wait();
        if (Terminated()) break;
        RunJob();
    }
}

GetPicThread::PictureJob GetPicThread::TakeJob() const
{
    std::lock_guard lock(JobLock);
    return PictureJob{Job{DbFile, TableName, T1, T2, T3}, Url, Description, Id};
}

void GetPicThread::RunJob()
{
    JobEnd end(JobEvent, Busy, *Owner);
    try {
        DoJob(TakeJob());
    } catch (...) {
        // A job that fails in an unforeseen way ends like a failed download;
        // the worker stays for the next one.
        qCWarning(platform::log::Pictures) << "picture job failed:" << platform::log::ExceptionText();
    }
}

void GetPicThread::DoJob(const PictureJob& job)
{
    std::string folder = CacheFolder;
    if (folder.empty() || folder.back() != paths::Separator) folder += paths::Separator;
    if (!files::FolderExists(folder)) files::CreateFolders(folder);
    const std::string localFile =
        CacheFileName(folder, job.Selection.DbFile, job.Selection.TableName, job.Id, job.Url);
    if (localFile.empty()) {
        // A URL that names no file, or a name that would leave the cache
        // folder: nothing is fetched.
        qCWarning(platform::log::Pictures) << "picture of row" << job.Id << "not fetched: its URL"
                                           << platform::log::Escaped(job.Url) << "does not end in a plain file name";
        return;
    }
    const std::string tempFile = TempFileName(localFile);
    const NameClaim claim(localFile, tempFile);
    if (!claim) return; // the job that holds the names records and shows the picture

    // A failed download leaves neither a temporary nor a final file behind:
    // the final file appears only whole.
    bool downloaded = false;
    try {
        downloaded = Fetch(job.Url, localFile, tempFile);
    } catch (...) {
        qCWarning(platform::log::Pictures) << "picture" << platform::log::Escaped(job.Url) << "not fetched:"
                                           << platform::log::ExceptionText();
    }
    if (!downloaded) return;
    // The picture is in place from here on: nothing below deletes it.
    if (job.Selection.TableName.empty()) return;
    Record(job, localFile);
    ShowPicture(job, localFile);
}

bool GetPicThread::Fetch(const std::string& url, const std::string& localFile,
                         const std::string& tempFile)
{
    if (files::FileExists(localFile)) return true;
    const platform::HttpResult result =
        platform::DownloadFile(*Http, url, localFile, CurrentDownloadLimits().Picture, tempFile);
    if (!result) {
        qCWarning(platform::log::Pictures) << "picture" << platform::log::Escaped(url) << "not fetched:"
                                           << platform::log::Escaped(result.Message);
        return false;
    }
    return true;
}

void GetPicThread::Record(const PictureJob& job, const std::string& localFile)
{
    std::lock_guard lock(DbLock);
    try {
        // A catalogue that cannot be opened fails the update (logged below).
        const CatalogueWriter::Outcome outcome = Store->Write(
            job.Selection.DbFile, Catalogue::PictureUpdates(job.Selection.TableName, {{job.Id, localFile}}));
        // The file stays in the cache, where a later job for the row finds it.
        if (!outcome.Committed)
            qCWarning(platform::log::Db) << "picture of row" << job.Id << "not recorded after"
                                         << outcome.Attempts << "tries:" << platform::log::Escaped(outcome.Reason);
        else if (!outcome.Refused.front().empty())
            qCWarning(platform::log::Db) << "picture of row" << job.Id << "not recorded:"
                                         << platform::log::Escaped(outcome.Refused.front());
    } catch (...) {
        qCWarning(platform::log::Pictures) << "picture of row" << job.Id << "not recorded:"
                                           << platform::log::ExceptionText();
    }
}

void GetPicThread::ShowPicture(const PictureJob& job, const std::string& localFile)
{
    WorkerWindow* const window = Owner->Window;
    Synchronize([&] {
        // The database file is not compared: a category with the same values
        // in the other catalogue gets the picture too.
        if (window->ShowsCategory(job.Selection.T1, job.Selection.T2, job.Selection.T3))
            window->AddThumbnail(job.Description, localFile);
    });
}

void GetPicThread::PictureWorkerDone()
{
    try {
        Http.reset();
    } catch (...) {
        qCWarning(platform::log::Pictures) << "picture worker clean-up failed:"
                                           << platform::log::ExceptionText();
        Owner->Window->ShowMessage("ThreadDone Failure!");
    }
}
