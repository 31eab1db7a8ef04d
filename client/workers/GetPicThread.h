// The picture workers: each fetches one catalogue picture per job into the
// cache folder, records in the catalogue where it put it (column LCLT), and
// offers it to the window's thumbnail strip while the window still shows the
// job's category.
//
// Workers are made and fed by their owner (PictureWorkerOwner; in the program
// the scheduler, ScheduleThread): it hands a worker one row at a time,
// SetPicture and then StartJob, and only while the worker's Busy flag is
// clear. A worker serves jobs until it is told to end
// (Terminate, then a signal of JobEvent; the program itself never does) and
// then frees itself.
//
// Files of a job, in the cache folder:
// - the final name CacheFileName(...); a picture whose final file exists
//   counts as downloaded without a request;
// - the temporary name TempFileName(final), which the download writes and
//   which is then renamed to the final name.
// A failed download leaves neither file behind and records nothing. While a
// job owns a final or temporary name, another job for the same name touches
// neither file and leaves recording and showing to the first.
#pragma once

#include "workers/ThreadBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class Catalogue;
class PictureWorkerOwner;

namespace platform {
class HttpClient;
}

class GetPicThread : public ThreadBase {
public:
    // A worker of `owner`, which must outlive it, sharing `store` with the
    // owner's other workers: the catalogue connection for their LCLT
    // updates, used only while DbLock is held. Start it with
    // platform::Thread::Create; it frees itself when its body ends, and must
    // not be touched after that.
    GetPicThread(PictureWorkerOwner* owner, std::shared_ptr<Catalogue> store);
    ~GetPicThread() override;

    // The row of the next job: its URLT, KT and ID, and the table. Called by
    // the owner while the worker is idle, right before StartJob.
    void SetPicture(std::string_view url, std::string_view description, std::int64_t id,
                    std::string_view table);

    // The final cache name of a picture: the cache folder (a separator is
    // added when it does not end in one), the database file's name without
    // its folder and extension, the table, the ID in decimal and the URL's
    // last segment (LastUrlSegment), in this order ("/c/", "/app/ndata.sqb",
    // "pic_new", 1234, "http://h/img/sea.jpg" give
    // "/c/ndatapic_new1234sea.jpg"). A file name longer than the file system
    // takes is fitted, keeping its extension
    // (paths::FittedFileNameKeepingExtension). "" when the URL names no file
    // or the result would not be a plain file name inside the cache folder:
    // a separator or a control character in the added parts.
    static std::string CacheFileName(std::string_view cacheFolder, std::string_view dbFile,
                                     std::string_view table, std::int64_t id,
                                     std::string_view url);
    // The download's temporary name: the final name with its extension
    // replaced by ".jmf", or ".jmf" appended when it has none or when the
    // final name is itself a ".jmf" name. One that would be longer than a
    // file name may be is cut and told apart by a hash
    // (paths::FittedFileName): every final name that fits, a fitted one
    // included, has one that differs from it.
    static std::string TempFileName(std::string_view localFile);

protected:
    void Execute() override;

private:
    // One job's values, read together under JobLock.
    struct PictureJob {
        Job Selection;
        std::string Url;
        std::string Description;
        std::int64_t Id = 0;
    };

    PictureJob TakeJob() const;
    void RunJob();
    void DoJob(const PictureJob& job);
    bool Fetch(const std::string& url, const std::string& localFile, const std::string& tempFile);
    void Record(const PictureJob& job, const std::string& localFile);
    void ShowPicture(const PictureJob& job, const std::string& localFile);
    void PictureWorkerDone();

    PictureWorkerOwner* const Owner;
    const std::shared_ptr<Catalogue> Store;
    std::unique_ptr<platform::HttpClient> Http; // used on the worker's thread only
    // The row handed over by SetPicture, guarded by JobLock.
    std::string Url;
    std::string Description;
    std::int64_t Id = 0;
};
