#include "workers/GetMusicThread.h"

#include "platform/FileDownload.h"
#include "platform/Files.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "shared/Globals.h"
#include "shared/NameRules.h"
#include "store/Catalogue.h"
#include "workers/DownloadLimits.h"
#include "workers/SongRecorder.h"

#include <utility>

namespace files = platform::files;
namespace paths = platform::paths;

GetMusicThread::GetMusicThread()
{
    SetFreeOnTerminate(true);
    SetLogCategory(platform::log::Music);
}

std::string GetMusicThread::DatabaseBaseName(std::string_view dbFile)
{
    std::string name = paths::FileName(dbFile);
    if (name.size() > 5) name.erase(5, 4);
    return name;
}

std::string GetMusicThread::SongFileName(std::string_view cacheFolder, std::string_view dbFile,
                                         std::string_view idText, std::string_view url)
{
    const std::string name = CacheNameFromUrl(DatabaseBaseName(dbFile) + std::string(idText), url);
    if (name.empty()) return {};
    std::string file = std::string(cacheFolder) + name;
    const std::string extension = paths::Extension(file);
    if (extension != ".mp3" && extension != ".wma") file += ".mp3";
    // Fitted as the file system sees it: a cache folder stored without its
    // separator puts its own last name in front. The ending stays, so the
    // player still knows the format.
    return paths::FolderPart(file) + paths::FittedFileNameKeepingExtension(paths::FileName(file));
}

void GetMusicThread::Execute()
{
    JobEvent.Wait(); // one job: the worker never waits again
    const Job job = CurrentJob();
    platform::HttpClient http;
    Catalogue catalogue;
    const std::vector<SongRow> rows = ReadSongRows(catalogue, job);

    // Recorded in batches beside the downloads: a song becomes playable about
    // a second after it arrived, however long the next download takes. The
    // songs already in the cache go in first, at once: a download that hangs
    // keeps none of them waiting.
    SongRecorder recorder(job.DbFile, job.TableName);
    const std::vector<SongToFetch> toFetch = RecordCachedSongs(recorder, job, rows);
    recorder.Flush();
    for (const SongToFetch& song : toFetch)
        if (files::FileExists(song.File) || Download(http, song.Row->Url, song.File))
            recorder.Add({song.Row->Id, song.File});
    recorder.Finish();
}

std::vector<GetMusicThread::SongToFetch> GetMusicThread::RecordCachedSongs(SongRecorder& recorder, const Job& job,
                                                                           const std::vector<SongRow>& rows)
{
    std::vector<SongToFetch> toFetch;
    for (const SongRow& row : rows) {
        std::string file = SongFileName(CacheFolder, job.DbFile, row.IdText, row.Url);
        if (file.empty()) {
            qCWarning(platform::log::Music)
                << "song of row" << row.Id << "refused: its URL" << platform::log::Escaped(row.Url)
                << "does not end in a plain file name";
            continue;
        }
        // A name missing as spelled would cost a listing of the folder to
        // look for it under another case: one per song still to fetch, all
        // before the first download. Such a song is looked for in turn.
        if (files::FileExistsAsSpelled(file))
            recorder.Add({row.Id, std::move(file)});
        else
            toFetch.push_back({&row, std::move(file)});
    }
    return toFetch;
}

std::vector<GetMusicThread::SongRow> GetMusicThread::ReadSongRows(Catalogue& catalogue, const Job& job)
{
    // Opening a missing file would leave an empty catalogue behind.
    if (!files::FileExists(job.DbFile)) {
        qCWarning(platform::log::Db) << "no songs: the catalogue" << job.DbFile.c_str()
                                       << "does not exist";
        return {};
    }
    std::optional<std::vector<SongRow>> read = catalogue.SongRows(job.DbFile, job.TableName);
    std::vector<SongRow> rows;
    if (!read) {
        qCWarning(platform::log::Db) << "no songs: the song query on" << job.DbFile.c_str()
                                       << "failed:" << platform::log::Escaped(catalogue.LastError());
        return rows;
    }
    // LMP3 is read too: a recorded path counts as the cached song only when
    // it names a file of the cache folder; any other row is still to fetch.
    for (SongRow& row : *read) {
        if (!row.LocalFile.empty() && IsInCacheFolder(row.LocalFile)) continue;
        rows.push_back(std::move(row));
    }
    return rows;
}

bool GetMusicThread::Download(platform::HttpClient& http, const std::string& url,
                              const std::string& file)
{
    // The song takes its name only whole: what a failed or killed transfer
    // left is never found under it.
    const platform::HttpResult result =
        platform::DownloadFile(http, url, file, CurrentDownloadLimits().Song);
    if (result) return true;
    qCWarning(platform::log::Music) << "song" << platform::log::Escaped(url)
                                      << "not downloaded:" << platform::log::Escaped(result.Message);
    return false;
}
