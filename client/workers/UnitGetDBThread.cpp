#include "workers/UnitGetDBThread.h"

#include "platform/FileDownload.h"
#include "platform/Files.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "shared/ProgramFiles.h"
#include "store/Catalogue.h"
#include "store/LZARI.h"
#include "workers/DownloadLimits.h"
#include "workers/GetMusicThread.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace files = platform::files;

namespace {

// The files SQLite keeps beside a database while it writes. One that a crash
// in the middle of a write left behind (a hot journal) would be played back
// by SQLite into whatever file stands under the database's name next.
constexpr const char* JournalSuffixes[] = {"-journal", "-wal", "-shm"};

// Removes the journal files beside `database`, by name only (the database
// itself is never opened here: closing a descriptor of it would drop the
// process's SQLite locks on it). "" when none is left, else the reason why
// one stays.
std::string RemoveJournals(const std::string& database)
{
    for (const char* suffix : JournalSuffixes) {
        const std::string journal = database + suffix;
        errno = 0;
        if (files::RemoveEntry(journal) || errno == ENOENT) continue;
        return journal + " cannot be removed: " + std::strerror(errno);
    }
    return {};
}

} // namespace

// ---- MulThreadGet ------------------------------------------------------------

MulThreadGet::MulThreadGet()
{
    SetFreeOnTerminate(true);
    SetLogCategory(platform::log::Http);
}

void MulThreadGet::SetRange(const std::string& url, int file, std::int32_t start, std::int32_t end,
                            std::uint64_t length)
{
    Url = url;
    RangeStart = start;
    RangeEnd = end;
    Length = length;
    File = file;
    GoEvent.Set();
}

void MulThreadGet::Stop()
{
    StopRequested = true;
    GoEvent.Set();
}

void MulThreadGet::Execute()
{
    platform::HttpClient client;
    for (;;) {
        GoEvent.Wait();
        if (StopRequested) return;
        Ok = false;
        if (!Url.empty() && File >= 0) {
            // The positions go out as unsigned 32-bit numbers: an end of -1
            // asks for bytes up to 4294967295.
            const auto result = client.GetRange(Url, File, static_cast<std::uint32_t>(RangeStart),
                                                static_cast<std::uint32_t>(RangeEnd), Length,
                                                CurrentDownloadLimits().Catalogue);
            client.Disconnect();
            Ok = static_cast<bool>(result);
        }
        Url.clear();
        File = -1;
        DoneEvent.Set();
    }
}

// ---- GetDBThread -------------------------------------------------------------

GetDBThread::GetDBThread(WorkerWindow* window, std::string url, std::string localFile, bool multiPart)
    : Window(window), Url(std::move(url)), LocalFile(std::move(localFile)), MultiPart(multiPart)
{
    SetFreeOnTerminate(true);
    SetLogCategory(platform::log::Db);
}

void GetDBThread::Execute()
{
    if (Url.empty() || LocalFile.empty()) return;
    std::string td1 = CatalogueDownloadName(LocalFile);
    if (Download(td1) && Install(td1)) return;
    // The categories come from the older database, when there is one.
    if (files::FileExists(LocalFile)) CallDatabaseReady();
}

bool GetDBThread::Download(std::string& td1)
{
    if (MultiPart) return DownloadInParts(Url, td1);
    platform::HttpClient client;
    // The download is the first temporary of the install: a failed one
    // leaves nothing, a whole one stays for the decode.
    platform::FileDownload download(LocalFile, td1);
    const platform::HttpResult result = download.Get(client, Url, CurrentDownloadLimits().Catalogue);
    if (!result) {
        qCWarning(platform::log::Http) << "catalogue" << platform::log::Escaped(Url) << "not downloaded:"
                                       << platform::log::Escaped(result.Message);
        return false;
    }
    download.Keep();
    td1 = download.Temporary();
    return true;
}

