// The song workers: one per catalogue database that becomes ready. A worker
// takes one job (the database file and its table), downloads every song of
// the catalogue whose local copy is not recorded yet (no LMP3, or one that
// does not name a file of the cache folder) into the cache folder,
// records where it put each one (column LMP3) and frees itself.
//
// The song rows are read into memory and their statement is finished before
// the first download, so the worker keeps no read lock on the catalogue
// while it waits for the network. The LMP3 updates are written while the
// downloads go on, by a SongRecorder: the songs already in the cache in a
// first batch, written at once, and the downloaded ones in batches at least
// a second apart and at the end of the pass; each batch is one transaction
// under DbLock, retried when the catalogue is busy. Songs are requested one
// at a time in row order.
//
// Song files go into the cache folder under SongFileName(...), which they
// take only once they have arrived whole. A file already there counts as the
// song without a request; a failed download leaves no file behind and
// records nothing.
#pragma once

#include "store/Catalogue.h"
#include "workers/ThreadBase.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {
class HttpClient;
}
class SongRecorder;

class GetMusicThread : public ThreadBase {
public:
    // A worker that frees itself when its pass ends. Start it with
    // platform::Thread::Create and hand it its job with StartJob; do not
    // touch it after that.
    GetMusicThread();

    // The database part of song names: the file name of `dbFile` with the
    // four characters from the sixth on removed ("ndata.sqb" gives "ndata").
    static std::string DatabaseBaseName(std::string_view dbFile);
    // The song file of a row: the cache folder as it stands (nothing is put
    // between it and the name), the database part, the row's ID as text and
    // the URL's last segment (LastUrlSegment), with ".mp3" appended unless
    // the name's extension is ".mp3" or ".wma" (compared with case). A file
    // name longer than the file system takes is fitted before that ending
    // (paths::FittedFileNameKeepingExtension). "" when the URL names no file
    // or its last segment would not keep the name a plain file name.
    static std::string SongFileName(std::string_view cacheFolder, std::string_view dbFile,
                                    std::string_view idText, std::string_view url);

protected:
    void Execute() override;

private:
    using SongRow = Catalogue::SongRow;
    // A song that is not in the cache under its very name: its row and file.
    struct SongToFetch {
        const SongRow* Row;
        std::string File;
    };

    static std::vector<SongRow> ReadSongRows(Catalogue& catalogue, const Job& job);
    // Hands `recorder` the songs of `rows` that the cache holds under their
    // very names and returns the others, in row order; a row whose URL gives
    // no plain file name is left out with one line.
    static std::vector<SongToFetch> RecordCachedSongs(SongRecorder& recorder, const Job& job,
                                                      const std::vector<SongRow>& rows);
    static bool Download(platform::HttpClient& http, const std::string& url,
                         const std::string& file);
};
