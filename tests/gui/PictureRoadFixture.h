// The road of a picture for tests: a main window whose first idle starts a
// real picture scheduler (with its three picture workers), nginx as the
// content server, a cache folder of its own, catalogues built in the program
// folder and real JPEG files.
#pragma once

#include "CatalogueBuilder.h"
#include "ContentServer.h"
#include "FormFixture.h"

#include "workers/ScheduleThread.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vg {
class Button;
}

namespace guitest {

class PictureRoadTest : public FormTest {
protected:
    PictureRoadTest();
    ~PictureRoadTest() override;

    // Makes the window and runs its first idle, which starts the scheduler.
    void OpenWindow();
    // What a sub-category click does for the scheduler: the window's
    // selection becomes the database file, T1 and T2, and the scheduler is
    // handed that job.
    void Click(const std::string& dbFile, const std::string& t1, const std::string& t2);
    // Stops the scheduler and its workers; each worker finishes its job first.
    void StopScheduler();

    // Starts a song worker on the catalogue `dbName` of the program folder,
    // made and handed its job as DatabaseReady does it; `done` turns true
    // once the worker has freed itself.
    static void StartSongPass(std::atomic<bool>& done, const std::string& dbName = "ndata.sqb");
    // One song pass: returns once the worker has freed itself.
    static void RunSongPass(const std::string& dbName = "ndata.sqb");

    // A real JPEG of about `bytes` bytes (padded after its end marker when
    // the picture itself is smaller), in a colour of its own for each seed.
    static std::string Jpeg(int seed, std::size_t bytes = 0);
    // A JPEG that the content server sends slowly: about a second.
    static std::string SlowJpeg(int seed);
    // Puts a JPEG on the content server; its URL.
    std::string Serve(const std::string& path, const std::string& content);
    // A picture already in the cache: the file and its path.
    std::string Cached(const std::string& name, int seed);

    // A row of the category `t1`, `t2` whose picture is at `url` ("" for
    // none), described as "第<id>张", with `lclt` as its recorded local file.
    static testsupport::CatalogueRow PictureRow(std::int64_t id, const std::string& t1, const std::string& t2,
                                         const std::string& url, std::optional<std::string> lclt = std::nullopt);
    // The button of the sub-category `t2` in the category bar; null when
    // there is none.
    vg::Button* CategoryButton(const char* t2) const;

    // The cache name of a row of the first catalogue, as the workers make it.
    std::string CacheName(const std::string& db, std::int64_t id, const std::string& segment) const;

    std::vector<std::string> StripFiles() const;
    std::vector<std::string> StripTexts() const;
    // The files in the cache folder, sorted.
    std::vector<std::string> CacheListing() const;
    // The targets of the requests the content server has answered so far.
    // The targets the content server recorded, once it has at least `count`
    // (it records a request only after the reply went out).
    std::vector<std::string> RequestedTargets(std::size_t count = 0) const;

    // Runs the event loop until the scheduler is idle: no pass runs or waits
    // to start and no picture worker has a job in hand.
    bool WaitUntilQuiet(std::chrono::milliseconds timeout = std::chrono::seconds(60));

    testsupport::ContentServer server;
    testsupport::TempDir cacheParent;
    std::string cache;    // the cache folder, with a separator at the end
    std::string ndata;    // AppFolder + "ndata.sqb"
    std::string adata;    // AppFolder + "adata.sqb"
    std::unique_ptr<TFormMain> form;
    ScheduleThread* scheduler = nullptr;

private:
    std::string oldCacheFolder_;
};

} // namespace guitest
