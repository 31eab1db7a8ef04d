#include "UnitGetDBThread.h"

#include "LZARI.h"
#include "UnitMain.h"
#include "platform/Files.h"
#include "platform/HttpClient.h"
#include "platform/Paths.h"

#include <fstream>
#include <memory>
#include <vector>

namespace files = platform::files;

namespace {

// Appends the files in order into `target` (created, or truncated).
bool JoinFiles(const std::vector<std::string>& parts, const std::string& target)
{
    std::ofstream out(files::Resolve(target), std::ios::binary | std::ios::trunc);
    std::vector<char> buffer(1 << 16);
    for (const auto& part : parts) {
        std::ifstream in(files::Resolve(part), std::ios::binary);
        if (!in) return false;
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            out.write(buffer.data(), in.gcount());
        }
        if (in.bad()) return false;
    }
    out.close();
    return out.good();
}

} // namespace

// ---- MulThreadGet ------------------------------------------------------------

MulThreadGet::MulThreadGet()
{
    SetFreeOnTerminate(true);
}

void MulThreadGet::SetRange(const std::string& url, const std::string& partFile,
                            std::int32_t start, std::int32_t end)
{
    Url = url;
    RangeStart = start;
    RangeEnd = end;
    PartFile = partFile;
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
        if (!Url.empty() && !PartFile.empty()) {
            // The positions go out as unsigned 32-bit numbers: an end of -1
            // asks for bytes up to 4294967295.
            const auto result = client.GetRange(Url, PartFile, static_cast<std::uint32_t>(RangeStart),
                                                static_cast<std::uint32_t>(RangeEnd));
            client.Disconnect();
            // A part file that could not be created is not ours to delete;
            // one that failed in any other way, a write included, goes.
            if (!result && result.Error != platform::HttpError::TargetFile)
                files::DeleteUntilGone(PartFile);
            Ok = static_cast<bool>(result);
        }
        Url.clear();
        PartFile.clear();
        DoneEvent.Set();
    }
}

// ---- GetDBThread -------------------------------------------------------------

GetDBThread::GetDBThread(std::string url, std::string localFile, bool multiPart)
    : Url(std::move(url)), LocalFile(std::move(localFile)), MultiPart(multiPart)
{
    SetFreeOnTerminate(true);
}

void GetDBThread::Execute()
{
    if (Url.empty() || LocalFile.empty()) return;
    const std::string td1 = platform::paths::ChangeExtension(LocalFile, ".td1");
    if (Download(td1)) {
        Install(td1);
    } else if (files::FileExists(LocalFile)) {
        CallDatabaseReady(); // the categories come from the older database
    }
}

bool GetDBThread::Download(const std::string& td1)
{
    if (MultiPart) return DownloadInParts(Url, td1);
    platform::HttpClient client;
    return static_cast<bool>(client.Get(Url, td1));
}

void GetDBThread::Install(const std::string& td1)
{
    const std::string td2 = platform::paths::ChangeExtension(LocalFile, ".td2");
    bool decoded = false;
    try {
        auto decoder = std::make_unique<LZARI>(); // large: not on this thread's stack
        decoded = decoder->UnpackFile(td1, td2);
    } catch (...) {
        decoded = false;
    }
    // A failed decode leaves the older database, unused, and both
    // temporary files for a look.
    if (!decoded) return;
    // One rename puts the new database over the old one, so a crash at any
    // moment leaves one of the two whole in place. A failed rename leaves the
    // older database, which the window then uses.
    files::ReplaceFile(td2, LocalFile);
    CallDatabaseReady();
    files::DeleteUntilGone(td1);
}

void GetDBThread::CallDatabaseReady()
{
    try {
        Synchronize([this] {
            try {
                DatabaseReady();
            } catch (...) {
            }
        });
    } catch (...) {
    }
}

bool GetDBThread::DownloadInParts(const std::string& url, const std::string& td1)
{
    std::int64_t length = 0;
    {
        platform::HttpClient client;
        const auto head = client.Head(url);
        if (!head) return false;
        length = head.ContentLength;
    }
    // The part arithmetic is 32-bit, as the ranges are: a length beyond that
    // cannot be fetched in parts.
    if (length > INT32_MAX) return false;
    const auto total = static_cast<std::int32_t>(length);
    const std::int32_t part = total / PartCount;

    std::vector<std::string> partFiles;
    std::vector<platform::Event*> done;
    for (int n = 1; n <= PartCount; ++n) {
        const std::int32_t start = (n - 1) * part;
        // The last range ends at the length itself, which a server reads as
        // "to the end of the file".
        const std::int32_t end = n == PartCount ? total : n * part - 1;
        partFiles.push_back(td1 + std::to_string(n));
        auto* worker = platform::Thread::Create<MulThreadGet>();
        Parts[static_cast<std::size_t>(n - 1)] = worker;
        done.push_back(&worker->DoneEvent);
        worker->SetRange(url, partFiles.back(), start, end);
    }
    platform::Event::WaitForAll(done, std::chrono::milliseconds::max());

    bool allOk = true;
    for (auto* worker : Parts) allOk = allOk && worker->Ok;
    const bool joined = allOk && JoinFiles(partFiles, td1);
    for (const auto& partFile : partFiles) files::DeleteUntilGone(partFile);
    for (auto*& worker : Parts) {
        worker->Stop();
        worker = nullptr;
    }
    return joined;
}

void GetDBThread::DatabaseReady()
{
    if (!FormMain) return;
    // The first catalogue's categories go to the top of the bar, whichever
    // catalogue is ready first.
    const bool mostTop = platform::paths::FileName(LocalFile) != "adata.sqb";
    FormMain->BuildCategoryTree(LocalFile, mostTop);
}