bool GetDBThread::Install(const std::string& td1)
{
    const std::string td2 = CatalogueDecodedName(LocalFile);
    auto decoder = std::make_unique<LZARI>(); // large: not on this thread's stack
    try {
        if (!decoder->UnpackFile(td1, td2)) {
            qCWarning(platform::log::Db) << "catalogue" << td1.c_str() << "not decoded: a file cannot be opened"
                                         << "- the older database stays";
            return false;
        }
    } catch (...) {
        // A partial file left by a failed write (a full disk) goes; after any
        // other failure both temporary files stay for a look.
        if (decoder->OutputWriteFailed()) files::DeleteUntilGone(td2);
        qCWarning(platform::log::Db) << "catalogue" << td1.c_str() << "not decoded:"
                                     << platform::log::ExceptionText() << "- the older database stays";
        return false;
    }
    // Whatever the server sent decodes to something: only a catalogue may
    // take the database's place.
    if (const std::string fault = Catalogue::CheckFile(td2); !fault.empty()) {
        qCWarning(platform::log::Db) << "decoded catalogue" << td2.c_str() << "not installed:"
                                     << platform::log::Escaped(fault) << "- the older database stays";
        return false;
    }
    // The older database's journal must not outlive it: it belongs to the
    // older file and would corrupt the new one.
    if (const std::string why = RemoveJournals(LocalFile); !why.empty()) {
        qCWarning(platform::log::Db) << "decoded catalogue" << td2.c_str() << "not installed:" << why.c_str()
                                     << "- the older database stays";
        files::DeleteUntilGone(td2);
        files::DeleteUntilGone(td1);
        return false;
    }
    // One rename puts the new database over the old one, so a crash at any
    // moment leaves one of the two whole in place. A failed rename is a failed
    // install: the older database stays, and the window uses it.
    if (!files::ReplaceFile(td2, LocalFile)) {
        qCWarning(platform::log::Db) << "decoded catalogue" << td2.c_str() << "could not replace"
                                     << LocalFile.c_str() << ":" << std::strerror(errno)
                                     << "- the older database stays";
        files::DeleteUntilGone(td2);
        files::DeleteUntilGone(td1);
        return false;
    }
    CallDatabaseReady();
    files::DeleteUntilGone(td1);
    return true;
}

void GetDBThread::CallDatabaseReady()
{
    try {
        Synchronize([this] {
            try {
                DatabaseReady();
            } catch (...) {
                qCWarning(platform::log::Db) << "categories of" << LocalFile.c_str() << "not built:"
                                             << platform::log::ExceptionText();
            }
        });
    } catch (...) {
        qCWarning(platform::log::Db) << "categories of" << LocalFile.c_str() << "not built:"
                                     << platform::log::ExceptionText();
    }
}

bool GetDBThread::DownloadInParts(const std::string& url, std::string& td1)
{
    std::int64_t length = 0;
    {
        platform::HttpClient client;
        const auto head = client.Head(url);
        if (!head) {
            qCWarning(platform::log::Http) << "catalogue" << platform::log::Escaped(url) << "not downloaded: HEAD failed:"
                                           << platform::log::Escaped(head.Message);
            return false;
        }
        length = head.ContentLength;
    }
    // The part arithmetic is 32-bit, as the ranges are: a length beyond that
    // cannot be fetched in parts.
    const auto limit = CurrentDownloadLimits().Catalogue;
    if (length > INT32_MAX || static_cast<std::uint64_t>(length) > limit) {
        qCWarning(platform::log::Http) << "catalogue" << platform::log::Escaped(url) << "not downloaded: its length" << length
                                       << "is larger than" << std::min<std::uint64_t>(limit, INT32_MAX)
                                       << "bytes";
        return false;
    }
    const auto total = static_cast<std::int32_t>(length);
    const std::int32_t part = total / PartCount;

    // The download is the install's first temporary: the five ranges fill it
    // at their offsets; it stays only when all of them arrived.
    platform::FileDownload download(LocalFile, td1);
    const int file = download.Create();
    if (file < 0) return false;
    std::vector<platform::Event*> done;
    for (int n = 1; n <= PartCount; ++n) {
        const std::int32_t start = (n - 1) * part;
        // The last range ends at the length itself, which a server reads as
        // "to the end of the file".
        const std::int32_t end = n == PartCount ? total : n * part - 1;
        auto* worker = platform::Thread::Create<MulThreadGet>();
        Parts[static_cast<std::size_t>(n - 1)] = worker;
        done.push_back(&worker->DoneEvent);
        worker->SetRange(url, file, start, end, static_cast<std::uint64_t>(length));
    }
    platform::Event::WaitForAll(done, std::chrono::milliseconds::max());

    bool allOk = true;
    for (auto*& worker : Parts) {
        allOk = allOk && worker->Ok;
        worker->Stop();
        worker = nullptr;
    }
    if (!allOk) return false;
    download.Keep();
    td1 = download.Temporary();
    return true;
}

void GetDBThread::DatabaseReady()
{
    if (!Window) return;
    // The first catalogue's categories go to the top of the bar, whichever
    // catalogue is ready first.
    const bool mostTop = platform::paths::FileName(LocalFile) != ADataFileName;
    Window->BuildCategoryTree(LocalFile, mostTop);
    // The catalogue's songs, whether or not the tree could be built. The job
    // names the catalogue's own file in the program folder.
    auto* music = platform::Thread::Create<GetMusicThread>();
    music->StartJob(mostTop ? NDataFileName : ADataFileName, Catalogue::Table, "", "", "");
}
